#!/usr/bin/python3
"""Side-by-side speed of the engine and its peers on the same generated 4096 x 4096 8-bit dot blot.

usage: engine/bench/peers/peer_comparison.py BUILD_DIR [--rounds N] [--runs N]

Each round runs, one after the other, the engine module under Node, the native engine (its Google
Benchmark), ImageJ (a batch macro under Xvfb) and OpenCV, so that the machine's load falls alike on all;
each times its calls itself, after a warm-up run, leaving out start-up and loading. Prints the median
milliseconds of every operation, how many times faster the engine is than each peer, and the targets:
the rolling ball at least 10 times ImageJ's, each threshold at least twice as fast as ImageJ's and
OpenCV's. Needs Debian's imagej, python3-opencv and xvfb; run it with Debian's python3.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

import cv2
import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
SIDE = 4096
OPERATIONS = ["ball", "paraboloid", "otsu", "triangle", "isodata", "li"]
NATIVE_NAMES = {
    "fh_op_r rolling ball r60 4096x4096": "ball",
    "fh_op_t otsu 4096x4096": "otsu",
    "fh_op_t triangle 4096x4096": "triangle",
    "fh_op_t isodata 4096x4096": "isodata",
    "fh_op_t li 4096x4096": "li",
}
TIMEOUT_SECONDS = 1800


def timed_lines(command):
    """Runs a timing program and collects its "name milliseconds" lines."""
    output = subprocess.run(command, check=True, capture_output=True, text=True, timeout=TIMEOUT_SECONDS).stdout
    times = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in OPERATIONS:
            times.setdefault(parts[0], []).append(float(parts[1]))
    return times


def native_times(bench):
    """The native benchmark's medians of the same operations (over its own repetitions), in milliseconds."""
    output = subprocess.run(
        [bench, "--benchmark_filter=^fh_op_(r rolling|t )", "--benchmark_format=json"],
        check=True, capture_output=True, text=True, timeout=TIMEOUT_SECONDS).stdout
    times = {}
    for entry in json.loads(output)["benchmarks"]:
        name = NATIVE_NAMES.get(entry["run_name"].split("/")[0])
        if name and entry.get("aggregate_name") == "median":
            times.setdefault(name, []).append(entry["real_time"])
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the native build folder (with the engine module and engine_bench)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=3,
                        help="timed runs per program and round (the native benchmark repeats as it is set up)")
    arguments = parser.parse_args()
    bench = os.path.join(arguments.build, "engine", "bench", "engine_bench")
    module = os.path.join(arguments.build, "engine", "maculon-engine.wasm")

    with tempfile.TemporaryDirectory(prefix="maculon-peers-") as workloads:
        subprocess.run([bench, f"--write-workloads={workloads}"], check=True)
        image = os.path.join(workloads, "gray.bin")
        tiff = os.path.join(workloads, "gray.tif")  # ImageJ's batch macros read it without a dialog
        cv2.imwrite(tiff, numpy.fromfile(image, dtype=numpy.uint8).reshape(SIDE, SIDE))
        programs = {
            "module": lambda: timed_lines(
                ["node", os.path.join(HERE, "module_timing.mjs"), module, image, str(arguments.runs)]),
            "native": lambda: native_times(bench),
            "ImageJ": lambda: timed_lines(
                ["xvfb-run", "-a", "java", "-jar", "/usr/share/java/ij.jar", "-batch",
                 os.path.join(HERE, "imagej_timing.ijm"), f"{tiff} {arguments.runs}"]),
            "OpenCV": lambda: timed_lines(
                [sys.executable, os.path.join(HERE, "opencv_timing.py"), image, str(arguments.runs)]),
        }
        times = {program: {} for program in programs}
        for round_number in range(arguments.rounds):
            for program, run in programs.items():
                print(f"round {round_number + 1}: {program}", file=sys.stderr, flush=True)
                for name, values in run().items():
                    times[program].setdefault(name, []).extend(values)

    medians = {program: {name: statistics.median(values) for name, values in by_name.items()}
               for program, by_name in times.items()}
    print(f"median milliseconds over {arguments.rounds} alternated rounds of {arguments.runs} runs")
    print(f"{'operation':<12}" + "".join(f"{program:>12}" for program in programs))
    for name in OPERATIONS:
        cells = [f"{medians[p][name]:12.2f}" if name in medians[p] else f"{'-':>12}" for p in programs]
        print(f"{name:<12}" + "".join(cells))

    print("\ntimes faster than the peer (peer median / engine median)")
    for ours in ("module", "native"):
        for peer in ("ImageJ", "OpenCV"):
            ratios = [f"{name} {medians[peer][name] / medians[ours][name]:.1f}x"
                      for name in OPERATIONS if name in medians[peer] and name in medians[ours]]
            print(f"{ours} vs {peer}: " + ", ".join(ratios))

    print("\ntargets")
    ball = medians["ImageJ"]["ball"] / medians["module"]["ball"]
    print(f"rolling ball, module: {ball:.1f}x ImageJ's ball (target 10x): {'met' if ball >= 10 else 'MISSED'}")
    for ours in ("module", "native"):
        for name in ("otsu", "triangle", "isodata", "li"):
            for peer in ("ImageJ", "OpenCV"):
                if name in medians[peer] and name in medians[ours]:
                    ratio = medians[peer][name] / medians[ours][name]
                    print(f"{name}, {ours}: {ratio:.1f}x {peer} (target 2x): {'met' if ratio >= 2 else 'MISSED'}")
    print("\n" + subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())


if __name__ == "__main__":
    main()
