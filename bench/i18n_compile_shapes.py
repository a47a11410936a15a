"""CatalogCompiler.compile on three shapes that grow one way only.

- chain: n locales in one fallback chain, en-x-p{i} -> en-x-p{i-1} -> ...
  -> en-x-p1 -> en, all active, with one message defined in en only;
- translated chain: the same chain, each locale with a catalog of its own
  that translates a second message;
- catalogs: n catalogs of one package in en, one message each;
- messages: one catalog of n one-line messages (m{i} = end {i});
- attributes: one message with n attributes.

Each shape is compiled on a new CatalogCompiler (the artifact loaded into a
CompiledCatalog included), the chains at n, 2n, 4n and 8n, the catalogs,
messages and attributes at 1,000 to 32,000 items in doublings, best of a few
rounds, each round timing every size of the shape; the script prints
the time of each size, its time per item and the growth of each doubling.
With --check it exits non-zero when a doubling of the chain takes more than
2.5x the time of the size before, when an item of the catalogs, messages or
attributes at 32,000 takes more than 1.3x the time of one at 1,000, or when
16,000 catalogs or a 4,000-locale chain take a second or more. After the
catalogs a line gives the heap a compiler keeps per catalog (glibc's count
of the bytes in use, each catalog's parse cached for the next compile) at
1,000 and 32,000 catalogs, beside the size of the last-level cache: at
32,000 the state outgrows it, and each pass over the catalogs reads it
from memory. That is a floor, and a line after it times it: releasing
that state, one pass that does the same work for each catalog, takes 2x
to 4x as long per catalog at 32,000 as at 1,000. The kept form of a
catalog (a parse tree shared by count, whose texts slice a shared source
buffer, in a cache under a text key) and the passes of a compile are
fixed, and the instructions per catalog do not grow; --check still holds
the catalogs to 1.3x, and its message then points at the floor.

Reference chains: 8,000 messages in chains of message references of depth
12, 25, 50 and 100 (c0_m0 = { c0_m1 } ... c0_m<d> = end, then the next
chain), beside 8,000 messages without references, in the same run; depth
100 expands exactly the 100 placeables a format may. Each reference is one
source-map entry, under the message that holds it, however many messages
reach it. But each message is resolved with every message it reaches,
listed in key order, so that a chain of depth d resolves (d+1)(d+2)/2
outputs: 56,056 at depth 12 and 412,080 at depth 100, against 8,000 without
references; --check holds the compile linear in these: a reached output at
depth 100 takes no more time than one at depth 12. The script prints the
times and their ratios to depth 12 and to the catalog without references.

Reference steps: a message of four string selects, two on each of two
variables, of 63 keys each whose variants reference a term of 101
placeables, beside 95 references to a message attribute ({ q.t }), whose
count walks 64 x 64 combinations of argument classes; and the same message
with { "p" } in place of each { q.t }. Timed in the same run: one message
compiled, 1,000 of them compiled, their link unit written with
compile_link_unit and imported by a compile. --check holds the one message
within 2x and the 1,000 (compile and import) within 3x of the literal
version.

Select chains: m = a string select on $a of 63 keys whose every keyed
variant references c0 twice ({ c0 }{ c0 }) and whose default is text, c<i>
the same select on c<i+1>, down to a depth of 24, 96 or 200 whose last
level references -d (101 placeables); and six variables: six selects of 63
keys, one on each of $v0 ... $v5, every variant referencing s, a message of
one 63-key select on each of the six. Each is timed in the same run with
references, as a control whose every select is on a variable of its own
(the same references, source maps and declarations, no variable selected
on twice) and with literals ({ "p" } in place of every reference): one
message, 1,000 messages (the chain shared), their link unit written and
imported. --check holds each within 3x of the control, and 1,000
messages over the chain of depth 200 within 3x of those over depth 24
(each message adds the same work at any depth); the literal version,
whose artifact lists no message reached, no source map for the references
and none of the declarations they pass on, is shown beside them, and a
line of each shape prints how many times the bytes of its artifact the
artifact with references holds.

    PYTHONPATH=build/dev/stage python3 bench/i18n_compile_shapes.py [--check] [--reference-steps] [--select-chains]
"""

import argparse
import ctypes
import glob
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

GROWTH_LIMIT = 2.5
PER_ITEM_LIMIT = 1.3
SECOND_LIMITS = {"chain": 4000, "catalogs": 16000}


def base_request(locales, catalogs, fallbacks=None):
    return json.dumps({
        "schema_version": 1,
        "active_locales": locales,
        "fallbacks": fallbacks or {},
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": catalogs,
    })


def catalog(path, source, locale="en"):
    return {"path": path, "package": "app", "layer": "base", "precedence": 0, "locale": locale, "source": source}


def chain(n):
    """n locales: en and en-x-p1 .. en-x-p{n-1}, each falling back to the one before."""
    locales = ["en"] + [f"en-x-p{i}" for i in range(1, n)]
    fallbacks = {locales[i]: [locales[i - 1]] for i in range(1, n)}
    return base_request(locales, [catalog("app/en/main.ftl", "hello = Hello\n")], fallbacks)


def translated_chain(n):
    """The chain, each locale translating one of en's two messages."""
    locales = ["en"] + [f"en-x-p{i}" for i in range(1, n)]
    fallbacks = {locales[i]: [locales[i - 1]] for i in range(1, n)}
    translations = [catalog(f"app/{locale}/main.ftl", f"bye = Bye {i}\n", locale) for i, locale in enumerate(locales)
                    if i > 0]
    return base_request(locales, [catalog("app/en/main.ftl", "hello = Hello\nbye = Bye\n"), *translations], fallbacks)


def catalogs(n):
    """n catalogs in en, one message each."""
    return base_request(["en"], [catalog(f"app/en/c{i}.ftl", f"m{i} = Message {i}\n") for i in range(n)])


def messages(n):
    """One catalog of n one-line messages."""
    return base_request(["en"], [catalog("app/en/main.ftl", "".join(f"m{i} = end {i}\n" for i in range(n)))])


def attributes(n):
    """One message with n attributes."""
    source = "m = Value\n" + "".join(f"    .a{i} = Attribute {i}\n" for i in range(n))
    return base_request(["en"], [catalog("app/en/main.ftl", source)])


# Shape -> (request of size n, sizes, the limit --check holds it to:
# "growth" per doubling, "per item" from the first size to the last, or
# none). The translated chain is shown, not checked: below about 8,000
# locales a doubling takes 2.5x to 3x as long, with no step of the compile
# leading the profile but malloc's own functions (each locale makes a bundle
# and plural rules of its own), and 2x from 16,000 on.
# The shapes timed per item come first: after the chains (thousands of
# locale bundles made and freed), a compile of 1,000 catalogs takes some 40%
# longer, and the ratio to 32,000 would flatter them.
ITEM_SIZES = (1000, 2000, 4000, 8000, 16000, 32000)
SHAPES = {"catalogs": (catalogs, ITEM_SIZES, "per item"), "messages": (messages, ITEM_SIZES, "per item"),
          "attributes": (attributes, ITEM_SIZES, "per item"), "chain": (chain, (500, 1000, 2000, 4000), "growth"),
          "translated chain": (translated_chain, (1000, 2000, 4000, 8000), None)}


CHAIN_MESSAGES = 8000
CHAIN_DEPTHS = (12, 25, 50, 100)
REACHED_GROWTH_LIMIT = 1.0


def reference_chains(depth, messages=CHAIN_MESSAGES):
    """Whole chains of `depth` references, each ending in text, until they
    hold at least `messages` messages."""
    lines = []
    chain_number = 0
    while len(lines) < messages:
        lines += [f"c{chain_number}_m{i} = {{ c{chain_number}_m{i + 1} }}\n" for i in range(depth)]
        lines.append(f"c{chain_number}_m{depth} = end\n")
        chain_number += 1
    return base_request(["en"], [catalog("app/en/main.ftl", "".join(lines))])


def without_references(messages=CHAIN_MESSAGES):
    return base_request(["en"], [catalog("app/en/main.ftl", "".join(f"m{i} = end {i}\n" for i in range(messages)))])


def chain_reached(depth, messages=CHAIN_MESSAGES):
    """The outputs the messages of `reference_chains(depth)` reach, each
    message itself included: (d+1)(d+2)/2 for each chain."""
    chains = -(-messages // (depth + 1))
    return chains * (depth + 1) * (depth + 2) // 2


def time_reference_chains(i18n, rounds, failures):
    compile_ = lambda r: i18n.CatalogCompiler().compile(r)  # noqa: E731
    flat = best_seconds(compile_, [without_references()], rounds)
    print(f"{'no references':16} n={CHAIN_MESSAGES:6}  {flat * 1e3:9.1f} ms")
    times = {}
    for depth in CHAIN_DEPTHS:
        times[depth] = best_seconds(compile_, [reference_chains(depth)], rounds)
        reached = chain_reached(depth)
        print(f"{'chains d=' + str(depth):16} n={CHAIN_MESSAGES:6}  {times[depth] * 1e3:9.1f} ms  "
              f"x{times[depth] / times[CHAIN_DEPTHS[0]]:5.2f} of d={CHAIN_DEPTHS[0]}  x{times[depth] / flat:5.2f} "
              f"of no references  {times[depth] / reached * 1e9:6.0f} ns/output reached ({reached})")
    first, last = CHAIN_DEPTHS[0], CHAIN_DEPTHS[-1]
    print(f"floor: a message is resolved with every message it reaches, and linking walks that list, so "
          f"d={last} handles x{chain_reached(last) / chain_reached(first):.2f} the outputs of d={first} and "
          f"x{chain_reached(last) / CHAIN_MESSAGES:.2f} those of no references")
    per_reached = (times[last] / chain_reached(last)) / (times[first] / chain_reached(first))
    if per_reached > REACHED_GROWTH_LIMIT:
        failures.append(f"reference chains: an output reached at depth {last} takes {per_reached:.2f}x "
                        f"the time of one at depth {first}")


REFERENCE_STEP_LIMITS = {"one message": 2.0, "1,000 messages": 3.0, "link unit import": 3.0}


def reference_steps(messages, literal):
    """`messages` messages of four selects over $a and $b beside 95 { q.t }
    (or { "p" } with `literal`), each select's 63 keys referencing -d."""
    def select(variable):
        keys = "".join(f"    [k{i}] {{ -d }}\n" for i in range(63))
        return f"{{ ${variable} ->\n{keys}   *[other] x\n}}"
    tail = ('{ "p" }' if literal else "{ q.t }") * 95
    body = select("a") + select("a") + select("b") + select("b") + tail
    source = "".join(f"# @param {{str}} $a - a\n# @param {{str}} $b - b\nm{i} = {body}\n" for i in range(messages))
    shared = "-d = " + '{ "a" }' * 101 + "\nq = q\n    .t = t\n"
    return base_request(["en"], [catalog("app/en/main.ftl", source + shared)])


def compilers(i18n):
    """A compile and a link-unit compile, each on a new CatalogCompiler."""
    return (lambda r: i18n.CatalogCompiler().compile(r)), (lambda r: i18n.CatalogCompiler().compile_link_unit(r))


def imported(unit):
    """A request that compiles nothing but the link unit `unit`."""
    return json.dumps({"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": [],
                       "link_units": [{"artifact_json": unit, "layer": "base", "precedence": 0}]})


def time_reference_steps(i18n, rounds, failures):
    compile_, unit_of = compilers(i18n)

    times = {}
    for literal in (False, True):
        one, many = reference_steps(1, literal), reference_steps(1000, literal)
        unit = unit_of(many)
        times[("one message", literal)] = best_seconds(compile_, [one], rounds)
        times[("1,000 messages", literal)] = best_seconds(compile_, [many], max(1, rounds // 2))
        times[("link unit import", literal)] = best_seconds(compile_, [imported(unit)], max(1, rounds // 2))
        times[("link unit written", literal)] = best_seconds(unit_of, [many], 1)
    for name in ("one message", "1,000 messages", "link unit written", "link unit import"):
        references, literals = times[(name, False)], times[(name, True)]
        print(f"{'references ' + name:32} {references * 1e3:9.1f} ms  literals {literals * 1e3:9.1f} ms  "
              f"x{references / literals:5.2f}")
        if name in REFERENCE_STEP_LIMITS and references > REFERENCE_STEP_LIMITS[name] * literals:
            failures.append(f"reference steps, {name}: {references / literals:.2f}x the literal version")


SELECT_CHAIN_DEPTHS = (24, 96, 200)
SELECT_CHAIN_LIMIT = 3.0


def string_select(variable, keyed, default="x"):
    keys = "".join(f"    [k{j}] {keyed}\n" for j in range(63))
    return f"{{ ${variable} ->\n{keys}   *[other] {default}\n}}"


def select_chain(messages, depth, version):
    """`messages` messages m<i> over one chain c0 ... c<depth - 1> of
    selects on $a (`version` "control": on $m<i> and $c<i>), each keyed
    variant referencing the next level twice ("literals": { "p" } twice)."""
    def level(name, target):
        variable = f"v{name}" if version == "control" else "a"
        keyed = '{ "p" }{ "p" }' if version == "literals" else f"{{ {target} }}{{ {target} }}"
        return f"# @param {{str}} ${variable} - a\n{name} = {string_select(variable, keyed)}\n"
    lines = [level(f"m{i}", "c0") for i in range(messages)]
    lines += [level(f"c{d}", f"c{d + 1}" if d + 1 < depth else "-d") for d in range(depth)]
    lines.append("-d = " + '{ "a" }' * 101 + "\n")
    return base_request(["en"], [catalog("app/en/main.ftl", "".join(lines))])


def six_variables(messages, version):
    """`messages` messages of one select on each of $v0 ... $v5 whose every
    variant references s, which selects on all six (`version` "control":
    on $w0 ... $w5; "literals": { "p" } in place of { s })."""
    declared = "".join(f"# @param {{str}} $v{k} - v\n" for k in range(6))
    reference = '{ "p" }' if version == "literals" else "{ s }"
    body = "".join(string_select(f"v{k}", reference, reference) for k in range(6))
    shared = "w" if version == "control" else "v"
    source = "".join(f"{declared}m{i} = {body}\n" for i in range(messages))
    source += "".join(f"# @param {{str}} ${shared}{k} - v\n" for k in range(6))
    source += "s = " + "".join(string_select(f"{shared}{k}", "y") for k in range(6)) + "\n"
    return base_request(["en"], [catalog("app/en/main.ftl", source)])


def time_against_literals(i18n, name, build, rounds, failures):
    """`build(messages, version)` timed with references, as the control and
    with literals; returns the times with references by case."""
    compile_, unit_of = compilers(i18n)

    times, artifact_bytes = {}, {}
    for version in ("references", "control", "literals"):
        one, many = build(1, version), build(1000, version)
        unit = unit_of(many)
        for case, request in (("one message", one), ("1,000 messages", many)):
            artifact_bytes[(case, version)] = len(compile_(request).artifact_json())
        times[("one message", version)] = best_seconds(compile_, [one], rounds)
        times[("1,000 messages", version)] = best_seconds(compile_, [many], max(1, rounds // 2))
        times[("link unit written", version)] = best_seconds(unit_of, [many], max(1, rounds // 2))
        times[("link unit import", version)] = best_seconds(compile_, [imported(unit)], max(1, rounds // 2))
    for case in ("one message", "1,000 messages", "link unit written", "link unit import"):
        references, control, literals = (times[(case, version)] for version in ("references", "control", "literals"))
        print(f"{name + ' ' + case:40} {references * 1e3:9.1f} ms  control {control * 1e3:9.1f} ms  "
              f"x{references / control:5.2f}  literals {literals * 1e3:9.1f} ms  x{references / literals:6.2f}")
        if references > SELECT_CHAIN_LIMIT * control:
            failures.append(f"{name}, {case}: {references / control:.2f}x the control")
    # What a compile writes: each message resolved with every message it
    # reaches, each with its source map and the declarations it passes on.
    print(f"{name + ' floor':40} the artifact with references holds " + " and ".join(
        f"x{artifact_bytes[(case, 'references')] / artifact_bytes[(case, 'literals')]:.1f} ({case})"
        for case in ("one message", "1,000 messages")) + " the bytes of the literal version's")
    return {case: seconds for (case, version), seconds in times.items() if version == "references"}


def time_select_chains(i18n, rounds, failures):
    many = {}
    for depth in SELECT_CHAIN_DEPTHS:
        many[depth] = time_against_literals(
            i18n, f"select chain d={depth}",
            lambda messages, version, depth=depth: select_chain(messages, depth, version), rounds,
            failures)["1,000 messages"]
    first, last = SELECT_CHAIN_DEPTHS[0], SELECT_CHAIN_DEPTHS[-1]
    print(f"select chain 1,000 messages: d={last} x{many[last] / many[first]:5.2f} of d={first}")
    if many[last] > SELECT_CHAIN_LIMIT * many[first]:
        failures.append(f"select chain, 1,000 messages: d={last} takes {many[last] / many[first]:.2f}x d={first}")
    time_against_literals(i18n, "six variables", six_variables, rounds, failures)


def heap_in_use():
    """The bytes the C heap holds in use (glibc's mallinfo2), or None."""
    class MallInfo2(ctypes.Structure):
        _fields_ = [(field, ctypes.c_size_t) for field in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")]
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    mallinfo2.restype = MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def last_level_cache():
    """The size of the largest cache of the first processor, as sysfs gives it ("32768K"), or None."""
    sizes = []
    for path in glob.glob("/sys/devices/system/cpu/cpu0/cache/index*/size"):
        with open(path) as file:
            text = file.read().strip()
        units = {"K": 1 << 10, "M": 1 << 20}
        sizes.append(int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text))
    return max(sizes, default=None)


def release_seconds(i18n, request, rounds):
    """The shortest time, of `rounds`, to release a compiler that has
    compiled `request`: one pass over the state it keeps per catalog."""
    best = float("inf")
    for _ in range(rounds):
        compiler = i18n.CatalogCompiler()
        compiler.compile(request)
        start = time.perf_counter()
        del compiler
        best = min(best, time.perf_counter() - start)
    return best


def print_kept_state(i18n, small_request, small, large_request, large):
    """What a compiler keeps per catalog once it has compiled the catalogs
    shape (each catalog's parse, cached for the next compile), against the
    last-level cache: where the state of the large size outgrows the cache,
    each pass over the catalogs reads it from memory."""
    per_catalog = {}
    for request, n in ((small_request, small), (large_request, large)):
        compiler = i18n.CatalogCompiler()
        before = heap_in_use()
        compiler.compile(request)
        after = heap_in_use()
        if before is None or after is None:
            return
        per_catalog[n] = (after - before) / n
        del compiler
    cache = last_level_cache()
    cache_text = f", the last-level cache {cache / 2**20:.0f} MB" if cache else ""
    print(f"{'catalogs':16} a compiler keeps {per_catalog[large]:.0f} bytes per catalog: "
          f"{per_catalog[small] * small / 2**20:.1f} MB at {small}, {per_catalog[large] * large / 2**20:.0f} MB at "
          f"{large}{cache_text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--reference-steps", action="store_true", help="time only the reference steps")
    parser.add_argument("--select-chains", action="store_true", help="time only the select chains and six variables")
    args = parser.parse_args()
    try:
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); set PYTHONPATH=build/dev/stage")

    failures = []
    if args.select_chains:
        time_select_chains(i18n, args.rounds, failures)
        if args.check and failures:
            raise SystemExit("\n".join(failures))
        return
    if args.reference_steps:
        time_reference_steps(i18n, args.rounds, failures)
        if args.check and failures:
            raise SystemExit("\n".join(failures))
        return
    for name, (build, sizes, limit) in SHAPES.items():
        # Every round times each size (best of two compiles in a row, the
        # first after another size), so that a slow spell of the machine
        # weighs on all sizes alike.
        requests = {n: build(n) for n in sizes}
        best = dict.fromkeys(sizes, float("inf"))
        for _ in range(args.rounds):
            for n in sizes:
                best[n] = min(best[n], best_seconds(lambda r: i18n.CatalogCompiler().compile(r), [requests[n]], 2))
        for previous, n in zip((None, *sizes), sizes):
            seconds = best[n]
            growth = "" if previous is None else f"  x{seconds / best[previous]:5.2f} for 2x"
            print(f"{name:16} n={n:6}  {seconds * 1e3:9.1f} ms  {seconds / n * 1e6:7.2f} us/item{growth}")
            if limit == "growth" and previous is not None and seconds > GROWTH_LIMIT * best[previous]:
                failures.append(f"{name}: {n} takes {seconds / best[previous]:.2f}x the time of {previous}")
            if SECOND_LIMITS.get(name) == n and seconds >= 1.0:
                failures.append(f"{name}: {n} takes {seconds:.2f} s")
        first, last = sizes[0], sizes[-1]
        per_item = (best[last] / last) / (best[first] / first)
        if limit == "per item":
            print(f"{name:16} an item at {last}: x{per_item:5.2f} the time of one at {first}")
        if name == "catalogs":
            print_kept_state(i18n, requests[first], first, requests[last], last)
            release = {n: release_seconds(i18n, requests[n], 2 * args.rounds) for n in (first, last)}
            floor = (release[last] / last) / (release[first] / first)
            print(f"floor: releasing the state a compiler keeps takes {release[first] / first * 1e6:.2f} us per "
                  f"catalog at {first} and {release[last] / last * 1e6:.2f} at {last}, x{floor:.2f}")
        if limit == "per item" and per_item > PER_ITEM_LIMIT:
            failures.append(f"{name}: an item at {last} takes {per_item:.2f}x the time of one at {first}" +
                            (" (see the floor of the state kept per catalog)" if name == "catalogs" else ""))
    time_reference_chains(i18n, args.rounds, failures)
    time_reference_steps(i18n, args.rounds, failures)
    time_select_chains(i18n, args.rounds, failures)
    if args.check and failures:
        raise SystemExit("\n".join(failures))


if __name__ == "__main__":
    main()
