"""Throughput of our Fluent parser against fluent.syntax on the language-pack corpus.

Parses every .ftl file under build/corpus/fluent (unpacked by scripts/setup --test)
with fluent.syntax.parse, best of a few rounds, and runs the Google Benchmark
binary of our parser (bench/vesk_fluent) over the same files in the same run;
prints MB/s of each and the ratio.

    python3 bench/fluent_parse.py [--binary build/dev/bench/vesk_fluent/vesk_fluent_bench] [--check]

fluent.syntax is the benchmark's peer only. With --check the script
exits non-zero when our parser is below 50x fluent.syntax.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=str(ROOT / "build/dev/bench/vesk_fluent/vesk_fluent_bench"))
    parser.add_argument("--corpus", default=str(ROOT / "build/corpus/fluent"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    try:
        from fluent.syntax import parse
    except ImportError as error:
        raise SystemExit(f"cannot import fluent.syntax ({error}); run scripts/setup --test")

    files = sorted(pathlib.Path(args.corpus).rglob("*.ftl"))
    if not files:
        raise SystemExit(f"no .ftl files under {args.corpus}; run scripts/setup --test")
    sources = [f.read_text(encoding="utf-8") for f in files]
    size = sum(len(s.encode()) for s in sources)

    peer_seconds = best_seconds(parse, sources, rounds=3)
    env = dict(os.environ, VESK_FLUENT_CORPUS=args.corpus)
    out = subprocess.run(
        [args.binary, "--benchmark_format=json", "--benchmark_min_time=1"],
        check=True, capture_output=True, text=True, env=env,
    ).stdout
    run = json.loads(out)["benchmarks"][0]
    ours_mb = run["bytes_per_second"] / 1e6
    peer_mb = size / peer_seconds / 1e6
    ratio = ours_mb / peer_mb
    print(f"corpus: {len(files)} files, {size / 1e6:.2f} MB")
    print(f"vesk_fluent   {ours_mb:10.1f} MB/s")
    print(f"fluent.syntax {peer_mb:10.2f} MB/s")
    print(f"ratio         {ratio:10.0f}x")
    if args.check and ratio < 50:
        raise SystemExit("our parser is below 50x fluent.syntax")


if __name__ == "__main__":
    main()
