"""format_template on long lines of elements: time per element and output size.

The runs of expression elements are made with n elements for n = 200, 400,
800 and 1,600:
  - "x+1 run": '{{x+1}}' * n, n elements written one after another;
  - "<p> run": '<p>' + ' '.join('{{ item%d.name|upper }}' % i for i in
    range(n)) + '</p>', a paragraph of filters as a page writes them, also
    at n = 3,200 and 6,400.
The chains of inline tags with expression values, for n = 100, 200, ...,
3,200:
  - "span chain": '<p>' + ''.join('<span c-title="a%d + b%d">t</span>' %
    (i, i) for i in range(n)) + '</p>', tags that fit their line;
  - "broken chain": the same with values too long for a line, so that
    every tag breaks over lines.
For each it prints the best time of several format_template calls per
element and the output's bytes per input byte. A formatter that measures
each element from the room left on its line, or hangs it from where the one
before it ended, breaks every element of a long line, each deeper than the
one before: its output grows as n squared and its time faster still.

The nests of n levels of block elements after text on their line, for
n = 60, 120, 240 and 480, each timed beside the same nest without the text
(alternating, best of the rounds of each):
  - "x <ul><li> nest": 'x <ul><li>' * n + '</li></ul>' * n, beside
    '<ul><li>' * n + '</li></ul>' * n;
  - "x <section><div> nest": the same with <section> and <div>;
  - "x <ul>\\n<li> nest": 'x <ul>\\n<li>' * n + ..., a line break before each
    <li>;
  - "nest in <ul><li>": the first nest inside an outer '<ul><li>';
  - "{{ a # t }} <ul><li> nest": '{{ a  # t\\n}} <ul><li>' * n + ..., each
    list after an expression written over two lines (its comment ends a
    line), beside '<ul><li>' * n + ...;
  - "{{ f(a, b) }} <ul><li> nest": the same after '{{ f(a,\\n b) }}', a call
    the formatter writes over lines;
  - "{{ a }} <ul><li> nest": the same after '{{ a\\n}}', a name the formatter
    writes over lines without asking the Python expression provider;
  - "{{ [1, 2] }} <ul><li> nest": the same after '{{ [\\n1,\\n2] }}', a list
    over three lines;
  - each of these four again with "\\r\\n" line breaks ("... CR LF nest"),
    beside the same plain nest: a "\\r\\n" costs what a "\\n" does.
The last one is the floor of the expression nests: what a level costs with
an element written over lines, short of formatting its expression. What the
"{{ a # t }}" nest takes beyond it is its comment's: the provider formats
each level's expression (down to level 45, where the width left reaches 0,
each level has a width of its own and the comment keeps an answer from
serving other widths, so no answer serves two levels, and each pass of each
of the formatter's three runs, the result, its reproduction and the check
of the output, asks again), which is most of it at 60 levels; and the
checks that read a text holding "#" whole (whether it reads back as one
element, whether it is suppressed) take time in proportion to each level's
indentation, which is most of it at 480. The script prints that share per n
after the nests: the milliseconds beyond the floor and the ratio the nest
would have without them.
The body of an element after text hangs from its line's indentation; a
formatter that reads that indentation from the text as it stands, rather
than as the pass lays the line out (a line that begins inside an expression
written over lines included), settles one level per pass, n passes in all. Both nests' outputs grow as n squared (their indentation), so only
their ratio tells.

    PYTHONPATH=build/dev/stage python3 bench/format_template_shapes.py [--check]

With --check the script exits non-zero when a shape's time per element at
its largest n is more than twice that at its smallest (1.3 times for the
"<p> run", whose every element is the same work at any n), when doubling n from
a time of 5 ms or more takes more than 2.5 times as long (shorter times are
mostly the timer's and the host's noise), when an output has 3 bytes or more
per input byte, when a nest after text takes more than 3 times the time of
the nest without it at any n (4.5 times for the "{{ a # t }}" nests, whose
comment costs each level a provider call of its own at 60 levels: the floor
shares above), or when a template is refused.
"""

import gc
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds, report_failures, shape_arguments  # noqa: E402

try:
    from tolvo_core import template_formatter
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")

RUN_COUNTS = (200, 400, 800, 1600)
PARAGRAPH_COUNTS = RUN_COUNTS + (3200, 6400)
CHAIN_COUNTS = (100, 200, 400, 800, 1600, 3200)
MAX_TIME_GROWTH = 2.0
# The shapes held to a growth of their own: each element of a paragraph is
# formatted alike, so its time grows with n only by what the larger texts
# cost the memory caches.
TIME_GROWTH_LIMITS = {"<p> run": 1.3}
MAX_DOUBLING = 2.5
MIN_DOUBLED_SECONDS = 0.005
MAX_BYTES_PER_BYTE = 3.0
NEST_COUNTS = (60, 120, 240, 480)
MAX_NEST_RATIO = 3.0


def plus_run(n):
    return "{{x+1}}" * n


def paragraph_run(n):
    return "<p>" + " ".join("{{ item%d.name|upper }}" % i for i in range(n)) + "</p>"


def span_chain(n):
    return "<p>" + "".join('<span c-title="a%d + b%d">t</span>' % (i, i) for i in range(n)) + "</p>"


def broken_chain(n):
    operands = ("first", "second", "third", "fourth", "fifth")
    return "<p>" + "".join('<span c-title="%s">t</span>' % " + ".join("%s_operand_%d" % (word, i) for word in operands)
                           for i in range(n)) + "</p>"


def nest(opening, closing, before="", after="", newline="\n"):
    """The nest of n levels `opening` ... `closing` inside `before` ... `after`,
    its line breaks written as `newline`."""
    return lambda n: (before + opening * n + closing * n + after).replace("\n", newline)


# Each shape with the numbers of elements it is timed at, each twice the last.
SHAPES = {
    "x+1 run": (plus_run, RUN_COUNTS),
    "<p> run": (paragraph_run, PARAGRAPH_COUNTS),
    "span chain": (span_chain, CHAIN_COUNTS),
    "broken chain": (broken_chain, CHAIN_COUNTS),
}

# Each nest after text with the same nest without the text.
NESTS = {
    "x <ul><li> nest": (nest("x <ul><li>", "</li></ul>"), nest("<ul><li>", "</li></ul>")),
    "x <section><div> nest": (nest("x <section><div>", "</div></section>"), nest("<section><div>", "</div></section>")),
    "x <ul>\\n<li> nest": (nest("x <ul>\n<li>", "</li></ul>"), nest("<ul>\n<li>", "</li></ul>")),
    "nest in <ul><li>": (nest("x <ul><li>", "</li></ul>", "<ul><li>", "</li></ul>"),
                         nest("<ul><li>", "</li></ul>", "<ul><li>", "</li></ul>")),
}
# The nests after an expression element written over lines, by the element
# that opens each level: with "\n" line breaks, then with "\r\n" ones.
EXPRESSION_NESTS = {
    "{{ a # t }}": "{{ a  # t\n}}",
    "{{ f(a, b) }}": "{{ f(a,\n b) }}",
    "{{ a }}": "{{ a\n}}",
    "{{ [1, 2] }}": "{{ [\n1,\n2] }}",
}
for _newline, _suffix in (("\n", ""), ("\r\n", " CR LF")):
    for _name, _element in EXPRESSION_NESTS.items():
        NESTS[f"{_name} <ul><li>{_suffix} nest"] = (nest(_element + " <ul><li>", "</li></ul>", newline=_newline),
                                                    nest("<ul><li>", "</li></ul>"))
# The nests whose share beyond their floor is printed, each with the nest
# that is its floor.
FLOORS = {"{{ a # t }} <ul><li> nest": "{{ a }} <ul><li> nest",
          "{{ a # t }} <ul><li> CR LF nest": "{{ a }} <ul><li> CR LF nest"}
# The nests held to a ratio of their own: a level's comment keeps its answer
# from serving other widths, so down to the level where no width is left each
# level asks the provider (see the floor shares).
NEST_RATIO_LIMITS = {shape: 4.5 for shape in FLOORS}


def paired_best_seconds(texts, rounds):
    """The best time of format_template over each of `texts`, the texts timed
    in turn in every round, so that a loaded host weighs on each alike."""
    best = [float("inf")] * len(texts)
    for _ in range(rounds):
        for i, text in enumerate(texts):
            best[i] = min(best[i], best_seconds(template_formatter.format_template, [text], 1))
    return best


def time_nests(shape, rounds, failures):
    """Times the nest `shape` beside the same nest without its text; gives
    the (nest, plain nest) seconds by n."""
    after_text, plain = NESTS[shape]
    timed = {}
    for n in NEST_COUNTS:
        texts = [after_text(n), plain(n)]
        try:
            sizes = [len(template_formatter.format_template(text).encode()) for text in texts]
        except template_formatter.TemplateFormatError as error:
            print(f"{shape:<28} {n:6} refused ({error.code})")
            failures.append(f"{shape}: {n} levels refused: {error}")
            return timed
        gc.collect()
        seconds = paired_best_seconds(texts, rounds)
        timed[n] = seconds
        ratio = seconds[0] / seconds[1]
        print(f"{shape:<28} {n:6} {sizes[0]:10} {sizes[1]:10} {seconds[0] * 1e3:9.2f} {seconds[1] * 1e3:9.2f} "
              f"{ratio:7.2f}")
        limit = NEST_RATIO_LIMITS.get(shape, MAX_NEST_RATIO)
        if ratio > limit:
            failures.append(f"{shape}: {n} levels take {ratio:.1f}x the time of the nest without text "
                            f"(at most {limit}x)")
    return timed


def print_floor_shares(times):
    """For each nest of FLOORS timed with its floor: per n, the milliseconds
    beyond the floor (what the levels' comments cost) and the ratio to the
    plain nest without them."""
    pairs = [(shape, floor) for shape, floor in FLOORS.items() if shape in times and floor in times]
    if not pairs:
        return
    print(f"\n{'beyond the floor':<28} {'n':>6} {'ms':>9} {'floor ms':>9} {'beyond':>9} {'ratio':>7} "
          f"{'without':>7}")
    for shape, floor in pairs:
        for n in NEST_COUNTS:
            if n not in times[shape] or n not in times[floor]:
                continue
            (nest_seconds, plain_seconds), floor_seconds = times[shape][n], times[floor][n][0]
            beyond = max(0.0, nest_seconds - floor_seconds)
            print(f"{shape:<28} {n:6} {nest_seconds * 1e3:9.2f} {floor_seconds * 1e3:9.2f} {beyond * 1e3:9.2f} "
                  f"{nest_seconds / plain_seconds:7.2f} {(nest_seconds - beyond) / plain_seconds:7.2f}")


def main():
    args = shape_arguments(__doc__, {**SHAPES, **NESTS}, 5, "calls")

    failures = []
    nests = [shape for shape in args.shapes if shape in NESTS]
    if nests:
        print(f"{'nest':<28} {'n':>6} {'out bytes':>10} {'no text':>10} {'ms':>9} {'no text':>9} {'ratio':>7}")
        times = {shape: time_nests(shape, args.rounds, failures) for shape in nests}
        print_floor_shares(times)
    runs = [shape for shape in args.shapes if shape in SHAPES]
    if runs:
        print(f"\n{'shape':<12} {'n':>6} {'in bytes':>9} {'out bytes':>10} {'out/in':>7} {'ms':>9} {'us/element':>11}")
    for shape in runs:
        make, counts = SHAPES[shape]
        per_element = {}
        for n in counts:
            text = make(n)
            try:
                output = template_formatter.format_template(text)
            except template_formatter.TemplateFormatError as error:
                print(f"{shape:<12} {n:6} {len(text.encode()):9} refused ({error.code})")
                failures.append(f"{shape}: {n} elements refused: {error}")
                break
            size_in, size_out = len(text.encode()), len(output.encode())
            gc.collect()
            seconds = best_seconds(template_formatter.format_template, [text], args.rounds)
            per_element[n] = seconds / n
            ratio = size_out / size_in
            print(f"{shape:<12} {n:6} {size_in:9} {size_out:10} {ratio:7.2f} {seconds * 1e3:9.2f} "
                  f"{per_element[n] * 1e6:11.2f}")
            if ratio >= MAX_BYTES_PER_BYTE:
                failures.append(f"{shape}: {ratio:.1f} output bytes per input byte at {n} elements")
        if len(per_element) < len(counts):
            continue
        growth = per_element[counts[-1]] / per_element[counts[0]]
        doublings = [per_element[b] * b / (per_element[a] * a) for a, b in zip(counts, counts[1:])]
        print(f"{shape:<12} time per element at {counts[-1]} / at {counts[0]}: {growth:.2f}x; "
              f"largest doubling {max(doublings):.2f}x")
        growth_limit = TIME_GROWTH_LIMITS.get(shape, MAX_TIME_GROWTH)
        if growth > growth_limit:
            failures.append(f"{shape}: time per element grows {growth:.2f}x from {counts[0]} to {counts[-1]} elements "
                            f"(at most {growth_limit}x)")
        for a, b, doubling in zip(counts, counts[1:], doublings):
            if doubling > MAX_DOUBLING and per_element[a] * a >= MIN_DOUBLED_SECONDS:
                failures.append(f"{shape}: {b} elements take {doubling:.1f}x the time of {a}")

    report_failures(failures, args.check)


if __name__ == "__main__":
    main()
