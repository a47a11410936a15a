"""Calls of every entry point, run by test_thread_exit.py in a child process:
`python3 thread_exit_calls.py NAME` makes the call NAME on the main thread,
then on a second thread, then again from a thread-exit hook of that thread (a
pthread key destructor, which the C library runs after the thread's C++
thread-local objects were destroyed), and checks that the hook's call gives
the main thread's result. Prints "ok" and exits 0 when it does.

`python3 thread_exit_calls.py --first-in-hooks THREADS NAME...` makes the
calls NAME (of first_in_hooks_calls) on the main thread, then from the exit hooks
of threads that call nothing before, so that each such thread's first call
comes from its hook; after a warm-up it prints how many bytes the resident
memory grew per thread over THREADS more.

`python3 thread_exit_calls.py --first-chunk-fails LIBRARY`, with LIBRARY (the
test hooks' failing_allocations library) preloaded: a new thread makes its
first syntax-tree chunk fail, so that its first parse_template raises
MemoryError, then parses again; prints "ok" and exits 0 when the second parse
gives the main thread's result and the thread has ended, its kept values'
drain included, within a minute."""

import ctypes
import importlib
import json
import os
import sys
import threading
import time

from tolvo_core import html_transform, i18n, safe_eval, template_formatter, template_parser

tf = template_formatter
tp = template_parser

CATALOG_REQUEST = json.dumps({
    "schema_version": 1, "active_locales": ["en", "de"],
    "packages": [{"name": "app", "source_locale": "en", "exports": []}],
    "catalogs": [
        {"path": f"app/{locale}/main.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
         "source": source}
        for locale, source in [("en", "# @param {str} $name - who\nhello = Hello { $name }!\n"),
                               ("de", "hello = Hallo { $name }!\n")]],
})


def hooks_catalog():
    """The fixed CompiledCatalog of the test hooks (it has format profiles)."""
    sys.path.insert(0, os.environ["TOLVO_TEST_HOOKS_DIR"])
    try:
        return importlib.import_module("_tolvo_test_hooks").compiled_catalog(i18n.CompiledCatalog)
    finally:
        sys.path.pop(0)


def embedded_round(source):
    plan = tf.prepare_embedded_format(source)
    replies = [("formatted", plan.id, request[0], request[4].strip() + "\n", "p", None) for request in plan.requests]
    return plan.formatted_source, tf.finish_embedded_format(plan, replies)


# name -> a call that returns a value comparable with ==. The templates of
# format_template are those whose expressions are parsed again after their
# first layout (a comment, a tuple, a list).
CALLS = {
    "format_template comment": lambda: tf.format_template("{{ a  # t\n}}"),
    "format_template comment at its line's end": lambda: tf.format_template("{{ a # t\n}}"),
    "format_template tuple": lambda: tf.format_template("{{ (a, b)  }}"),
    "format_template list": lambda: tf.format_template("{{ [a,b] }}"),
    "format_template bare tuple": lambda: tf.format_template("{{ a,b }}"),
    "format_template page": lambda: tf.format_template(
        '<ul c-for="item in items">\n<li class="x" c-if="item.ok">{{ item.name|upper  # shown\n}}</li>\n'
        "<c-else>{{ f(a,  b)[0] }}</c-else></ul>\n" * 20),
    "prepare_embedded_format and finish_embedded_format":
        lambda: embedded_round("<div><script>a(  1 )</script><style>b{ }</style>{{ x,y }}</div>"),
    "parse_template": lambda: repr(tp.parse_template('<p c-if="a # t\n">{{ (a, b)  # c\n}}</p><c-else/>')),
    "compile_template": lambda: tp.compile_template(tp.parse_template("<p c-for='x in xs'>{{ x + 1 }}</p>")),
    "analyze_browser_source": lambda: tp.analyze_browser_source("let x = 1; x + y(z)", "statement"),
    "analyze_component_source": lambda: tp.analyze_component_source("const a = b; function f() { return c; }"),
    "analyze_component_scope_writes": lambda: tp.analyze_component_scope_writes("a = 1; b.c = 2; let d; d = 3"),
    "CatalogCompiler.compile": lambda: i18n.CatalogCompiler().compile(CATALOG_REQUEST).format(
        "de", "hello", '{"name":{"type":"str","value":"Ann"}}'),
    "CompiledCatalog.format": lambda: hooks_catalog().format(
        "en-US", "greeting", '{"count":{"type":"int","value":"3"},"name":{"type":"str","value":"Ann"}}'),
    "CompiledCatalog.resolve_rich_json": lambda: hooks_catalog().resolve_rich_json("en-US", "read", "{}", '["link"]'),
    "CompiledCatalog.format_number": lambda: [hooks_catalog().format_number(locale, "default", "-1234.5")
                                             for locale in ("en", "de", "en-u-nu-thai")],
    "CompiledCatalog.parse_number_json": lambda: hooks_catalog().parse_number_json("de", "default", "1.234,5"),
    "safe_eval": lambda: safe_eval.safe_eval("[x for x in f(a, *b) if x] + (y := 2)"),
    "transform_html": lambda: html_transform.transform_html('<div data-id="1"><p>Hi</p></div>', ["r"], ["a"]),
    "mark_html": lambda: html_transform.mark_html('<div><template c-render-id="c2"></template></div>', ["d"],
                                                  "c-render-id"),
}


# A catalog whose message selects a plural and formats numbers.
NUMBERS_REQUEST = json.dumps({
    "schema_version": 1, "active_locales": ["en", "de"], "formats": {"number": {"plain": {}}},
    "packages": [{"name": "app", "source_locale": "en", "exports": []}],
    "catalogs": [
        {"path": f"app/{locale}/main.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
         "source": source}
        for locale, source in [
            ("en", "# @param {int} $count - how many\n"
                   "items = { $count ->\n    [one] one item\n   *[other] { NUMBER($count, profile: \"plain\") } items\n}\n"),
            ("de", "items = { $count ->\n    [one] ein Ding\n   *[other] { NUMBER($count, profile: \"plain\") } Dinge\n}\n")]],
})


def first_in_hooks_calls():
    """The calls of --first-in-hooks: entry points whose first call on a
    thread makes the thread's kept values (the catalog is made before)."""
    catalog = i18n.CatalogCompiler().compile(NUMBERS_REQUEST)
    return {
        "format_template": CALLS["format_template page"],
        "parse_template": CALLS["parse_template"],
        "CompiledCatalog.format": lambda: [catalog.format(locale, "items", f'{{"count":["int","{count}"]}}')
                                           for locale in ("en", "de") for count in (1, 12345)],
    }


def outcome_of(call):
    try:
        return ("result", call())
    except BaseException as error:  # reported to the parent as it is
        return ("raised", f"{type(error).__name__}: {error}")


def thread_ended(native_id, seconds):
    """Whether the thread `native_id` of this process is gone within
    `seconds`: also the part of its end that follows what join() waits
    for (its C++ thread-local objects and its pthread key destructors)."""
    deadline = time.monotonic() + seconds
    while os.path.exists(f"/proc/self/task/{native_id}"):
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)
    return True


def run(name):
    call = CALLS[name]
    expected = outcome_of(call)
    assert expected[0] == "result", expected
    libc = ctypes.CDLL(None)
    in_hook = []
    hook_done = threading.Event()

    @ctypes.CFUNCTYPE(None, ctypes.c_void_p)
    def at_thread_exit(_):
        in_hook.append(outcome_of(call))
        hook_done.set()

    key = ctypes.c_uint()
    assert libc.pthread_key_create(ctypes.byref(key), at_thread_exit) == 0
    native_ids = []

    def body():
        native_ids.append(threading.get_native_id())
        call()
        assert libc.pthread_setspecific(key, ctypes.c_void_p(1)) == 0

    thread = threading.Thread(target=body)
    thread.start()
    thread.join()
    assert hook_done.wait(120), "the thread-exit hook did not run"
    # The rest of the thread's end: the hook returned, the thread goes.
    assert thread_ended(native_ids[0], 60), "the thread did not end"
    assert in_hook == [expected], (in_hook, expected)
    # The heap the thread left behind serves the next calls.
    for _ in range(3):
        assert outcome_of(call) == expected
    print("ok")


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def run_first_in_hooks(threads, names):
    sys.path.insert(0, os.environ["TOLVO_TEST_HOOKS_DIR"])
    hooks = importlib.import_module("_tolvo_test_hooks")
    available = first_in_hooks_calls()
    calls = [available[name] for name in names]
    expected = [call() for call in calls]

    def in_hook():
        # A wrong result raises, and the hook's call does not count as
        # returned.
        assert [call() for call in calls] == expected

    # Warm-up: the allocator's arenas and the interpreter's free lists reach
    # their sizes for threads like these.
    warm_up = min(200, threads)
    assert hooks.call_from_thread_exits(in_hook, warm_up) == warm_up
    before = resident_bytes()
    assert hooks.call_from_thread_exits(in_hook, threads) == threads
    print((resident_bytes() - before) / threads)


# The size of a syntax-tree node chunk (kNodeChunkBytes, node_blocks.h).
NODE_CHUNK_BYTES = 64 * 1024


def run_first_chunk_fails(library):
    fail_next = ctypes.CDLL(library).tolvo_fail_next_aligned_allocation
    fail_next.argtypes = [ctypes.c_size_t]
    call = CALLS["parse_template"]
    expected = call()
    outcomes = []
    native_ids = []

    def body():
        native_ids.append(threading.get_native_id())
        fail_next(NODE_CHUNK_BYTES)
        outcomes.append(outcome_of(call))
        outcomes.append(outcome_of(call))

    thread = threading.Thread(target=body)
    thread.start()
    thread.join(timeout=60)
    assert not thread.is_alive(), "join() did not return"
    assert outcomes == [("raised", "MemoryError: "), ("result", expected)], outcomes
    assert thread_ended(native_ids[0], 60), "the thread did not end"
    print("ok")


if __name__ == "__main__":
    if sys.argv[1] == "--first-in-hooks":
        run_first_in_hooks(int(sys.argv[2]), sys.argv[3:])
    elif sys.argv[1] == "--first-chunk-fails":
        run_first_chunk_fails(sys.argv[2])
    else:
        run(sys.argv[1])
