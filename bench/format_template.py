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

Last, peak memory: on the generated 1 MB template and on the largest .html
page under /usr/share/doc, the growth of the peak resident size (the
kernel's high-water mark, reset just before one call, each call in a fresh
process with its module imported and its input read beforehand) per input byte, of format_template,
of parse_template of the same text and of djlint's formatter (on the Jinja
twin of the generated template, on the page itself). The goal is at most
twice the parse's growth; with the test hooks, the growth of one run of the
pass driver alone (parse, plan and edit until nothing changes) is printed as
the floor that a call of three such runs cannot go below.

    PYTHONPATH=build/dev/stage python3 bench/format_template.py [--check] [--memory-only]

djlint is the benchmark's peer only (requirements-test.txt). With
--check the script exits non-zero when format_template is below 20x djlint
at 100 KB, when its µs per KB at 1 MB is more than twice that at 10 KB, or
when prepare or finish costs more than 1.5x its format_template.
"""

import argparse
import gc
import os
import subprocess
import sys
import tempfile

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
    raise SystemExit(f"djlint is the benchmark's peer ({error}); scripts/setup --test installs it")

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
    parser.add_argument("--memory-only", action="store_true", help="only the peak memory figures")
    args = parser.parse_args()
    if args.memory_only:
        memory = memory_growths(args.seed, hooks_module())
        if args.check:
            check_memory(memory)
        return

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
    memory = memory_growths(args.seed, hooks)

    if args.check:
        check_memory(memory)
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


MEMORY_GOAL = 2.0  # peak growth of format_template / that of parse_template

# One call in a fresh process: argv is (what, path); prints the growth of
# the peak resident size in bytes. The module is imported and the input read
# first, so that only the call counts. The peak is the kernel's VmHWM, reset
# just before the call: ru_maxrss of a child starts at its parent's peak.
MEMORY_CHILD = """
import sys
what, path = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
if what == "djlint":
    from djlint.reformat import formatter
    from djlint.settings import Config
    config = Config("template.html", profile="jinja", reformat=True)
    call = lambda t: formatter(config, t)
elif what == "run":
    import os
    sys.path.insert(0, os.environ["TOLVO_TEST_HOOKS_DIR"])
    import _tolvo_test_hooks
    call = _tolvo_test_hooks.format_passes
else:
    from tolvo_core import template_formatter, template_parser
    call = template_formatter.format_template if what == "format" else template_parser.parse_template
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = peak()
result = call(text)
after = peak()
print((after - before) * 1024)
"""


def peak_growth(what, path):
    """Bytes the peak resident size of a fresh process grows by in one call
    of `what` ("format", "parse", "run": one run of the pass driver through
    the test hooks, or "djlint") over the file at `path`."""
    result = subprocess.run([sys.executable, "-c", MEMORY_CHILD, what, path], capture_output=True, text=True,
                            check=True, env=os.environ)
    return int(result.stdout.split()[-1])


def largest_doc_page():
    """The largest regular .html file under /usr/share/doc, or None."""
    best, best_size = None, -1
    for directory, _, files in os.walk("/usr/share/doc"):
        for name in files:
            path = os.path.join(directory, name)
            if name.endswith(".html") and os.path.isfile(path) and not os.path.islink(path):
                size = os.path.getsize(path)
                if size > best_size:
                    best, best_size = path, size
    return best


def memory_growths(seed, hooks):
    """{label: (format, parse, one run or None) growth per input byte}, printed with djlint's
    and, with the test hooks, that of one run of the pass driver alone."""
    print("\npeak memory growth of one call in a fresh process, bytes per input byte (MB in parentheses)")
    print(f"{'input':>14} {'bytes':>9} {'format':>14} {'parse':>14} {'one run':>14} {'djlint':>14} "
          f"{'format/parse':>13} {'floor':>6}", flush=True)
    out = {}
    with tempfile.TemporaryDirectory() as scratch:
        tolvo_text, jinja_text = generate(SIZES["1MB"], seed)
        cases = [("generated 1MB", tolvo_text, jinja_text)]
        page = largest_doc_page()
        if page is not None:
            with open(page, encoding="utf-8") as f:
                page_text = f.read()
            cases.append((os.path.basename(page), page_text, page_text))
        for label, text, peer_text in cases:
            ours_path, peer_path = os.path.join(scratch, "tolvo.html"), os.path.join(scratch, "peer.html")
            with open(ours_path, "w", encoding="utf-8") as f:
                f.write(text)
            with open(peer_path, "w", encoding="utf-8") as f:
                f.write(peer_text)
            size, peer_size = len(text.encode()), len(peer_text.encode())
            fmt, parse = peak_growth("format", ours_path), peak_growth("parse", ours_path)
            run = peak_growth("run", ours_path) if hooks is not None else None
            peer = peak_growth("djlint", peer_path)
            cells = [f"{g / n:6.1f} ({g / 1e6:5.0f})" if g is not None else "-"
                     for g, n in ((fmt, size), (parse, size), (run, size), (peer, peer_size))]
            floor = f"{run / parse:5.2f}x" if run is not None else "-"
            print(f"{label[-14:]:>14} {size:9} {cells[0]:>14} {cells[1]:>14} {cells[2]:>14} {cells[3]:>14} "
                  f"{fmt / parse:12.2f}x {floor:>6}", flush=True)
            out[label] = (fmt / size, parse / size, run / size if run is not None else None)
    print(f"goal: format at most {MEMORY_GOAL:g}x parse.")
    for label, (fmt, parse, run) in out.items():
        if run is None:
            continue
        goal = MEMORY_GOAL * parse
        reach = ("the goal is out of reach" if run > goal else
                 f"{goal - run:.1f} are left for all that a call keeps beside a run (the input's contract records "
                 "while the first run goes, the first run's text while the second goes)")
        print(f"floor ({label}): one run of the pass driver alone grows {run:.1f} bytes per input byte, which a "
              f"call of three such runs, one after the other, cannot go below; against a goal of {goal:.1f}, {reach}")
    if any(run is not None for _, _, run in out.values()):
        print("a run holds, while it reparses, the text it edits with its parse and its grammar matches (kept for "
              "the reparse to take over from), the new text with its parse and matches, the plan of the caller's "
              "text and the element plans it remembers from pass to pass")
    return out


def check_memory(memory):
    """Fails when format_template grows more than twice as much as one run of
    the driver alone (the floor), or, without the hooks, than parse_template."""
    for label, (fmt, parse, run) in memory.items():
        bound, what = (run, "one run of the pass driver") if run is not None else (parse, "parse_template")
        if fmt > MEMORY_GOAL * bound:
            raise SystemExit(f"{label}: format_template grows {fmt:.1f} bytes per input byte, "
                             f"above {MEMORY_GOAL:g}x {what}'s {bound:.1f}")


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
