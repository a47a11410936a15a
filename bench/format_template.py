"""Throughput of format_template against djlint reformatting the Jinja twins.

Uses the generated templates of bench/parse_template.py (about 10 KB, 100 KB
and 1 MB, each with its Jinja template of the same shape). For each size it
times, best of several runs:
  - tolvo: format_template(text), which formats in passes until nothing
    changes and then proves the result (a second run, the contract
    projections, a reparse with its inventory, a run over the output);
  - djlint: djlint's formatter (profile "jinja") on the Jinja template,
    in-process, with one configuration made beforehand;
then prints MB/s of each over each template's own size, the ratio, µs per KB
of format_template, and the number of formatting passes one call runs (the
passes of its three runs, counted with the test hooks module when
TOLVO_TEST_HOOKS_DIR names it, as scripts/dev-test sets it).

    PYTHONPATH=build/dev/stage python3 bench/format_template.py [--check]

djlint 1.49 is the benchmark's peer only (installed by scripts/setup). With
--check the script exits non-zero when format_template is below 20x djlint
at 100 KB, or when its µs per KB at 1 MB is more than twice that at 10 KB.
"""

import argparse
import gc
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from parse_template import SIZES, generate  # noqa: E402
from timing import best_seconds  # noqa: E402

try:
    from tolvo_core import _tolvo_core, template_formatter
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")
try:
    import djlint
    from djlint.reformat import formatter as djlint_formatter
    from djlint.settings import Config as DjlintConfig
except ImportError as error:
    raise SystemExit(f"djlint is the benchmark's peer ({error}); scripts/setup installs it")

GOAL_SIZE, GOAL_RATIO, GOAL_SCALING = "100KB", 20.0, 2.0
ROUND_BYTES = 1 << 20  # each timed round formats about this many bytes


def hooks_module():
    """The test hooks module, when built beside the staged package."""
    directory = os.environ.get("TOLVO_TEST_HOOKS_DIR")
    if not directory:
        return None
    sys.path.insert(0, directory)
    try:
        import _tolvo_test_hooks
    except ImportError:
        return None
    return _tolvo_test_hooks if hasattr(_tolvo_test_hooks, "format_passes") else None


def seconds_per_call(function, argument, size, rounds):
    repeat = max(1, ROUND_BYTES // size)
    gc.collect()
    return best_seconds(function, [argument] * repeat, rounds) / repeat


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3, help="timed runs per measure, the best counts (3)")
    parser.add_argument("--seed", default="tolvo", help="seed of the generated templates")
    parser.add_argument("--sizes", nargs="+", choices=list(SIZES), default=list(SIZES), help="sizes to run")
    parser.add_argument("--check", action="store_true",
                        help=f"exit non-zero below {GOAL_RATIO:g}x djlint at {GOAL_SIZE} or when µs/KB at 1MB "
                             f"exceeds {GOAL_SCALING:g}x that at 10KB")
    args = parser.parse_args()

    config = DjlintConfig("template.html", profile="jinja", reformat=True)
    hooks = hooks_module()
    print(f"{_tolvo_core.__file__}\ndjlint {djlint_version()}, Python {sys.version.split()[0]}, "
          f"best of {args.rounds} runs; MB/s over each template's own size")
    print(f"{'size':>6} {'tolvo B':>9} {'jinja B':>9} {'tolvo':>8} {'djlint':>8} {'ratio':>8} {'µs/KB':>8} "
          f"{'passes':>7}")
    ratios, per_kb = {}, {}
    for label in args.sizes:
        tolvo_text, jinja_text = generate(SIZES[label], args.seed)
        formatted = template_formatter.format_template(tolvo_text)
        if template_formatter.format_template(formatted) != formatted:
            raise SystemExit(f"{label}: the formatted template is not a fixed point")
        djlint_formatter(config, jinja_text)
        tolvo_bytes, jinja_bytes = len(tolvo_text.encode()), len(jinja_text.encode())
        ours = seconds_per_call(template_formatter.format_template, tolvo_text, tolvo_bytes, args.rounds)
        peer = seconds_per_call(lambda text: djlint_formatter(config, text), jinja_text, jinja_bytes,
                                max(1, args.rounds - 1) if label == "1MB" else args.rounds)
        mb_ours, mb_peer = tolvo_bytes / ours / 1e6, jinja_bytes / peer / 1e6
        ratios[label] = mb_ours / mb_peer
        per_kb[label] = ours * 1e6 / (tolvo_bytes / 1024)
        passes = passes_per_call(hooks, tolvo_text, formatted)
        print(f"{label:>6} {tolvo_bytes:9} {jinja_bytes:9} {mb_ours:8.2f} {mb_peer:8.3f} {ratios[label]:7.1f}x "
              f"{per_kb[label]:8.1f} {passes:>7}")
    if "10KB" in per_kb and "1MB" in per_kb:
        print(f"µs per KB at 1MB / at 10KB: {per_kb['1MB'] / per_kb['10KB']:.2f}")

    if args.check:
        if GOAL_SIZE in ratios and ratios[GOAL_SIZE] < GOAL_RATIO:
            raise SystemExit(f"format_template is {ratios[GOAL_SIZE]:.1f}x djlint at {GOAL_SIZE}, "
                             f"below {GOAL_RATIO:g}x")
        if "10KB" in per_kb and "1MB" in per_kb and per_kb["1MB"] > GOAL_SCALING * per_kb["10KB"]:
            raise SystemExit("µs per KB at 1MB is more than twice that at 10KB")


def passes_per_call(hooks, text, formatted):
    """The passes of the three runs of one call, or "-" without the hooks."""
    if hooks is None:
        return "-"
    return str(2 * hooks.format_passes(text) + hooks.format_passes(formatted))


def djlint_version():
    from importlib.metadata import version

    return version("djlint")


if __name__ == "__main__":
    main()
