"""A full walk of a parsed template tree, shared by the template benchmarks.

The walk reads every attribute of every tree object it reaches and every item
of every list and tuple it is given, so every getter of the tree runs and
every object the tree hands out is made once. It keeps its own stack (a tree
nests as deep as its text) and fetches all attributes of an object in one
call, so the interpreter's share of the time stays small beside the getters'.
"""

import operator
import types


def tree_fields(template_parser):
    """The attribute names of every tree class of template_parser, by class."""
    classes = [v for v in vars(template_parser).values() if isinstance(v, type)]
    for base in (template_parser.TemplateElement, template_parser.Node):
        classes += [v for v in vars(base).values() if isinstance(v, type) and issubclass(v, base)]
    fields = {}
    for cls in classes:
        names = []
        for klass in cls.__mro__:
            names += [k for k, v in vars(klass).items()
                      if isinstance(v, types.GetSetDescriptorType) and not k.startswith("__") and k not in names]
        fields[cls] = tuple(names)
    if "elements" not in fields.get(template_parser.Template, ()):
        raise SystemExit("template_parser.Template has no 'elements' attribute: the walk would miss the tree")
    return fields


def field_getters(fields):
    """For each class of `fields`, a function giving all its attribute values as one tuple."""
    getters = {}
    for cls, names in fields.items():
        if len(names) > 1:
            getters[cls] = operator.attrgetter(*names)
        elif names:
            getter = operator.attrgetter(names[0])
            getters[cls] = lambda obj, getter=getter: (getter(obj),)
    getters[list] = getters[tuple] = lambda seq: seq
    return getters


def make_walk(template_parser, getters=None):
    """A function that walks a tree and returns the number of values it read."""
    if getters is None:
        getters = field_getters(tree_fields(template_parser))
    containers = frozenset(getters)

    def walk(root):
        count = 1
        stack = [root]
        pop, push = stack.pop, stack.append
        while stack:
            obj = pop()
            values = getters[type(obj)](obj)
            count += len(values)
            for value in values:
                if type(value) in containers:
                    push(value)
        return count

    return walk


def make_plain_copy(template_parser):
    """A copy of a tree as plain Python objects with the same fields, and its walk.

    Returns (copy, walk): copy(tree) builds instances of `__slots__` classes
    holding the same values (strings, numbers and lists as the tree gives
    them); walk is the walk above for those classes. Walking such a copy
    costs the interpreter alone, the floor of any walk of a tree with these
    fields, whatever its getters do.
    """
    fields = tree_fields(template_parser)
    plain = {cls: type(cls.__name__, (), {"__slots__": names}) for cls, names in fields.items()}
    getters = field_getters(fields)
    containers = frozenset(getters)

    def build(obj, values):
        kind = type(obj)
        if kind is list or kind is tuple:
            return kind(values)
        copy = plain[kind].__new__(plain[kind])
        for name, value in zip(fields[kind], values):
            setattr(copy, name, value)
        return copy

    def copy(root):
        stack = [(root, getters[type(root)](root), [])]
        while True:
            obj, values, done = stack[-1]
            if len(done) < len(values):
                value = values[len(done)]
                if type(value) in containers:
                    stack.append((value, getters[type(value)](value), []))
                else:
                    done.append(value)
                continue
            stack.pop()
            result = build(obj, done)
            if not stack:
                return result
            stack[-1][2].append(result)

    plain_getters = field_getters({plain[cls]: names for cls, names in fields.items()})
    return copy, make_walk(template_parser, plain_getters)
