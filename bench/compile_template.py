"""Throughput of compile_template, alone and after parse_template, against Jinja2's compiler.

Uses the generated 10 KB, 100 KB and 1 MB template pairs of parse_template.py
(a Tolvo template and its Jinja twin of the same shape). For each size it
times, best of several runs:
  - compile: compile_template(tree) on the already parsed tree;
  - parse+compile: parse_template(text) then compile_template of the result;
  - jinja: Environment().compile(jinja_text, raw=True), Jinja's parse and its
    generation of Python source, without the bytecode step;
then prints MB/s of each (over each template's own size) and the ratios of
compile, and of parse plus compile, to Jinja2.

    PYTHONPATH=build/dev/stage python3 bench/compile_template.py [--check]

Jinja2 is the benchmark's peer only (requirements-test.txt). With --check the
script exits non-zero when compile_template is below 20x Jinja2 at 100 KB.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from parse_template import SIZES, generate, jinja2, seconds_per_call, template_parser  # noqa: E402

GOAL_SIZE, GOAL_RATIO = "100KB", 20.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="timed runs per measure, the best counts (5)")
    parser.add_argument("--seed", default="tolvo", help="seed of the generated templates")
    parser.add_argument("--sizes", nargs="+", choices=list(SIZES), default=list(SIZES), help="sizes to run")
    parser.add_argument("--check", action="store_true",
                        help=f"exit non-zero when compile_template is below {GOAL_RATIO:g}x Jinja2 at {GOAL_SIZE}")
    args = parser.parse_args()

    parse, compile_template = template_parser.parse_template, template_parser.compile_template
    env = jinja2.Environment()

    def jinja_compile(text):
        return env.compile(text, raw=True)

    def parse_and_compile(text):
        return compile_template(parse(text))

    print(f"jinja2 {jinja2.__version__}, Python {sys.version.split()[0]}, best of {args.rounds} runs; "
          "MB/s over each template's own size")
    print(f"{'size':>6} {'tolvo B':>9} {'jinja B':>9} {'module B':>9} {'compile':>8} {'parse+compile':>13} "
          f"{'jinja':>8} {'compile/jinja':>13} {'(parse+compile)/jinja':>21}")
    ratios = {}
    for label in args.sizes:
        tolvo_text, jinja_text = generate(SIZES[label], args.seed)
        tree = parse(tolvo_text)
        module = compile_template(tree)
        compile(module, f"<{label}>", "exec")
        jinja_compile(jinja_text)
        tolvo_bytes, jinja_bytes = len(tolvo_text.encode()), len(jinja_text.encode())

        compiled = seconds_per_call(compile_template, tree, tolvo_bytes, args.rounds)
        both = seconds_per_call(parse_and_compile, tolvo_text, tolvo_bytes, args.rounds)
        peer = seconds_per_call(jinja_compile, jinja_text, jinja_bytes, args.rounds)
        mb = {"compile": tolvo_bytes / compiled / 1e6, "both": tolvo_bytes / both / 1e6,
              "jinja": jinja_bytes / peer / 1e6}
        ratios[label] = mb["compile"] / mb["jinja"]
        print(f"{label:>6} {tolvo_bytes:9} {jinja_bytes:9} {len(module.encode()):9} {mb['compile']:8.1f} "
              f"{mb['both']:13.1f} {mb['jinja']:8.2f} {ratios[label]:12.1f}x {mb['both'] / mb['jinja']:20.1f}x")

    if args.check and GOAL_SIZE in ratios and ratios[GOAL_SIZE] < GOAL_RATIO:
        raise SystemExit(f"compile_template is {ratios[GOAL_SIZE]:.1f}x Jinja2 at {GOAL_SIZE}, below {GOAL_RATIO:g}x")


if __name__ == "__main__":
    main()
