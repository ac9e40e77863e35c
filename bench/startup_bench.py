#!/usr/bin/env python3
"""Whole-process start-up of the program and of sealora-render, each against
its anchor, in paired rounds.

  bench/startup_bench.py BUILD_DIR [--rounds N] [--runs N] [--only window|render]
                         [--sealora PROGRAM] [--sealora-before PROGRAM]
                         [--render PROGRAM] [--render-before PROGRAM]

window: start to the first painted frame of the main window, against a bare
  Qt window that paints once, with and without the main window's menu bar.
  Every program runs with bench/first_frame_probe preloaded, which ends it
  at its first frame; the script starts its own Xvfb display (or uses
  QT_QPA_PLATFORM when it is set, e.g. offscreen). --sealora-before PROGRAM
  adds another build's program to the same rounds.
render: `sealora-render SEAL OUT`, start to exit, against `rsvg-convert`
  drawing an SVG that holds the seal's characters as <text> in the face
  sealora-render draws them in (bench/text_svg writes it), so that both lay
  out and draw the same text, at the same pixel size: PNG at 96 dpi, PNG at
  600 dpi, PDF and SVG. Beside it, named so, `rsvg-convert` of the SVG
  sealora-render itself writes, whose glyphs are outlines: paths only, less
  work than drawing text. --render-before PROGRAM adds
  another build's sealora-render to the same rounds, so that a change is
  measured against the same anchor runs.

Each round runs every program of a row --runs times, interleaved in a fresh
random order, and divides the medians; the machine is shared, so only these
ratios mean anything. Printed for the wall time and for the CPU time of the
process (less disturbed by the machine's other work): the median ratio over
the rounds with its range (lowest, highest), and the median times for
orientation.
"""

import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEAL = os.path.join(SOURCE, "dist", "examples", "kakuin-3x3.STP")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


class Display:
    """An Xvfb display of the script's own, unless a platform is chosen."""

    def __init__(self):
        self.proc = None
        self.env = {}

    def __enter__(self):
        if os.environ.get("QT_QPA_PLATFORM"):
            return self
        for number in range(140, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(
                f"/tmp/.X{number}-lock"
            ):
                break
        self.proc = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                sys.exit("startup_bench: Xvfb did not start")
            time.sleep(0.05)
        self.env = {"DISPLAY": f":{number}"}
        return self

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


def run(command, env):
    """Runs `command`; returns its start time, its wall time and its CPU time
    (user and system, which the other programs on a shared machine disturb
    far less), both in milliseconds."""
    with tempfile.TemporaryFile() as errors:
        start = time.monotonic_ns()
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        wall = (time.monotonic_ns() - start) / 1e6
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            sys.exit(f"startup_bench: {' '.join(command)} failed "
                     f"(status {child.returncode}): {errors.read().decode(errors='replace')}")
    return start, wall, (usage.ru_utime + usage.ru_stime) * 1000


def first_frame(command, env, stamp):
    """Start of `command` to its first painted frame, and the CPU time the
    process had used by then (the probe ends it there), in milliseconds."""
    if os.path.exists(stamp):
        os.remove(stamp)
    start, _, cpu = run(command, env)
    if not os.path.exists(stamp):
        sys.exit(f"startup_bench: {command[0]} ended without a frame")
    with open(stamp) as f:
        return (int(f.read()) - start) / 1e6, cpu


def whole_process(command, env):
    _, wall, cpu = run(command, env)
    return wall, cpu


def paired_rounds(programs, measure, rounds, runs):
    """programs: {name: command}; measure returns (wall, cpu). Returns
    {"wall": {name: [per-round median]}, "cpu": {...}}."""
    medians = {kind: {name: [] for name in programs} for kind in ("wall", "cpu")}
    names = list(programs)
    for name in names:  # warm the page cache and fontconfig's cache
        measure(programs[name])
    for _ in range(rounds):
        times = {kind: {name: [] for name in names} for kind in ("wall", "cpu")}
        order = names * runs
        random.shuffle(order)
        for name in order:
            wall, cpu = measure(programs[name])
            times["wall"][name].append(wall)
            times["cpu"][name].append(cpu)
        for kind in times:
            for name in names:
                medians[kind][name].append(statistics.median(times[kind][name]))
    return medians


def report(title, medians, subject, anchors):
    print(title)
    for kind, label in (("wall", "wall time"), ("cpu", "CPU time")):
        m = medians[kind]
        print(f"  {label}:")
        for name in [subject] + anchors:
            print(f"    {name:<32} median {statistics.median(m[name]):7.1f} ms")
        for anchor in anchors:
            ratios = [s / a for s, a in zip(m[subject], m[anchor])]
            print(f"    ratio {subject} / {anchor}: {statistics.median(ratios):.3f} "
                  f"(range {min(ratios):.3f} .. {max(ratios):.3f}, {len(ratios)} rounds)")
    sys.stdout.flush()


def window_row(build, work, rounds, runs, program=None, before=None):
    # Built with the tests when they are, else with the benchmarks.
    probe = os.path.join(build, "tests", "app", "libfirst_frame_probe.so")
    if not os.path.exists(probe):
        probe = os.path.join(build, "bench", "libfirst_frame_probe.so")
    bare = os.path.join(build, "bench", "bare_window")
    program = program or os.path.join(build, "app", "sealora")
    folder = os.path.join(work, "config", "sealora")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(SEAL, os.path.join(folder, "STAMP.INI"))
    stamp = os.path.join(work, "frame")
    with Display() as display:
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=work, LC_ALL="C.UTF-8", LD_PRELOAD=probe,
                   FIRST_FRAME_TIME=stamp, **display.env)
        env.pop("WAYLAND_DISPLAY", None)
        programs = {
            "sealora": [program],
            "bare window": [bare],
            "bare window + menu bar": [bare, "--menu-bar"],
        }
        if before:
            programs["sealora before"] = [before]
        medians = paired_rounds(programs, lambda c: first_frame(c, env, stamp), rounds, runs)
    report("start to first painted frame", medians, "sealora",
           ["bare window + menu bar", "bare window"] + (["sealora before"] if before else []))
    if before:
        report("start to first painted frame, the build before", medians, "sealora before",
               ["bare window + menu bar", "bare window"])


def render_row(build, work, rounds, runs, render=None, before=None):
    render = render or os.path.join(build, "cli", "sealora-render")
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, LC_ALL="C.UTF-8")
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(key, None)
    paths_svg = os.path.join(work, "seal-paths.svg")
    subprocess.run([render, SEAL, paths_svg], env=env, check=True)
    text_svg = os.path.join(work, "seal-text.svg")
    subprocess.run([os.path.join(build, "bench", "text_svg"), SEAL, text_svg], env=env,
                   check=True)
    cases = [("PNG 96 dpi", "png", []), ("PNG 600 dpi", "png", ["--dpi", "600"]),
             ("PDF", "pdf", []), ("SVG", "svg", [])]
    for title, kind, options in cases:
        ours = os.path.join(work, f"ours.{kind}")
        theirs = os.path.join(work, f"theirs.{kind}")
        subprocess.run([render] + options + [SEAL, ours], env=env, check=True)
        if kind == "png":
            width, height = png_size(ours)
            size = ["-w", str(width), "-h", str(height)]
        else:
            size = []
        programs = {
            "sealora-render": [render] + options + [SEAL, ours],
            "rsvg-convert, text": ["rsvg-convert", "-f", kind] + size + ["-o", theirs, text_svg],
            "rsvg-convert, paths only": ["rsvg-convert", "-f", kind] + size
            + ["-o", theirs, paths_svg],
        }
        if before:
            programs["sealora-render before"] = [before] + options + [
                SEAL, os.path.join(work, f"before.{kind}")]
        medians = paired_rounds(programs, lambda c: whole_process(c, env), rounds, runs)
        anchors = ["rsvg-convert, text", "rsvg-convert, paths only"]
        report(f"sealora-render, {title}, whole process", medians, "sealora-render",
               anchors + (["sealora-render before"] if before else []))
        if before:
            report(f"sealora-render before, {title}, whole process", medians,
                   "sealora-render before", anchors)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=["window", "render"])
    parser.add_argument("--sealora", help="another build's program, against this build's anchors")
    parser.add_argument("--sealora-before",
                        help="a second program measured in the same rounds")
    parser.add_argument("--render", help="another build's sealora-render")
    parser.add_argument("--render-before",
                        help="a second sealora-render measured in the same rounds")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory() as work:
        if args.only != "render":
            window_row(build, work, args.rounds, args.runs, args.sealora, args.sealora_before)
        if args.only != "window":
            render_row(build, work, args.rounds, args.runs, args.render, args.render_before)


if __name__ == "__main__":
    main()
