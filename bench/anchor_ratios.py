#!/usr/bin/env python3
"""Each benchmark row against its anchor, in paired runs.

  bench/anchor_ratios.py PROGRAM|BUILD_DIR... [--rounds N] [--repetitions N]
                         [--filter REGEX] [--startup]

PROGRAM is a benchmark program (app_bench, designer_bench, render_bench,
settings_bench, pdf_bench, sign_bench) in which a row BM_X has an anchor
BM_XAnchor (BM_X/ARGS: BM_XAnchor/ARGS): the same observable work done with
plain Qt or a plain program. A BUILD_DIR stands for every *_bench program in
its bench/ folder, so that one call prints every row. A row that measures its
anchor inside itself (pdf_bench's --onto rows against qpdf, sign_bench's
--sign rows against pdfsig and B-T against B-B, a counter named *_ratio) is
printed with the median and range of that counter; a row with neither is
listed as having no anchor. --startup adds the whole-process rows of
startup_bench.py (start to first frame, sealora-render against rsvg-convert)
for each BUILD_DIR.
Each round runs the program once with --benchmark_repetitions and
--benchmark_enable_random_interleaving, so that the repetitions of a row and
of its anchor are spread over the same stretch of time; repetition i of the
row is divided by repetition i of its anchor. The machine is shared, so only
these ratios mean anything: printed for the CPU time (less disturbed by the
machine's other work) and for the wall time, as the median over every pair
of every round with the range (lowest, highest), and the median times for
orientation. The program runs in a temporary folder of its own, with HOME
and the XDG folders there, on the offscreen platform unless QT_QPA_PLATFORM
says otherwise. Exits 1 when a benchmark reports an error (an anchor that
does not make what the program makes refuses to run).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def anchor_of(name):
    """BM_X/args is paired with BM_XAnchor/args."""
    base, slash, args = name.partition("/")
    return base + "Anchor" + slash + args


def run_round(program, repetitions, pattern, work):
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"),
               XDG_DATA_HOME=os.path.join(work, "data"), XDG_RUNTIME_DIR=work)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    command = [program, "--benchmark_format=json",
               f"--benchmark_repetitions={repetitions}",
               "--benchmark_enable_random_interleaving=true"]
    if pattern:
        command.append(f"--benchmark_filter={pattern}")
    done = subprocess.run(command, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=True)
    return json.loads(done.stdout)["benchmarks"]


def programs_of(arguments):
    """Each argument as a program; a folder as the benchmark programs built in
    it (BUILD_DIR/bench/*_bench, or FOLDER/*_bench)."""
    programs, builds = [], []
    for argument in arguments:
        path = os.path.abspath(argument)
        if not os.path.isdir(path):
            programs.append(path)
            continue
        folder = os.path.join(path, "bench") if os.path.isdir(os.path.join(path, "bench")) else path
        found = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                       if name.endswith("_bench") and os.access(os.path.join(folder, name), os.X_OK))
        if not found:
            sys.exit(f"anchor_ratios: no *_bench program in {folder}")
        programs += found
        builds.append(path)
    return programs, builds


def measure(program, args):
    """times[name] -> list over rounds of lists over repetitions of (cpu, wall);
    ratios[name][counter] -> list of the counter's values; errors[name]."""
    times, ratios, errors = {}, {}, {}
    for _ in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="anchor-ratios-") as work:
            os.chmod(work, 0o700)
            runs = run_round(program, args.repetitions, args.filter, work)
        this_round = {}
        for run in runs:
            if run.get("run_type") != "iteration":
                continue
            name = run["run_name"]
            if run.get("error_occurred"):
                errors[name] = run.get("error_message", "error")
                continue
            scale = UNIT[run["time_unit"]]
            entry = this_round.setdefault(name, {})
            entry[run["repetition_index"]] = (run["cpu_time"] * scale, run["real_time"] * scale)
            for counter, value in run.items():
                if counter.endswith("_ratio") and isinstance(value, (int, float)):
                    ratios.setdefault(name, {}).setdefault(counter, []).append(value)
        for name, by_index in this_round.items():
            ordered = [by_index[i] for i in sorted(by_index)]
            times.setdefault(name, []).append(ordered)
    return times, ratios, errors


def print_program(program, times, ratios):
    print(f"{os.path.basename(program)}:")
    print(f"  {'row':44} {'time':6} {'ratio':>6} {'range':>15} {'row':>10} {'anchor':>10}")
    anchors = {anchor_of(name) for name in times if anchor_of(name) in times}
    unanchored = []
    for name in times:
        if name in anchors:
            continue
        if anchor_of(name) in times:
            for kind, label in ((0, "cpu"), (1, "wall")):
                pairs = [(row[kind], anchor[kind])
                         for row_round, anchor_round in zip(times[name], times[anchor_of(name)])
                         for row, anchor in zip(row_round, anchor_round)]
                values = [r / a for r, a in pairs]
                print(f"  {name:44} {label:6} {statistics.median(values):6.2f} "
                      f"  ({min(values):5.2f} - {max(values):5.2f}) "
                      f"{statistics.median(r for r, _ in pairs) * 1e6:8.1f}us "
                      f"{statistics.median(a for _, a in pairs) * 1e6:8.1f}us")
        elif name in ratios:
            for counter, values in sorted(ratios[name].items()):
                print(f"  {name:44} {counter:6} {statistics.median(values):6.2f} "
                      f"  ({min(values):5.2f} - {max(values):5.2f})   (anchor inside the row)")
        else:
            unanchored.append(name)
    if unanchored:
        print("  no anchor: " + ", ".join(unanchored))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", metavar="PROGRAM|BUILD_DIR")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--filter", default="")
    parser.add_argument("--startup", action="store_true",
                        help="also run startup_bench.py for each BUILD_DIR")
    args = parser.parse_args()
    programs, builds = programs_of(args.programs)

    print(f"{args.rounds} rounds x {args.repetitions} repetitions, interleaved at random")
    status = 0
    any_row = False
    for program in programs:
        times, ratios, errors = measure(program, args)
        for name, message in sorted(errors.items()):
            print(f"{os.path.basename(program)} {name}: {message}", file=sys.stderr)
            status = 1
        if times:
            any_row = True
            print_program(program, times, ratios)
    if args.startup:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "startup_bench.py")
        for build in builds:
            done = subprocess.run([sys.executable, script, build, "--rounds", str(args.rounds)])
            status = status or done.returncode
            any_row = True
    if not any_row:
        print("no row ran", file=sys.stderr)
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
