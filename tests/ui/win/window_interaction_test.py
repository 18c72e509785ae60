#!/usr/bin/env python3
"""Drives a real window of the UI layer under Wine with xdotool.

    window_interaction_test.py WINE-RUN DRIVER-EXE ARTIFACT-DIR

The driver (window_driver_win.cpp) writes its state to a file every 50 ms;
this script moves the pointer, clicks, drags and types with xdotool, then
polls that file and the screen's pixels (ImageMagick `import`) until the
expected state shows up or a deadline passes. Needs DISPLAY (run under
xvfb-run). Screenshots of each step are kept in ARTIFACT-DIR.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
import gui_polling  # noqa: E402
from gui_polling import failures, parse_pixel, stays, wait_for  # noqa: E402

WINE_RUN, DRIVER, ARTIFACTS = sys.argv[1:4]
os.makedirs(ARTIFACTS, exist_ok=True)


def xdo(*args):
    gui_polling.xdo(*args, check=True)


def read_state(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return {}
    state = dict(line.split("=", 1) for line in lines if "=" in line)
    return state if state.get("end") == "1" else {}


def screen_pixel(x, y):
    out = subprocess.run(
        ["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
        check=True, capture_output=True, text=True).stdout
    return parse_pixel(out)


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name + ".png")], check=False)


class Driver:
    def __init__(self, mode):
        self.state_file = os.path.join(ARTIFACTS, f"driver-{mode}.state")
        for suffix in ("", ".cmd", ".tmp"):
            try:
                os.remove(self.state_file + suffix)
            except OSError:
                pass
        self.proc = subprocess.Popen([WINE_RUN, DRIVER, "Z:" + self.state_file, mode])

    def state(self):
        return read_state(self.state_file)

    def get(self, key):
        return self.state().get(key)

    def num(self, key):
        return int(self.state().get(key, "-1"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()  # our own child, by its id
            self.proc.wait()


def interact():
    d = Driver("interact")
    try:
        if not wait_for("the window opens", lambda: d.get("alive") == "1" and "ok_x" in d.state(), 90):
            return
        s = d.state()
        x, y, w = int(s["x"]), int(s["y"]), int(s["w"])
        ok_x, ok_y = int(s["ok_x"]), int(s["ok_y"])  # 10 px inside the button's top-left corner
        ok_cx, ok_cy = ok_x - 10 + int(s["ok_w"]) // 2, ok_y - 10 + int(s["ok_h"]) // 2
        background = (x + 20, y + int(s["h"]) - 20)
        screenshot("01-opened")

        # Hover: the button's colour changes under the pointer, with the hand cursor.
        xdo("mousemove", *background)
        wait_for("base colour of the button", lambda: screen_pixel(ok_x, ok_y) == "#3CC8E6")
        xdo("mousemove", ok_cx, ok_cy)
        wait_for("hover state", lambda: d.get("hovered") == "ok")
        wait_for("hover colour on screen", lambda: screen_pixel(ok_x, ok_y) == "#62D6EE")
        wait_for("pointing-hand cursor over the button", lambda: d.get("hand") == "1")
        screenshot("02-hover")

        # Click: press and release on the same element.
        xdo("click", 1)
        wait_for("one click", lambda: d.num("clicks") == 1)
        xdo("mousedown", 1)
        wait_for("pressed colour on screen", lambda: screen_pixel(ok_x, ok_y) == "#25AFCD")
        screenshot("03-pressed")
        xdo("mouseup", 1)
        wait_for("second click", lambda: d.num("clicks") == 2)

        # A press outside the button released over it is no click.
        xdo("mousemove", *background)
        wait_for("pointer left the button", lambda: d.get("hovered") == "" and d.get("hand") == "0")
        xdo("mousedown", 1)
        xdo("mousemove", ok_cx, ok_cy)
        xdo("mouseup", 1)
        wait_for("release over the button", lambda: d.get("hovered") == "ok" and d.get("pressed") == "")
        stays("no click from a press elsewhere", lambda: d.num("clicks") == 2, 0.5)

        # Tab focuses the button with the keyboard-focus ring; Enter and Space click it.
        xdo("mousemove", *background)
        wait_for("pointer away", lambda: d.get("hovered") == "")
        xdo("key", "Tab")
        wait_for("Tab focuses the button", lambda: d.get("focused") == "ok" and d.get("keyboard") == "1")
        ring_x, ring_y = ok_x - 10 - 2, ok_cy
        wait_for("2-px focus ring on screen",
                 lambda: screen_pixel(ring_x, ring_y) == "#E9EDF3" and screen_pixel(ring_x + 1, ring_y) == "#E9EDF3"
                 and screen_pixel(ring_x - 1, ring_y) != "#E9EDF3")
        screenshot("04-focus-ring")
        xdo("key", "Return")
        wait_for("Enter clicks", lambda: d.num("clicks") == 3 and d.num("keyboard_clicks") == 1)
        xdo("key", "space")
        wait_for("Space clicks", lambda: d.num("clicks") == 4 and d.num("keyboard_clicks") == 2)
        xdo("key", "shift+Tab")
        stays("Shift+Tab keeps the only focusable element", lambda: d.get("focused") == "ok", 0.3)
        # A pointer press ends the keyboard look.
        xdo("click", 1)
        wait_for("pointer input hides the ring",
                 lambda: d.get("keyboard") == "0" and screen_pixel(ring_x, ring_y) != "#E9EDF3")

        # Caption button hover.
        close_x, close_y = x + w - 40, y + 4
        xdo("mousemove", x + w - 23, y + 16)
        wait_for("hover on the close button", lambda: d.get("hovered") == "close")
        wait_for("close button hover colour", lambda: screen_pixel(close_x, close_y) == "#2E181E")
        screenshot("05-close-hover")

        # A drag on the caption moves the window.
        xdo("mousemove", x + 100, y + 16)
        xdo("mousedown", 1)
        for step in range(1, 6):
            xdo("mousemove", x + 100 + 10 * step, y + 16 + 8 * step)
            time.sleep(0.05)
        xdo("mouseup", 1)
        wait_for("the drag moved the window by (50, 40)",
                 lambda: d.num("x") == x + 50 and d.num("y") == y + 40)
        x, y = d.num("x"), d.num("y")
        screenshot("06-moved")

        # The close button asks the close guard, which refuses once.
        xdo("mousemove", x + w - 23, y + 16)
        wait_for("hover on the moved close button", lambda: d.get("hovered") == "close")
        xdo("click", 1)
        wait_for("the guard was asked", lambda: d.num("refusals") == 1)
        stays("the window stays open", lambda: d.get("alive") == "1" and d.get("closed") == "0", 1.0)
        screenshot("07-close-refused")
        xdo("click", 1)
        wait_for("the second close closes the window", lambda: d.get("closed") == "1", 10)
        try:
            code = d.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            code = None
        if code != 0:
            failures.append(f"the program ends with status 0 after its window closed (got {code})")
    finally:
        d.stop()


def idle(mode):
    d = Driver(mode)
    try:
        if not wait_for(f"{mode}: the window opens", lambda: d.get("alive") == "1", 90):
            return
        time.sleep(1.0)
        frames, drawn = d.num("frames"), d.num("drawn")
        time.sleep(2.0)
        frames2, drawn2 = d.num("frames"), d.num("drawn")
        if mode == "animate":
            # Frames keep being built and compared, but nothing is drawn.
            if frames2 - frames < 30:
                failures.append(f"animate: frames are rebuilt while requested ({frames} -> {frames2})")
            if drawn2 != drawn:
                failures.append(f"animate: unchanged frames are not drawn ({drawn} -> {drawn2})")
            with open(d.state_file + ".cmd", "w") as f:
                f.write("bump\n")
            wait_for("animate: a change is drawn on the next frame", lambda: d.num("drawn") == drawn2 + 1, 2)
            print(f"animate: {frames2 - frames} frames in 2 s, drawn {drawn2 - drawn}; "
                  f"build {d.get('build_us')} us/frame, draw {d.get('draw_us')} us/drawn frame")
        else:
            if frames2 != frames or drawn2 != drawn:
                failures.append(f"still: no frames without a request ({frames} -> {frames2})")
        xdo("key", "alt+F4")
        wait_for(f"{mode}: Alt+F4 is refused once", lambda: d.num("refusals") == 1)
        xdo("key", "alt+F4")
        wait_for(f"{mode}: the second Alt+F4 closes", lambda: d.get("closed") == "1", 10)
    finally:
        d.stop()


interact()
idle("animate")
idle("still")
if failures:
    print("\n".join(["FAILURES:"] + failures), file=sys.stderr)
    sys.exit(1)
print("all window checks passed")
