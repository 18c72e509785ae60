"""Helpers of the setup program's GUI tests: an Xvfb of their own, a Wine
prefix of their own in the build tree, pixels of PNG files and of windows
(ImageMagick), finding and clicking windows; xdotool and polling for a state
come from tests/gui_polling.py."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gui_polling import check, failures, parse_pixel, stays, wait_for, xdo  # noqa: E402,F401

SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ["VELMORA_BUILD_DIR"]
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run")
PREFIX = os.environ.get("WINEPREFIX") or os.path.join(BUILD_DIR, "wineprefix")


def use_prefix(name):
    """A Wine prefix of this test's own: one wineserver serves one X display,
    so GUI tests that run side by side under different Xvfb servers must not
    share a prefix (and stopping our server must not end another test's
    programs). scripts/wine-run makes it on first use."""
    global PREFIX
    PREFIX = os.path.join(BUILD_DIR, f"wineprefix-{name}")
    os.environ["WINEPREFIX"] = PREFIX


# Shortcuts the program makes must not turn into menu entries of the host.
os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"


def ensure_display():
    """Re-runs this script inside an Xvfb of its own (1280 x 800, 96 dpi), so
    the pixels are known and a user's desktop is never clicked."""
    if os.environ.get("VELMORA_SETUP_OWN_XVFB") == "1":
        return
    env = {**os.environ, "VELMORA_SETUP_OWN_XVFB": "1"}
    os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", sys.executable, *sys.argv], env)


def stop_wineserver():
    # Only our own prefix's server, before Xvfb goes away.
    subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": PREFIX}, check=False)
    subprocess.run(["wineserver", "-w"], env={**os.environ, "WINEPREFIX": PREFIX}, check=False)


def private_desktop():
    """Wine links the profile's Desktop to the host's home folder; give the
    test prefix a Desktop of its own so desktop shortcuts stay inside it."""
    import glob
    for link in glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "Desktop")):
        if os.path.islink(link):
            os.remove(link)
            os.mkdir(link)


def win_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def file_pixel(path, x, y):
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         check=True, capture_output=True, text=True).stdout
    return parse_pixel(out)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = out.split()
    return int(w), int(h)


def window_pixel(wid, x, y):
    out = subprocess.run(["import", "-window", str(wid), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    return parse_pixel(out)


def window_shot(wid, path):
    subprocess.run(["import", "-window", str(wid), path], check=False, capture_output=True)


def find_window(title, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = xdo("search", "--onlyvisible", "--name", f"^{title}$").stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.05)
    return None


def click(wid, x, y):
    xdo("mousemove", "--window", wid, x, y, "click", "1")


def finish():
    stop_wineserver()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")
