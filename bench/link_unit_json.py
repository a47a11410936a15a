"""Writing and reading back a link unit against Python's json.

The unit holds every .ftl file of the language-pack corpus (build/corpus/fluent,
unpacked by scripts/setup --test) as parsed catalogs. The native side
(bench/tolvo_i18n, BM_LinkUnitWriteAndReadBack) writes the unit canonically
and reads it back with the strict reader; it also dumps the unit's text, on
which the peer runs json.dumps(..., ensure_ascii=False, separators=(",", ":"))
of the loaded value followed by json.loads of the text. Both run here, in the
same run.

    python3 bench/link_unit_json.py [build/dev]
"""

import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import benchmark_median_seconds, print_write_and_read_back  # noqa: E402

ROUNDS = 5


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "dev")
    binary = os.path.join(build, "bench", "tolvo_i18n", "tolvo_i18n_bench")
    with tempfile.TemporaryDirectory() as directory:
        dump = os.path.join(directory, "unit.json")
        native = benchmark_median_seconds([binary, "--benchmark_filter=BM_LinkUnitWriteAndReadBack"],
                                          dict(os.environ, TOLVO_LINK_UNIT_DUMP=dump), ROUNDS)
        with open(dump, encoding="utf-8") as f:
            text = f.read()
    value = json.loads(text)
    peer = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        json.dumps(value, ensure_ascii=False, separators=(",", ":"))
        json.loads(text)
        peer = min(peer, time.perf_counter() - start)
    megabytes = len(text.encode()) / 1e6
    print(f"unit: {megabytes:.1f} MB, {len(value['catalogs'])} catalogs")
    print_write_and_read_back(megabytes, native, peer)


if __name__ == "__main__":
    main()
