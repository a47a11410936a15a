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


def make_walk(template_parser):
    """A function that walks a tree and returns the number of values it read."""
    getters = {}
    for cls, names in tree_fields(template_parser).items():
        if len(names) > 1:
            getters[cls] = operator.attrgetter(*names)
        elif names:
            getter = operator.attrgetter(names[0])
            getters[cls] = lambda obj, getter=getter: (getter(obj),)
    getters[list] = getters[tuple] = lambda seq: seq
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
