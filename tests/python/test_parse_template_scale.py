"""parse_template at scale: memory bounded on hostile inputs, nothing kept after use."""

import gc
import inspect
import os
import subprocess
import sys
import textwrap

import pytest

from tolvo_core import _tolvo_core as native

tp = native.template_parser
TREE_CLASSES = tuple(v for v in vars(tp).values() if isinstance(v, type))

# Shapes whose gathered lists once took memory in depth x size: 1,000 nested
# <div> around 20,000 expressions (151 KB), and 4,000 nested <c-if> (88 KB).
# Each with the number of variable reads the template reports.
HOSTILE = {
    "deep divs around expressions": ("'<div>' * 1000 + '{{ x }}' * 20000 + '</div>' * 1000", 20000),
    "nested conditions": ("'<c-if cond=\"a\">' * 4000 + '</c-if>' * 4000", 4000),
}


# AddressSanitizer reserves terabytes of address space for its shadow memory,
# so a process that runs under it cannot live within an address-space limit.
UNDER_ADDRESS_SANITIZER = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(UNDER_ADDRESS_SANITIZER, reason="an address-space limit cannot hold under AddressSanitizer")
@pytest.mark.parametrize("name", list(HOSTILE))
def test_hostile_shapes_parse_within_512_mb_of_address_space(name):
    text, used = HOSTILE[name]
    script = textwrap.dedent(f"""
        import resource
        limit = 512 * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        from tolvo_core import template_parser
        tree = template_parser.parse_template({text})
        print(len(tree.used_variables))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert int(done.stdout) == used


def real_templates(count, max_bytes=5000):
    """Up to `count` small HTML files of this machine that parse as templates,
    taken evenly from the sorted list of all of them."""
    found = subprocess.run(["find", "/", "-xdev", "-name", "*.html", "-type", "f"],
                           capture_output=True, text=True).stdout.split("\n")
    paths = sorted(p for p in found if p)
    stride = max(1, len(paths) // (3 * count))
    texts = []
    for path in paths[::stride]:
        try:
            if os.path.getsize(path) > max_bytes:
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            tp.parse_template(text)
        except (OSError, UnicodeDecodeError, SyntaxError, ValueError):
            continue
        texts.append(text)
        if len(texts) == count:
            break
    return texts


def read_all(tree):
    """Reads every attribute of every object of `tree`; returns how many objects."""
    fields = {}
    count, stack = 0, [tree]
    while stack:
        obj = stack.pop()
        count += 1
        cls = type(obj)
        if cls is list or cls is tuple:
            stack.extend(obj)
            continue
        if not isinstance(obj, TREE_CLASSES):
            continue
        names = fields.get(cls)
        if names is None:
            names = fields[cls] = [n for k in cls.__mro__ for n, v in vars(k).items()
                                   if type(v).__name__ == "getset_descriptor" and not n.startswith("__")]
        stack.extend(getattr(obj, n) for n in names)
    return count


PARAMETERS = {}


def rebuild(obj):
    """A copy of `obj` made through the constructors of its classes, field by field."""
    cls = type(obj)
    if cls is list:
        return [rebuild(item) for item in obj]
    if cls in (str, int, bool, tuple, type(None), tp.HtmlAttrKind):
        return obj
    if issubclass(cls, tp.TemplateElement):
        return cls(rebuild(obj._0))
    names = PARAMETERS.get(cls)
    if names is None:
        names = PARAMETERS[cls] = list(inspect.signature(cls).parameters)
    return cls(*[rebuild(getattr(obj, name)) for name in names])


def cycle(texts):
    for text in texts:
        tree = tp.parse_template(text)
        assert read_all(tree) > 0
        copy = rebuild(tree)
        assert copy == tree and tp.parse_template(text) == tree
        # Objects read from a tree outlive it and keep what they read.
        first = tree.elements[0] if tree.elements else None
        del tree, copy
        if first is not None:
            assert repr(first)


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_trees_leave_no_references_or_memory_behind():
    texts = real_templates(1000)
    assert len(texts) >= 200, "too few HTML files on this machine"
    cycle(texts[:100])  # makes the class objects and warms the interpreter's caches
    gc.collect()
    blocks, resident = sys.getallocatedblocks(), resident_bytes()
    cycle(texts)
    gc.collect()
    assert sys.getallocatedblocks() - blocks <= 16
    # AddressSanitizer keeps freed memory in quarantine, so resident memory
    # says nothing there; the allocator's block count above still does.
    if not UNDER_ADDRESS_SANITIZER:
        assert resident_bytes() - resident < 2 * 1024 * 1024
