"""Expression segments of the Python library for the projection oracle.

For every file of the given library roots and of the standard library of
the running python3 (every STEP-th file, in path order), every expression node whose source segment parses alone in eval
mode gives one line: the segment, CPython's unparse of it, and the unparse
of its tree with its first name renamed (empty when it has no name), each as
lower-case hexadecimal of its UTF-8 bytes, separated by tabs, then a fourth
field of flags: "f" when the segment holds an f-string or t-string, "i" when
it holds an integer literal of 2**64 or more (whose written form the
comparable tree keeps, where CPython's unparse writes it in decimal). Each distinct
segment is written once.

    python3 projection_oracle.py STEP OUT ROOT...
"""

import ast
import os
import sys
import sysconfig
import warnings


def library_files(roots):
    files = []
    for root in roots:
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            if "site-packages" in folder or "dist-packages" in folder:
                continue
            files.extend(os.path.join(folder, name) for name in sorted(names) if name.endswith(".py"))
    return sorted(set(files))


def line_starts(data):
    """Byte offsets of the line starts of `data`, lines ending at "\r\n", "\r" or "\n"."""
    starts = [0]
    i = 0
    n = len(data)
    while i < n:
        c = data[i]
        if c == 0x0D:
            i += 2 if i + 1 < n and data[i + 1] == 0x0A else 1
            starts.append(i)
        elif c == 0x0A:
            i += 1
            starts.append(i)
        else:
            i += 1
    return starts


def hexed(text):
    return text.encode("utf-8", "surrogatepass").hex()


def main():
    step = int(sys.argv[1])
    out_path = sys.argv[2]
    seen = set()
    interpolated = tuple(getattr(ast, name) for name in ("JoinedStr", "TemplateStr") if hasattr(ast, name))
    warnings.simplefilter("ignore")
    with open(out_path, "w") as out:
        for path in library_files(sys.argv[3:] + [sysconfig.get_path("stdlib")])[::step]:
            try:
                with open(path, encoding="utf-8") as f:
                    source = f.read()
                tree = ast.parse(source)
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            data = source.encode("utf-8", "surrogatepass")
            starts = line_starts(data)
            for node in ast.walk(tree):
                if not isinstance(node, ast.expr) or node.end_lineno is None:
                    continue
                start = starts[node.lineno - 1] + node.col_offset
                end = starts[node.end_lineno - 1] + node.end_col_offset
                try:
                    segment = data[start:end].decode("utf-8")
                except UnicodeDecodeError:
                    continue
                if not segment or segment in seen:
                    continue
                seen.add(segment)
                try:
                    alone = ast.parse(segment, mode="eval")
                    unparsed = ast.unparse(alone)
                except (SyntaxError, ValueError, RecursionError):
                    continue
                renamed = ""
                for inner in ast.walk(alone):
                    if isinstance(inner, ast.Name):
                        inner.id = inner.id + "_renamed"
                        renamed = ast.unparse(alone)
                        break
                flag = ""
                if any(isinstance(n, interpolated) for n in ast.walk(alone)):
                    flag += "f"
                if any(
                    isinstance(n, ast.Constant) and type(n.value) is int and n.value >= 2**64
                    for n in ast.walk(alone)
                ):
                    flag += "i"
                out.write(f"{hexed(segment)}\t{hexed(unparsed)}\t{hexed(renamed)}\t{flag}\n")


if __name__ == "__main__":
    main()
