#!/usr/bin/env python3
"""Measures the CPU that an idle window of the UI layer uses under Wine.

    measure_idle_cpu.py WINE-RUN DRIVER-EXE STATE-DIR [SECONDS]

Run from the repository root against a Windows build that has the driver
(target ui_win_window_driver), then stop the prefix's wineserver:

    cmake --build build/windows --target ui_win_window_driver
    VELMORA_BUILD_DIR=$PWD/build/windows xvfb-run -a -s "-screen 0 1280x800x24" \
      python3 bench/ui/measure_idle_cpu.py scripts/wine-run \
        build/windows/tests/ui/win/ui_win_window_driver.exe build/windows/artifacts/ui_idle
    WINEPREFIX=$PWD/build/windows/wineprefix wineserver -k

Starts window_driver.exe in "animate" mode (an animation frame requested on
every render, content unchanged: frames are built and compared, not drawn)
and in "still" mode (no requests), and prints the CPU time of the program's
process (all its threads) and of the prefix's wineserver over the interval,
as a share of one core, with the driver's frame counters. A measurement, not
a test: it asserts nothing.
"""
import os
import subprocess
import sys
import time

WINE_RUN, DRIVER, STATE_DIR = sys.argv[1:4]
SECONDS = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
TICK = os.sysconf("SC_CLK_TCK")
PREFIX = os.path.join(os.environ.get("VELMORA_BUILD_DIR", ""), "wineprefix")


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime, all threads
    except OSError:
        return 0.0


# Debian 12 starts the server as wineserver64 (wineserver32 on a 32-bit
# system); other builds of Wine call it wineserver.
WINESERVER_NAMES = ("wineserver", "wineserver64", "wineserver32")


def wineserver_pid():
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() not in WINESERVER_NAMES:
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
            if f"WINEPREFIX={PREFIX}".encode() in env:
                return int(entry)
        except OSError:
            continue
    return None


def state(path):
    try:
        with open(path) as f:
            return dict(l.split("=", 1) for l in f.read().splitlines() if "=" in l)
    except OSError:
        return {}


def measure(mode):
    path = os.path.join(STATE_DIR, f"idle-{mode}.state")
    for suffix in ("", ".tmp", ".cmd"):
        try:
            os.remove(path + suffix)
        except OSError:
            pass
    proc = subprocess.Popen([WINE_RUN, DRIVER, "Z:" + path, mode])
    try:
        deadline = time.monotonic() + 90
        while state(path).get("alive") != "1":
            if time.monotonic() > deadline:
                print(f"{mode}: the window did not open")
                return
            time.sleep(0.1)
        time.sleep(2.0)
        server = wineserver_pid()
        s0 = state(path)
        c0, w0, t0 = cpu_seconds(proc.pid), cpu_seconds(server) if server else 0.0, time.monotonic()
        time.sleep(SECONDS)
        c1, w1, t1 = cpu_seconds(proc.pid), cpu_seconds(server) if server else 0.0, time.monotonic()
        s1 = state(path)
        span = t1 - t0
        frames = int(s1.get("frames", 0)) - int(s0.get("frames", 0))
        drawn = int(s1.get("drawn", 0)) - int(s0.get("drawn", 0))
        build = int(s1.get("build_total_us", 0)) - int(s0.get("build_total_us", 0))
        per_frame = f"{build / frames:.0f} us/frame built" if frames else "no frame built"
        print(f"{mode}: program {100 * (c1 - c0) / span:.1f} % of one core, "
              f"wineserver {100 * (w1 - w0) / span:.1f} %; "
              f"{frames / span:.1f} frames/s built ({per_frame}), {drawn} drawn in {span:.1f} s; "
              f"since start: {s1.get('drawn')} frames drawn at {s1.get('draw_us')} us each")
        if mode == "animate":
            # One changed frame: what drawing and presenting a whole frame costs.
            with open(path + ".cmd", "w") as f:
                f.write("bump\n")
            deadline = time.monotonic() + 5
            while int(state(path).get("drawn", 0)) <= int(s1.get("drawn", 0)) and time.monotonic() < deadline:
                time.sleep(0.05)
            s2 = state(path)
            n = int(s2.get("drawn", 0)) - int(s1.get("drawn", 0))
            if n > 0:
                draw = int(s2.get("draw_total_us", 0)) - int(s1.get("draw_total_us", 0))
                print(f"animate: a changed frame ({s2.get('w')}x{s2.get('h')} px) drawn and presented "
                      f"in {draw / n / 1000:.1f} ms")
    finally:
        proc.kill()  # our own child, by its id
        proc.wait()


os.makedirs(STATE_DIR, exist_ok=True)
measure("animate")
measure("still")
