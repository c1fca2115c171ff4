#!/usr/bin/env python3
"""Start-up of whole programs, timed from outside, side by side.

    bench/startup.py [--runs N] [--callgrind K] [--probe PATH] NAME=COMMAND ...

Each COMMAND (split as a shell would) is started as a fresh process with the
probe build/bench/bench/libkriechderby_firstpicture.so preloaded, on Qt's
offscreen platform unless QT_QPA_PLATFORM says otherwise. The probe ends the
process once its first window is exposed and painted. The first NAME is the
reference the others are set against.

The kinds take turns within each round, each round starting one kind further
on, so that load from elsewhere on the machine falls on all of them alike.
Wall time runs from just before the spawn to the end of the first picture;
CPU time is the process's own. With --callgrind K, each command also runs K
times under valgrind's callgrind, which counts the instructions executed up
to the same point: a figure that does not depend on the machine's load.
"""

import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
import time

TIMEOUT_S = 60


def run_once(command, environment):
    started = time.monotonic_ns()
    child = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT_S, check=False)
    values = dict(line.split() for line in child.stdout.decode().splitlines() if len(line.split()) == 2)
    if child.returncode != 0 or "first_picture_ns" not in values:
        sys.exit(f"{shlex.join(command)}: ended with {child.returncode} before its first picture")
    return (int(values["first_picture_ns"]) - started) / 1e6, int(values["cpu_ns"]) / 1e6


def instructions_once(command, environment):
    child = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
                           env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIMEOUT_S * 20, check=False)
    found = re.search(rb"Collected : (\d+)", child.stderr)
    if child.returncode != 0 or not found:
        sys.exit(f"callgrind on {shlex.join(command)}: ended with {child.returncode}")
    return int(found.group(1))


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def describe(values, unit, digits=1):
    low, high = quartiles(values)
    return (f"{statistics.median(values):.{digits}f} {unit} (quartiles {low:.{digits}f}-{high:.{digits}f}, "
            f"range {min(values):.{digits}f}-{max(values):.{digits}f}, n={len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=30, help="rounds of timed start-ups (default 30)")
    parser.add_argument("--callgrind", type=int, default=0, metavar="K", help="callgrind runs per command")
    parser.add_argument("--probe", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                                        "build", "bench", "bench",
                                                        "libkriechderby_firstpicture.so"))
    parser.add_argument("kinds", nargs="+", metavar="NAME=COMMAND")
    options = parser.parse_args()

    kinds = []
    for kind in options.kinds:
        name, _, command = kind.partition("=")
        if not command:
            parser.error(f"{kind}: expected NAME=COMMAND")
        kinds.append((name, shlex.split(command)))
    probe = os.path.abspath(options.probe)
    if not os.path.exists(probe):
        parser.error(f"{probe} is missing: build it with cmake --build --preset bench")
    environment = dict(os.environ)
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    environment["LD_PRELOAD"] = probe

    # One start-up of each first: the files they read are then in the page
    # cache for every timed run alike.
    for _, command in kinds:
        run_once(command, environment)

    wall = {name: [] for name, _ in kinds}
    cpu = {name: [] for name, _ in kinds}
    for round_ in range(options.runs):
        for i in range(len(kinds)):
            name, command = kinds[(round_ + i) % len(kinds)]
            wall_ms, cpu_ms = run_once(command, environment)
            wall[name].append(wall_ms)
            cpu[name].append(cpu_ms)

    reference = kinds[0][0]
    print(f"{options.runs} rounds; wall time from spawn to the first picture, CPU time of the process")
    for name, command in kinds:
        print(f"{name}: {shlex.join(command)}")
        print(f"  wall {describe(wall[name], 'ms')}")
        print(f"  cpu  {describe(cpu[name], 'ms')}")
        if name != reference:
            # Within one round the two ran next to each other, under much
            # the same load: the ratio per round is steadier than either.
            paired = [a / b for a, b in zip(wall[name], wall[reference])]
            paired_cpu = [a / b for a, b in zip(cpu[name], cpu[reference])]
            print(f"  / {reference}: wall {describe(paired, '', 3)}")
            print(f"  / {reference}: cpu  {describe(paired_cpu, '', 3)}")

    if options.callgrind:
        print(f"\ninstructions to the first picture (callgrind, {options.callgrind} runs each)")
        counts = {}
        for name, command in kinds:
            counts[name] = [instructions_once(command, environment) for _ in range(options.callgrind)]
        for name, _ in kinds:
            values = counts[name]
            ratio = statistics.median(values) / statistics.median(counts[reference])
            print(f"  {name}: median {statistics.median(values):,.0f}, range {min(values):,}-{max(values):,}"
                  f" ({ratio:.4f} x {reference})")


if __name__ == "__main__":
    main()
