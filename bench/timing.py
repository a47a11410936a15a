"""Timing shared by the benchmark scripts."""

import argparse
import json
import subprocess
import tempfile
import time


def round_seconds(function, inputs, rounds):
    """The time of each of `rounds` runs of `function` over every item of
    `inputs`, in the order they ran."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for item in inputs:
            function(item)
        times.append(time.perf_counter() - start)
    return times


def best_seconds(function, inputs, rounds):
    """The shortest of `rounds` runs of `function` over every item of `inputs`."""
    return min(round_seconds(function, inputs, rounds))


def shape_arguments(doc, shapes, rounds, timed):
    """The arguments of a script timing `shapes` (a dict by name): --rounds
    (`timed`, e.g. "parses", per case, `rounds` by default), --shapes and
    --check; `doc` is the script's doc text."""
    parser = argparse.ArgumentParser(description=doc.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=rounds, help=f"timed {timed} per case, the best counts ({rounds})")
    parser.add_argument("--shapes", nargs="+", choices=list(shapes), default=list(shapes))
    parser.add_argument("--check", action="store_true", help="exit non-zero when a limit of the docstring is passed")
    return parser.parse_args()


def report_failures(failures, check):
    """Prints the benchmark's failed limits, if any, after a blank line; with
    `check` a failed limit ends the script with exit status 1."""
    if failures:
        print("\n" + "\n".join(failures))
        if check:
            raise SystemExit(1)


def milliseconds_list(times):
    """Times in seconds as a short text in milliseconds, in their order."""
    return " ".join(f"{t * 1e3:.1f}" for t in times) + " ms"


def best_cpu_and_wall_seconds(function, inputs, rounds):
    """The shortest CPU time of this process and the shortest wall-clock time
    of `rounds` runs of `function` over every item of `inputs`."""
    best = best_wall = float("inf")
    for _ in range(rounds):
        start, start_wall = time.process_time(), time.perf_counter()
        for item in inputs:
            function(item)
        best = min(best, time.process_time() - start)
        best_wall = min(best_wall, time.perf_counter() - start_wall)
    return best, best_wall


def nul_separated_file(texts):
    """A temporary file holding `texts` in UTF-8, each ended by a NUL byte, as
    the expression benchmarks read them; the caller removes it."""
    with tempfile.NamedTemporaryFile("wb", delete=False) as listing:
        listing.write(b"".join(t.encode("utf-8") + b"\0" for t in texts))
    return listing.name


def peer_readable(peer, items):
    """The items that the peer's `peer` reads without an exception, so that
    both sides of a grading benchmark time the same successful calls."""
    kept = []
    for item in items:
        try:
            peer(item)
        except Exception:  # noqa: BLE001 - peers raise several kinds
            continue
        kept.append(item)
    return kept


def benchmark_median_seconds(command, env, repetitions):
    """The median real time, in seconds, of the one Google Benchmark that
    `command` (the binary with its filter) runs `repetitions` times."""
    result = subprocess.run(
        [*command, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true"],
        env=env, check=True, capture_output=True, text=True)
    runs = json.loads(result.stdout)["benchmarks"]
    median = next(run for run in runs if run.get("aggregate_name") == "median")
    return median["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[median["time_unit"]]


def print_write_and_read_back(megabytes, native, peer):
    """The figures of a native write + read back against json.dumps + json.loads."""
    print(f"native write + read back:       {native * 1e3:8.1f} ms  ({megabytes / native:6.0f} MB/s)")
    print(f"json.dumps + json.loads (peer): {peer * 1e3:8.1f} ms  ({megabytes / peer:6.0f} MB/s)")
    print(f"speed-up: {peer / native:.2f}x")
