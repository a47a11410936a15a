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

On generated templates of the same sizes made of sections with a `script`
and a `style` body each, it then times prepare_embedded_format against
format_template of the same text, and finish_embedded_format (every body
answered re-indented) against format_template of the composed text.

    PYTHONPATH=build/dev/stage python3 bench/format_template.py [--check]

djlint 1.49 is the benchmark's peer only (installed by scripts/setup). With
--check the script exits non-zero when format_template is below 20x djlint
at 100 KB, when its µs per KB at 1 MB is more than twice that at 10 KB, or
when prepare or finish costs more than 1.5x its format_template.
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

    print(f"\nembedded bodies: prepare_embedded_format against format_template of the same text, "
          f"finish_embedded_format against format_template of the composed text (ms per call)")
    print(f"{'size':>6} {'bytes':>9} {'requests':>9} {'format':>9} {'prepare':>9} {'ratio':>7} "
          f"{'format c':>9} {'finish':>9} {'ratio':>7}")
    embedded = {label: embedded_ratios(label, args.rounds) for label in args.sizes}

    if args.check:
        for label, (prepare_ratio, finish_ratio) in embedded.items():
            if max(prepare_ratio, finish_ratio) > EMBEDDED_GOAL:
                raise SystemExit(f"{label}: prepare {prepare_ratio:.2f}x, finish {finish_ratio:.2f}x "
                                 f"format_template, above {EMBEDDED_GOAL:g}x")
        if GOAL_SIZE in ratios and ratios[GOAL_SIZE] < GOAL_RATIO:
            raise SystemExit(f"format_template is {ratios[GOAL_SIZE]:.1f}x djlint at {GOAL_SIZE}, "
                             f"below {GOAL_RATIO:g}x")
        if "10KB" in per_kb and "1MB" in per_kb and per_kb["1MB"] > GOAL_SCALING * per_kb["10KB"]:
            raise SystemExit("µs per KB at 1MB is more than twice that at 10KB")


EMBEDDED_GOAL = 1.5  # prepare / format_template and finish / format_template of the composed text


def embedded_template(size, seed):
    """A template of about `size` bytes whose sections hold markup, an
    expression, a `script` and a `style` body, each a little different."""
    import random

    rng = random.Random(seed)
    parts, total, i = [], 0, 0
    while total < size:
        n = rng.randrange(1000)
        part = (f'<section id="s{i}" class="c{n}"><h2>{{{{ title_{n} }}}}</h2><p>text {n}</p>'
                f"<script>function f{i}(a) {{ if (a > {n}) {{ return a * 2; }} return g(a, {n}); }}\n"
                f'var x{i} = [1, 2, {n}].map(function (v) {{ return v + {i}; }});</script>'
                f"<style>.c{n} {{ color: red; margin: {n % 9}px; }}\n#s{i} > p {{ font-weight: bold }}</style>"
                "</section>\n")
        parts.append(part)
        total += len(part)
        i += 1
    return "".join(parts)


def reindent_replies(plan):
    """Every request answered with its provider input, shifted by 4 spaces."""
    return [("formatted", plan.id, r[0], "\n".join("    " + line for line in r[4].split("\n")), "bench", None)
            for r in plan.requests]


def embedded_ratios(label, rounds):
    """(prepare ratio, finish ratio) of the embedded template of `label`, printed."""
    text = embedded_template(SIZES[label], "embedded")
    size = len(text.encode())
    plan = template_formatter.prepare_embedded_format(text)
    results = reindent_replies(plan)
    composed = template_formatter.finish_embedded_format(plan, results)[0]
    fmt = seconds_per_call(template_formatter.format_template, text, size, rounds)
    prep = seconds_per_call(template_formatter.prepare_embedded_format, text, size, rounds)
    fmt_composed = seconds_per_call(template_formatter.format_template, composed, size, rounds)
    fin = seconds_per_call(lambda r: template_formatter.finish_embedded_format(plan, r), results, size, rounds)
    print(f"{label:>6} {size:9} {len(plan.requests):9} {fmt * 1e3:9.2f} {prep * 1e3:9.2f} {prep / fmt:6.2f}x "
          f"{fmt_composed * 1e3:9.2f} {fin * 1e3:9.2f} {fin / fmt_composed:6.2f}x")
    return prep / fmt, fin / fmt_composed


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
