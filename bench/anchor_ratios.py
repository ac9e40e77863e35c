#!/usr/bin/env python3
"""Each benchmark row against its anchor, in paired runs.

  bench/anchor_ratios.py PROGRAM [--rounds N] [--repetitions N] [--filter REGEX]

PROGRAM is a benchmark program (app_bench, designer_bench, render_bench) in
which a row BM_X has an anchor BM_XAnchor (BM_X/ARGS: BM_XAnchor/ARGS): the
same observable work done with plain Qt.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--filter", default="")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    # times[name][kind] -> list over rounds of lists over repetitions
    times = {}
    errors = {}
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
        for name, by_index in this_round.items():
            ordered = [by_index[i] for i in sorted(by_index)]
            times.setdefault(name, []).append(ordered)

    for name, message in sorted(errors.items()):
        print(f"{name}: {message}", file=sys.stderr)

    rows = [name for name in times if anchor_of(name) in times]
    if not rows:
        print("no row with its anchor ran", file=sys.stderr)
        return 1
    print(f"{args.rounds} rounds x {args.repetitions} repetitions, interleaved at random")
    print(f"{'row':44} {'time':6} {'ratio':>6} {'range':>15} {'row':>10} {'anchor':>10}")
    for name in rows:
        for kind, label in ((0, "cpu"), (1, "wall")):
            ratios = []
            row_times = []
            anchor_times = []
            for row_round, anchor_round in zip(times[name], times[anchor_of(name)]):
                for row, anchor in zip(row_round, anchor_round):
                    ratios.append(row[kind] / anchor[kind])
                    row_times.append(row[kind])
                    anchor_times.append(anchor[kind])
            print(f"{name:44} {label:6} {statistics.median(ratios):6.2f} "
                  f"  ({min(ratios):5.2f} - {max(ratios):5.2f}) "
                  f"{statistics.median(row_times) * 1e6:8.1f}us "
                  f"{statistics.median(anchor_times) * 1e6:8.1f}us")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
