"""Editor analysis against fluent.syntax on the language-pack corpus.

Runs CatalogCompiler.analyze_source over every .ftl file under
build/corpus/fluent (unpacked by scripts/setup --test) that passes intake, and
fluent.syntax.parse over the same files, best of a few rounds each in the
same run; prints MB/s of each and the ratio.

    PYTHONPATH=build/dev/stage python3 bench/analyze_source.py [--check]

fluent.syntax is the benchmark's peer only. With --check the script exits
non-zero when analyze_source is below 30x fluent.syntax.
"""

import argparse
import os
import pathlib
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", default=str(ROOT / "build/corpus/fluent"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    try:
        from fluent.syntax import parse
    except ImportError as error:
        raise SystemExit(f"cannot import fluent.syntax ({error}); run scripts/setup --test")
    from tolvo_core import i18n

    compiler = i18n.CatalogCompiler()
    files = []
    for path in sorted(pathlib.Path(args.corpus).rglob("*.ftl")):
        source = path.read_text(encoding="utf-8")
        try:
            compiler.analyze_source(path.name, source)
        except i18n.I18nCompileError:
            continue  # the files with bidi controls
        files.append((path.name, source))
    if not files:
        raise SystemExit(f"no .ftl files under {args.corpus}; run scripts/setup --test")
    size = sum(len(source.encode()) for _, source in files)

    ours = best_seconds(lambda item: compiler.analyze_source(*item), files, args.rounds)
    peer = best_seconds(lambda item: parse(item[1]), files, max(1, args.rounds // 2))
    print(f"corpus: {len(files)} files, {size / 1e6:.2f} MB")
    print(f"analyze_source {size / ours / 1e6:10.1f} MB/s  {ours * 1e3:8.1f} ms")
    print(f"fluent.syntax  {size / peer / 1e6:10.2f} MB/s  {peer * 1e3:8.1f} ms")
    print(f"ratio          {peer / ours:10.0f}x")
    if args.check and peer / ours < 30:
        raise SystemExit("analyze_source is below 30x fluent.syntax")


if __name__ == "__main__":
    main()
