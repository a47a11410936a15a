"""Writing and reading back a link unit against Python's json.

The unit holds every .ftl file of the language-pack corpus (build/corpus/fluent,
unpacked by scripts/setup) as parsed catalogs. The native side
(bench/tolvo_i18n, BM_LinkUnitWriteAndReadBack) writes the unit canonically
and reads it back with the strict reader; it also dumps the unit's text, on
which the peer runs json.dumps(..., ensure_ascii=False, separators=(",", ":"))
of the loaded value followed by json.loads of the text. Both run here, in the
same run.

    python3 bench/link_unit_json.py [build/dev]
"""

import json
import os
import subprocess
import sys
import tempfile
import time

ROUNDS = 5


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "dev")
    binary = os.path.join(build, "bench", "tolvo_i18n", "tolvo_i18n_bench")
    with tempfile.TemporaryDirectory() as directory:
        dump = os.path.join(directory, "unit.json")
        env = dict(os.environ, TOLVO_LINK_UNIT_DUMP=dump)
        result = subprocess.run(
            [binary, "--benchmark_filter=BM_LinkUnitWriteAndReadBack", "--benchmark_format=json",
             f"--benchmark_repetitions={ROUNDS}", "--benchmark_report_aggregates_only=true"],
            env=env, check=True, capture_output=True, text=True)
        with open(dump, encoding="utf-8") as f:
            text = f.read()
    runs = json.loads(result.stdout)["benchmarks"]
    median = next(run for run in runs if run.get("aggregate_name") == "median")
    native = median["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[median["time_unit"]]
    value = json.loads(text)
    peer = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        json.dumps(value, ensure_ascii=False, separators=(",", ":"))
        json.loads(text)
        peer = min(peer, time.perf_counter() - start)
    megabytes = len(text.encode()) / 1e6
    print(f"unit: {megabytes:.1f} MB, {len(value['catalogs'])} catalogs")
    print(f"native write + read back:       {native * 1e3:8.1f} ms  ({megabytes / native:6.0f} MB/s)")
    print(f"json.dumps + json.loads (peer): {peer * 1e3:8.1f} ms  ({megabytes / peer:6.0f} MB/s)")
    print(f"speed-up: {peer / native:.2f}x")


if __name__ == "__main__":
    main()
