#!/usr/bin/env python3
"""Screenshot mode of the real program: four screens drawn into PNG files.

    screenshot_test.py VELMORA-SETUP-EXE ARTIFACT-DIR

Runs `VelmoraSetup.exe --screen NAME --shot PATH` under Wine (in an Xvfb of
its own) for welcome, consent, progress and done, checks each image
at chosen pixels, and keeps the PNGs in ARTIFACT-DIR. Also: a path whose
extension names no format writes nothing, the pointer resting or pressing on
the window leaves no trace in the image, and --version prints its line.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_gui as g  # noqa: E402

g.use_prefix("setup-shots")
g.ensure_display()
EXE, ARTIFACTS = sys.argv[1:3]
os.makedirs(ARTIFACTS, exist_ok=True)

BG = "#1A1F28"
TITLE_BAR = "#0D1015"
ACCENT = "#3CC8E6"
BACKDROP = "#143540"
FIELD = "#11151B"
SURFACE_PRESSED = "#222834"  # the disabled primary button
TRACK = "#384255"

# (x, y, colour) in logical pixels of the 624 × 428 window at 96 dpi.
CHECKS = {
    "welcome": [(10, 200, BG), (10, 15, TITLE_BAR), (290, 110, BACKDROP), (460, 400, ACCENT),
                (312, 410, BG)],
    "consent": [(10, 200, BG), (40, 281, FIELD), (40, 315, FIELD), (460, 400, SURFACE_PRESSED),
                (290, 110, BG)],
    # 56 %: the bar (x 36..588) is filled up to about x 345.
    "progress": [(100, 273, ACCENT), (340, 273, ACCENT), (350, 273, TRACK), (580, 273, TRACK),
                 (290, 110, BG)],
    "done": [(290, 110, BACKDROP), (560, 400, ACCENT), (10, 200, BG)],
}

for name, checks in CHECKS.items():
    png = os.path.join(ARTIFACTS, f"{name}.png")
    if os.path.exists(png):
        os.remove(png)
    started = time.monotonic()
    rc = subprocess.run([g.WINE_RUN, EXE, "--screen", name, "--shot", g.win_path(png)], timeout=120).returncode
    print(f"{name}: exit {rc} after {time.monotonic() - started:.1f} s")
    if not g.check(f"{name}: exit status 0", rc == 0) or not g.check(f"{name}: image written", os.path.exists(png)):
        continue
    g.check(f"{name}: 624 x 428", g.image_size(png) == (624, 428))
    for x, y, colour in checks:
        got = g.file_pixel(png, x, y)
        g.check(f"{name}: pixel ({x}, {y}) is {colour}, got {got}", got == colour)

# The pointer is no part of a screenshot: resting on the close button, or
# holding "Далее" down, while the image is taken changes nothing in it.
WINDOW_AT = ((1280 - 624) // 2, (800 - 428) // 2)  # centred on the Xvfb screen
CLOSE_HOVER = "#2E181E"


def shot_under_pointer(name, point, press):
    png = os.path.join(ARTIFACTS, f"{name}.png")
    if os.path.exists(png):
        os.remove(png)
    # Already there when the window appears, and moving on it until the end.
    g.xdo("mousemove", WINDOW_AT[0] + point[0], WINDOW_AT[1] + point[1])
    proc = subprocess.Popen([g.WINE_RUN, EXE, "--screen", "welcome", "--shot", g.win_path(png)])
    pressed = False
    try:
        wid = g.find_window("Установка Velmora", timeout=60)
        if g.check(f"{name}: the window appears", wid is not None):
            g.xdo("mousemove", "--window", wid, *point)
            if press:
                g.xdo("mousedown", 1)
                pressed = True
            step = 0
            while proc.poll() is None:
                step += 1
                g.xdo("mousemove", "--window", wid, point[0] + step % 2, point[1])
                time.sleep(0.02)
        rc = proc.wait(timeout=120)
    finally:
        if pressed:
            g.xdo("mouseup", 1)
        if proc.poll() is None:
            proc.kill()  # our own child, by its id
            proc.wait()
    g.xdo("mousemove", 5, 5)
    if g.check(f"{name}: exit status 0", rc == 0) and g.check(f"{name}: image written", os.path.exists(png)):
        return png
    return None


png = shot_under_pointer("welcome-close-hovered", (601, 16), press=False)
if png:
    got = g.file_pixel(png, 585, 4)
    g.check(f"close button under the pointer drawn at rest ({BG}, not {CLOSE_HOVER}), got {got}", got == BG)
png = shot_under_pointer("welcome-next-pressed", (520, 386), press=True)
if png:
    got = g.file_pixel(png, 460, 400)
    g.check(f"\"Далее\" held down drawn at rest: {got}", got == ACCENT)

# Any other name is the welcome screen.
other = os.path.join(ARTIFACTS, "other-name.png")
subprocess.run([g.WINE_RUN, EXE, "--screen", "Progress", "--shot", g.win_path(other)], timeout=120)
if g.check("other name: image written", os.path.exists(other)):
    g.check("other name shows the welcome screen", g.file_pixel(other, 460, 400) == ACCENT
            and g.file_pixel(other, 290, 110) == BACKDROP)

# No supported format: nothing written, and the program still ends.
bad = os.path.join(ARTIFACTS, "no-format.xyz")
if os.path.exists(bad):
    os.remove(bad)
rc = subprocess.run([g.WINE_RUN, EXE, "--screen", "done", "--shot", g.win_path(bad)], timeout=120).returncode
g.check("unknown extension: nothing written", not os.path.exists(bad))
g.check("unknown extension: failure exit status", rc != 0)

# The version line follows the one version constant of the sources.
with open(os.path.join(g.SOURCE_DIR, "src", "installer", "install.h"), encoding="utf-8") as f:
    version = re.search(r'kSetupVersion = "([^"]+)"', f.read()).group(1)
out = subprocess.run([g.WINE_RUN, EXE, "--version", "extra"], capture_output=True, timeout=120).stdout
g.check(f"--version prints its line with {version}, got {out!r}", out == f"Velmora Setup {version}\n".encode())
lic = subprocess.run([g.WINE_RUN, EXE, "--icon-license"], capture_output=True, timeout=120).stdout
g.check("--icon-license starts with its heading", lic.startswith("Значки — Lucide (".encode()))
g.check("--icon-license ends with CR LF", lic.endswith(b"\r\n") and b"ISC License\r\n" in lic)

g.finish()
