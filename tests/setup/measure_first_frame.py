#!/usr/bin/env python3
"""Time from process start to the wizard's first frame on screen, under Wine.

    VELMORA_BUILD_DIR=<windows build> measure_first_frame.py VELMORA-SETUP-EXE [RUNS [BASELINE-EXE]]

Starts the program RUNS times (default 5) in install mode and polls the
screen until the welcome screen's icon backdrop shows in its window; prints
each time and the median. A cold start (Wine's server not yet running) is
measured first and reported apart. With BASELINE-EXE (the demo
kx-desktop.exe, a plain GDI window titled "Velmora"), the time until that
window is visible is measured the same way, as Wine's own floor.
Not a test: a measurement for the README.
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import setup_gui as g  # noqa: E402

g.use_prefix("setup-perf")
g.ensure_display()
EXE = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BASELINE = sys.argv[3] if len(sys.argv) > 3 else None


def baseline():
    started = time.monotonic()
    proc = subprocess.Popen([g.WINE_RUN, BASELINE])
    while time.monotonic() - started < 60:
        if g.xdo("search", "--onlyvisible", "--name", "^Velmora$").stdout.split():
            break
        time.sleep(0.01)
    elapsed = time.monotonic() - started
    proc.kill()  # our own child, by its id
    proc.wait()
    return elapsed


def one():
    started = time.monotonic()
    proc = subprocess.Popen([g.WINE_RUN, EXE])
    wid = None
    visible = None
    while time.monotonic() - started < 60:
        out = g.xdo("search", "--onlyvisible", "--name", "^Установка Velmora$").stdout.split()
        if out:
            wid = int(out[0])
            if visible is None:
                visible = time.monotonic() - started
            if g.window_pixel(wid, 285, 145) == "#143540":
                break
        time.sleep(0.01)
    elapsed = time.monotonic() - started
    print(f"  window mapped after {visible or 0:.2f} s, welcome screen drawn after {elapsed:.2f} s")
    proc.kill()  # our own child, by its id
    proc.wait()

    return elapsed


# Makes the prefix on first use, outside the measurement.
subprocess.run([g.WINE_RUN, EXE, "--version"], capture_output=True, timeout=300)
g.stop_wineserver()
cold = one()
print(f"cold start (no wineserver): {cold:.2f} s")
# Keep the prefix's server alive between runs, as on a system where Wine is up.
server = subprocess.Popen(["wineserver", "-p", "-f"], env={**os.environ, "WINEPREFIX": g.PREFIX})
time.sleep(0.5)
times = [one() for _ in range(RUNS)]
print("warm starts:", " ".join(f"{t:.2f}" for t in times), f"s; median {statistics.median(times):.2f} s")
if BASELINE:
    base = [baseline() for _ in range(RUNS)]
    print("baseline (GDI window):", " ".join(f"{t:.2f}" for t in base), f"s; median {statistics.median(base):.2f} s")
g.stop_wineserver()
server.wait()
