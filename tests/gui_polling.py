"""What the GUI tests share: xdotool, the colour of one pixel from
ImageMagick's text output, and polling for a state instead of sleeping, with
the failed checks collected in `failures`."""
import subprocess
import sys
import time

failures = []


def xdo(*args, check=False):
    return subprocess.run(["xdotool", *[str(a) for a in args]], check=check, capture_output=True, text=True)


def parse_pixel(out):
    """"#RRGGBB" from `convert/import ... -depth 8 txt:-`, or "?"."""
    for token in out.split():
        if token.startswith("#") and len(token) >= 7:
            return token[:7].upper()
    return "?"


def check(what, ok):
    if not ok:
        failures.append(what)
        print(f"FAILED: {what}", file=sys.stderr)
    return ok


def wait_for(what, predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return check(what, False)


def stays(what, predicate, seconds=1.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not predicate():
            return check(what, False)
        time.sleep(0.05)
    return True
