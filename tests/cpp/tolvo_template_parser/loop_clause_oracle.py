"""Reference loop analysis of comprehension clauses, by Python's own ast.

For every comprehension in the .py files under the given root, takes the
clause text after its first `for` (up to its closing bracket) and prints
what the `<c-for>` loop analysis must find in it:

  C <text as hex>
  L <name as hex> <start> <end>     one per loop name, in binding order
  U <name as hex> <start> <end>     one per name read from outside
  F <kind number>                   instead of L and U: a target that is no
                                    name, tuple or starred expression
  E

Offsets are bytes of the clause text. Comprehensions with `async for`,
`await` or `yield` are left out.
"""
import ast
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vesk_python_parser'))
from tokenize_oracle import python_files  # noqa: E402

# The kind numbers of the native syntax tree, in its kind order.
KINDS = ["BoolOp", "NamedExpr", "BinOp", "UnaryOp", "Lambda", "IfExp", "Dict", "Set", "ListComp", "SetComp",
         "DictComp", "GeneratorExp", "Await", "Yield", "YieldFrom", "Compare", "Call", "JoinedStr", "TemplateStr",
         "Str", "Bytes", "Num", "Bool", "None", "Ellipsis", "Attribute", "Subscript", "Starred", "Name", "List",
         "Tuple", "Slice"]
COMPREHENSIONS = (ast.ListComp, ast.SetComp, ast.DictComp, ast.GeneratorExp)


def kind_number(node):
    if isinstance(node, ast.Constant):
        return KINDS.index("Str")  # literals are never loop targets; any number fails the same way
    return KINDS.index(type(node).__name__)


class Offsets:
    def __init__(self, data):
        self.starts = [0]
        for line in data.splitlines(keepends=True):
            self.starts.append(self.starts[-1] + len(line))

    def start(self, node):
        return self.starts[node.lineno - 1] + node.col_offset

    def end(self, node):
        return self.starts[node.end_lineno - 1] + node.end_col_offset


def targets(node, out):
    """Appends the names `node` binds, or returns the kind of the first bad target."""
    while isinstance(node, ast.Starred):
        node = node.value
    if isinstance(node, ast.Name):
        out.append(node)
        return None
    if isinstance(node, ast.Tuple):
        for element in node.elts:
            bad = targets(element, out)
            if bad is not None:
                return bad
        return None
    return kind_number(node)


def reads(node, bound=frozenset()):
    """The Name loads of `node` not bound by a lambda or comprehension inside it."""
    found = []
    stack = [(node, bound)]
    while stack:
        current, names = stack.pop()
        if isinstance(current, ast.Name):
            if isinstance(current.ctx, ast.Load) and current.id not in names:
                found.append(current)
            continue
        if isinstance(current, ast.Lambda):
            args = current.args
            for default in args.defaults + [d for d in args.kw_defaults if d is not None]:
                stack.append((default, names))
            params = [a.arg for a in args.posonlyargs + args.args + args.kwonlyargs]
            params += [a.arg for a in (args.vararg, args.kwarg) if a is not None]
            stack.append((current.body, names | set(params)))
            continue
        if isinstance(current, COMPREHENSIONS):
            inner = set(names)
            for index, clause in enumerate(current.generators):
                stack.append((clause.iter, names if index == 0 else frozenset(inner)))
                bound_here = []
                targets(clause.target, bound_here)
                inner |= {n.id for n in bound_here}
                for condition in clause.ifs:
                    stack.append((condition, frozenset(inner)))
            parts = [current.key, current.value] if isinstance(current, ast.DictComp) else [current.elt]
            for part in parts:
                stack.append((part, frozenset(inner)))
            continue
        for child in ast.iter_child_nodes(current):
            stack.append((child, names))
    return found


def excluded(node):
    if any(clause.is_async for clause in node.generators):
        return True
    return any(isinstance(n, (ast.Await, ast.Yield, ast.YieldFrom)) for n in ast.walk(node))


def emit(data, offsets, node, out):
    first = node.generators[0]
    target_start = offsets.start(first.target)
    keyword = data.rfind(b"for", 0, target_start)
    start = keyword + 3
    end = offsets.end(node) - 1
    while end > start and data[end - 1:end] in (b" ", b"\t", b"\n", b"\r", b"\\"):
        end -= 1
    text = data[start:end]
    out.append("C " + text.hex())
    names = []
    for clause in node.generators:
        bad = targets(clause.target, names)
        if bad is not None:
            out.append("F %d" % bad)
            out.append("E")
            return
    for name in names:
        out.append("L %s %d %d" % (data[offsets.start(name):offsets.end(name)].hex(), offsets.start(name) - start,
                                   offsets.end(name) - start))
    bound = set()
    for clause in node.generators:
        parts = [(clause.iter, frozenset(bound))]
        here = []
        targets(clause.target, here)
        bound |= {n.id for n in here}
        parts += [(condition, frozenset(bound)) for condition in clause.ifs]
        for part, names_bound in parts:
            for name in sorted(reads(part, names_bound), key=offsets.start):
                out.append("U %s %d %d" % (data[offsets.start(name):offsets.end(name)].hex(),
                                           offsets.start(name) - start, offsets.end(name) - start))
    out.append("E")


def main(root):
    out = []
    for path in python_files(root):
        try:
            with open(path, "rb") as handle:
                data = handle.read()
            tree = ast.parse(data)
        except (SyntaxError, ValueError, OSError, RecursionError):
            continue
        offsets = Offsets(data)
        for node in ast.walk(tree):
            if isinstance(node, COMPREHENSIONS) and not excluded(node):
                emit(data, offsets, node, out)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
