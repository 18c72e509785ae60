#!/usr/bin/env python3
"""The whole program under Wine, driven with xdotool against the local update
server on the compiled-in port (run through scripts/with-server --port).

    gui_e2e_test.py VELMORA-SETUP-EXE DEMO-APP-EXE ARTIFACT-DIR

1. Install: welcome → "Далее" → tick consent → "Установить" → done; the
   uninstall entry, the files and the Start-menu link are there; "Запустить
   Velmora" starts the application and ends the setup.
2. Again, with the desktop shortcut ticked from the keyboard (the focused
   row's checkbox shows the focus ring, a click shows none), and the
   manifest failing once: the failure screen shows an error text; "Повторить" (with a slow artefact) installs, the close button is
   refused while the job runs and allowed once it has ended.
3. `--uninstall` from the installed copy: confirmation → "Удалить" → done;
   the entry, the files and the link are gone, the running copy was parked
   in the temporary folder.

States are awaited by polling pixels of the window, files and registry
values, never by fixed sleeps. A screenshot of every screen is kept in
ARTIFACT-DIR.
"""
import glob
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_gui as g  # noqa: E402

g.use_prefix("setup-e2e")
g.ensure_display()
EXE, DEMO, ARTIFACTS = sys.argv[1:4]
os.makedirs(ARTIFACTS, exist_ok=True)
ROOT = os.environ["VELMORA_SERVER_ROOT"]
SERVER_URL = os.environ["VELMORA_SERVER_URL"]
EXPECTED_URL = os.environ.get("VELMORA_EXPECTED_SERVER_URL", "https://127.0.0.1:47443")
if SERVER_URL != EXPECTED_URL:
    print(f"the program talks to {EXPECTED_URL}, but the server is at {SERVER_URL}", file=sys.stderr)
    sys.exit(1)

BG = "#1A1F28"
ACCENT = "#3CC8E6"
BACKDROP = "#143540"
SURFACE = "#2C3442"
FIELD = "#11151B"
TRACK = "#384255"
DANGER_BG = "#3A1E25"
RING = "#E9EDF3"

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"
MARKER = os.path.join(ARTIFACTS, "demo-started.txt")

# Points in the window's client area (logical pixels; Xvfb runs at 96 dpi).
RIGHT_BUTTON = (575, 390)   # the rightmost footer button
LEFT_OF_RIGHT = (360, 374)  # inside "Закрыть" of the install done screen
NEXT_ONLY = (460, 390)      # inside the wide "Далее" button, left of "Повторить"
BACKDROP_AT = (285, 145)  # inside the icon's backdrop, beside the icon
CONSENT_ROW = (200, 315)
CONSENT_BOX = (40, 315)
DESKTOP_ROW = (200, 281)
DESKTOP_BOX = (40, 281)
BAR_START = (40, 273)
DESKTOP_RING = (34, 281)    # the focus ring's band left of a checkbox (x 36..56)
DESKTOP_RING_INNER = (35, 281)
DESKTOP_OUTSIDE_RING = (33, 281)
CONSENT_RING = (34, 315)
CLOSE_BUTTON = (601, 16)
PARK = (300, 338)           # a blank spot between content and divider


def wine(*args, **kw):
    return subprocess.run([g.WINE_RUN, *args], capture_output=True, timeout=120, **kw)


def env_dirs():
    out = wine("cmd", "/c", "echo %LOCALAPPDATA%&echo %APPDATA%&echo %TEMP%&echo %USERPROFILE%").stdout
    lines = [line.strip() for line in out.decode(errors="replace").splitlines() if line.strip()]
    unix = []
    for line in lines[:4]:
        p = subprocess.run(["winepath", "-u", line], capture_output=True, text=True,
                           env={**os.environ, "WINEPREFIX": g.PREFIX}).stdout.strip()
        unix.append(p)
    return lines, unix


def reg_query(key):
    r = wine("reg", "query", key)
    return r.returncode, r.stdout.decode("utf-8", errors="replace")


def write_faults(faults):
    with open(os.path.join(ROOT, ".server-faults.json"), "w", encoding="utf-8") as f:
        json.dump(faults, f)


class Run:
    """One start of the setup program, as our own child process."""

    def __init__(self, args, title, tag):
        self.tag = tag
        self.shots = 0
        self.started = time.monotonic()
        env = {**os.environ, "VELMORA_DEMO_MARKER": g.win_path(MARKER)}
        self.proc = subprocess.Popen([g.WINE_RUN, *args], env=env)
        self.wid = g.find_window(title, timeout=60)
        if g.check(f"{tag}: window '{title}' appears", self.wid is not None):
            # The pointer may still rest where the last window had a button.
            g.xdo("mousemove", "--window", self.wid, *PARK)

    def px(self, point):
        return g.window_pixel(self.wid, *point)

    def shot(self, name):
        self.shots += 1
        g.window_shot(self.wid, os.path.join(ARTIFACTS, f"{self.tag}-{self.shots}-{name}.png"))

    def click(self, point):
        g.click(self.wid, *point)
        # Away from the buttons, so hover colours don't hide the next screen.
        g.xdo("mousemove", "--window", self.wid, *PARK)

    def wait_screen(self, name, predicate, timeout=30.0):
        ok = g.wait_for(f"{self.tag}: screen {name}", predicate, timeout)
        self.shot(name)
        return ok

    def exits(self, what, timeout=30.0):
        try:
            self.proc.wait(timeout=timeout)
            return g.check(f"{self.tag}: {what}: exit status 0", self.proc.returncode == 0)
        except subprocess.TimeoutExpired:
            g.check(f"{self.tag}: {what}: the program ends", False)
            self.stop()
            return False

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()  # our own child, by its id
            self.proc.wait()


def is_welcome(r):
    return r.px(RIGHT_BUTTON) == ACCENT and r.px(NEXT_ONLY) == ACCENT and r.px(BACKDROP_AT) == BACKDROP


def is_consent(r):
    return r.px(BACKDROP_AT) == BG and r.px(CONSENT_BOX) in (FIELD, ACCENT)


def is_progress(r):
    return r.px(BAR_START) in (ACCENT, TRACK) and r.px(BACKDROP_AT) == BG


def is_install_done(r):
    return r.px(RIGHT_BUTTON) == ACCENT and r.px(LEFT_OF_RIGHT) == SURFACE and r.px(BACKDROP_AT) == BACKDROP


def is_failed(r):
    return r.px(RIGHT_BUTTON) == ACCENT and r.px(NEXT_ONLY) == BG and r.px(LEFT_OF_RIGHT) != SURFACE \
        and r.px(BACKDROP_AT) == BACKDROP


def subtitle_has_text(r):
    # Some pixel of the subtitle lines differs from the background.
    return any(r.px((x, y)) != BG for y in (258, 261, 264) for x in range(200, 430, 4))


def is_confirm(r):
    return r.px(RIGHT_BUTTON) == DANGER_BG and r.px(BACKDROP_AT) == BACKDROP


def is_uninstall_done(r):
    return r.px(RIGHT_BUTTON) == SURFACE and r.px(BACKDROP_AT) == BACKDROP


# --- set-up: a published demo release and a clean profile ---

subprocess.run([sys.executable, os.path.join(g.SOURCE_DIR, "tools", "publish_release.py"), "--out", ROOT,
                "--artifact", DEMO, "--version", "1.0.0", "--url", "kx-desktop.exe"], check=True)
win_dirs, (local, roaming, temp, profile) = env_dirs()
g.private_desktop()
install_dir = os.path.join(local, "Programs", "Velmora")
install_dir_win = win_dirs[0] + "\\Programs\\Velmora"
start_link = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Velmora.lnk")
desktop_link = os.path.join(profile, "Desktop", "Velmora.lnk")
wine("reg", "delete", UNINSTALL_KEY, "/f")
subprocess.run(["rm", "-rf", install_dir, start_link, desktop_link], check=False)
for f in glob.glob(os.path.join(temp, "Velmora-*.tmp")) + glob.glob(MARKER):
    os.remove(f)
write_faults({})

# --- 1. install ---

run = Run([EXE], "Установка Velmora", "install")
if run.wid:
    print(f"first window after {time.monotonic() - run.started:.2f} s")
    run.wait_screen("welcome", lambda: is_welcome(run))
    run.click(RIGHT_BUTTON)
    run.wait_screen("options", lambda: is_consent(run))
    # "Установить" is disabled until consent is ticked: a click does nothing.
    run.click(RIGHT_BUTTON)
    g.stays("install: disabled install button does nothing", lambda: is_consent(run), 0.7)
    run.click(CONSENT_ROW)
    g.wait_for("install: consent ticked", lambda: run.px(CONSENT_BOX) == ACCENT)
    run.wait_screen("options-ticked", lambda: run.px(RIGHT_BUTTON) == ACCENT)
    run.click(RIGHT_BUTTON)
    run.wait_screen("progress", lambda: is_progress(run), 10)
    run.wait_screen("done", lambda: is_install_done(run), 120)

    code, values = reg_query(UNINSTALL_KEY)
    g.check("install: uninstall entry exists", code == 0)
    for name in ("DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString",
                 "NoModify", "NoRepair"):
        g.check(f"install: value {name}", name in values)
    g.check("install: DisplayVersion 1.0.0", "1.0.0" in values)
    g.check("install: InstallLocation is the install folder", install_dir_win.lower() in values.lower())
    g.check("install: UninstallString has --uninstall", "--uninstall" in values)
    for name in ("kx-desktop.exe", "VelmoraSetup.exe"):
        g.check(f"install: {name} present", os.path.isfile(os.path.join(install_dir, name)))
    g.check("install: the application is the published one",
            open(os.path.join(install_dir, "kx-desktop.exe"), "rb").read() == open(DEMO, "rb").read())
    g.check("install: no work folder left", not glob.glob(os.path.join(install_dir, ".tmp*")))
    g.check("install: Start-menu link present", os.path.isfile(start_link))
    g.check("install: no desktop link unless asked", not os.path.exists(desktop_link))
    print(values)

    # "Запустить Velmora" starts the application and ends the setup.
    run.click(RIGHT_BUTTON)
    run.exits("open")
    g.wait_for("install: the application was started", lambda: os.path.exists(MARKER), 20)
    if os.path.exists(MARKER):
        print("demo:", open(MARKER).read().strip())
run.stop()

# --- 2. a failing server, then retry (with a slow artefact: close is refused) ---

write_faults({"/updates/manifest.v1.json": {"status": 500, "times": 1},
              "/updates/kx-desktop.exe": {"delay": 4}})
run = Run([EXE], "Установка Velmora", "retry")
if run.wid:
    run.wait_screen("welcome", lambda: is_welcome(run))
    run.click(RIGHT_BUTTON)
    run.wait_screen("options", lambda: is_consent(run))
    # The rows are Tab stops: the focused row's checkbox wears the focus ring
    # (2 px outside its left edge), and Space ticks it.
    g.xdo("key", "Tab")
    g.wait_for("retry: Tab rings the desktop checkbox",
               lambda: run.px(DESKTOP_RING) == RING and run.px(DESKTOP_RING_INNER) == RING
               and run.px(DESKTOP_OUTSIDE_RING) == BG and run.px(CONSENT_RING) == BG)
    g.xdo("key", "space")
    g.wait_for("retry: desktop shortcut ticked from the keyboard", lambda: run.px(DESKTOP_BOX) == ACCENT)
    run.shot("options-keyboard-focus")
    g.xdo("key", "Tab")
    g.wait_for("retry: the ring moves to the consent checkbox",
               lambda: run.px(CONSENT_RING) == RING and run.px(DESKTOP_RING) == BG)
    # The mouse shows no ring.
    run.click(CONSENT_ROW)
    g.wait_for("retry: consent ticked", lambda: run.px(RIGHT_BUTTON) == ACCENT)
    g.check("retry: no ring after a click", run.px(CONSENT_RING) == BG and run.px(DESKTOP_RING) == BG)
    run.click(RIGHT_BUTTON)
    run.wait_screen("failed", lambda: is_failed(run), 60)
    g.check("retry: the failure screen shows an error text", subtitle_has_text(run))
    run.click(RIGHT_BUTTON)
    run.wait_screen("progress", lambda: is_progress(run), 10)
    # The artefact is held back 4 s: the close button is refused meanwhile.
    run.click(CLOSE_BUTTON)
    g.stays("retry: the window stays open during the job", lambda: run.alive() and is_progress(run), 1.5)
    run.wait_screen("done", lambda: is_install_done(run), 120)
    g.check("retry: desktop link present", os.path.isfile(desktop_link))
    # Once the job has ended, closing ends the program.
    run.click(CLOSE_BUTTON)
    run.exits("close after the job")
run.stop()
write_faults({})
log = open(os.path.join(ROOT, ".server-requests.jsonl"), encoding="utf-8").read()
g.check("retry: the manifest was asked for again", log.count('"/updates/manifest.v1.json"') >= 3)

# --- 3. uninstall from the installed copy ---

installed_setup = install_dir_win + "\\VelmoraSetup.exe"
run = Run([installed_setup, "--uninstall"], "Удаление Velmora", "uninstall")
if run.wid:
    run.wait_screen("confirm", lambda: is_confirm(run))
    run.click(RIGHT_BUTTON)
    run.wait_screen("done", lambda: is_uninstall_done(run), 60)
    code, _ = reg_query(UNINSTALL_KEY)
    g.check("uninstall: the entry is gone", code != 0)
    g.check("uninstall: kx-desktop.exe is gone", not os.path.exists(os.path.join(install_dir, "kx-desktop.exe")))
    g.check("uninstall: VelmoraSetup.exe is gone from the install folder",
            not os.path.exists(os.path.join(install_dir, "VelmoraSetup.exe")))
    g.check("uninstall: Start-menu link is gone", not os.path.exists(start_link))
    g.check("uninstall: desktop link is gone", not os.path.exists(desktop_link))
    parked = glob.glob(os.path.join(temp, "Velmora-*.tmp"))
    print("parked copies:", parked)
    g.check("uninstall: the running copy was parked in the temporary folder", len(parked) == 1)
    run.click(RIGHT_BUTTON)
    run.exits("finish")
run.stop()
for f in glob.glob(os.path.join(temp, "Velmora-*.tmp")):
    os.remove(f)

g.finish()
