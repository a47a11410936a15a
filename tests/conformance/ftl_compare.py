"""Compares `ftl --format` (our Fluent parser and bundle) with fluent.runtime.

Usage: FTL=path/to/ftl python3 ftl_compare.py CORPUS_DIR

CORPUS_DIR holds one folder per language with .ftl files below it (as
scripts/setup --test unpacks them). For every message value and attribute of every
file whose formatting needs no function (also through the messages and terms
it references), both sides format it without isolation marks, every variable
the pattern names set to the string "v:<name>". Where fluent.runtime collects
no error the texts must be equal and we must collect none; where it collects
errors (a reference to a message of another file) only the error counts are
compared, since the placeholder texts differ. Exits 1 on any difference; 77
when fluent.runtime or the corpus is missing (1 under scripts/test).
"""

import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "oracles"))
from required_inputs import missing_setup_input  # noqa: E402

try:
    from fluent.runtime import FluentBundle, FluentResource
    from fluent.syntax import ast, parse
except ImportError:
    FluentBundle = None


def children(node):
    """The syntax nodes directly inside `node`."""
    for value in vars(node).values():
        if isinstance(value, list):
            yield from (v for v in value if isinstance(v, ast.BaseNode))
        elif isinstance(value, ast.BaseNode):
            yield value


def variables(pattern):
    """The names of the variables `pattern` names, not through references."""
    names = set()
    stack = [pattern]
    while stack:
        node = stack.pop()
        if isinstance(node, ast.VariableReference):
            names.add(node.id.name)
        else:
            stack.extend(children(node))
    return names


class FunctionUse:
    """Whether formatting a pattern calls a function, through references too."""

    def __init__(self, resource):
        self.messages = {e.id.name: e for e in resource.body if isinstance(e, ast.Message)}
        self.terms = {e.id.name: e for e in resource.body if isinstance(e, ast.Term)}
        self.memo = {}

    def entry_pattern(self, entry, attribute):
        if entry is None:
            return None
        if attribute is None:
            return entry.value
        for a in entry.attributes:
            if a.id.name == attribute:
                return a.value
        return None

    def needs(self, pattern, active=()):
        if pattern is None or id(pattern) in active:
            return False
        key = id(pattern)
        if key in self.memo:
            return self.memo[key]
        active = active + (key,)
        found = False
        stack = [pattern]
        while stack and not found:
            node = stack.pop()
            if isinstance(node, ast.FunctionReference):
                found = True
            elif isinstance(node, ast.MessageReference):
                attr = node.attribute.name if node.attribute else None
                found = self.needs(self.entry_pattern(self.messages.get(node.id.name), attr), active)
            elif isinstance(node, ast.TermReference):
                attr = node.attribute.name if node.attribute else None
                found = self.needs(self.entry_pattern(self.terms.get(node.id.name), attr), active)
                stack.extend([node.arguments] if node.arguments else [])
            else:
                stack.extend(children(node))
        self.memo[key] = found
        return found


def peer_outputs(source, language):
    resource = parse(source)
    use = FunctionUse(resource)
    bundle = FluentBundle([language], use_isolating=False)
    bundle.add_resource(FluentResource(source))
    out = {}
    for entry in resource.body:
        if not isinstance(entry, ast.Message):
            continue
        targets = []
        if entry.value is not None:
            targets.append((entry.id.name, entry.value, bundle.get_message(entry.id.name).value))
        for attribute in entry.attributes:
            runtime = bundle.get_message(entry.id.name).attributes[attribute.id.name]
            targets.append((f"{entry.id.name}.{attribute.id.name}", attribute.value, runtime))
        for key, syntax_pattern, runtime_pattern in targets:
            if use.needs(syntax_pattern):
                continue
            args = {name: f"v:{name}" for name in variables(syntax_pattern)}
            text, errors = bundle.format_pattern(runtime_pattern, args)
            out[key] = (text, len(errors))
    return out


def main():
    ftl = os.environ["FTL"]
    root = pathlib.Path(sys.argv[1])
    if FluentBundle is None:
        return missing_setup_input("fluent.syntax or fluent.runtime")
    if not root.is_dir():
        return missing_setup_input(f"the Fluent corpus {root}")
    files = sorted(root.rglob("*.ftl"))
    by_language = {}
    for path in files:
        by_language.setdefault(path.relative_to(root).parts[0], []).append(path)
    compared = texts = differences = 0
    for language, paths in sorted(by_language.items()):
        # One run per language: the tool takes every file of it at once.
        run = subprocess.run([ftl, "--locale", language, "--format", *map(str, paths)], capture_output=True,
                             text=True)
        if run.returncode != 0:
            print(f"{language}: ftl failed: {run.stderr.strip()[:2000]}")
            differences += 1
            continue
        ours = {}
        for line in run.stdout.splitlines():
            record = json.loads(line)
            ours[(record["file"], record["id"])] = (record["text"], record["errors"])
        for path in paths:
            source = path.read_text(encoding="utf-8")
            for key, (text, errors) in peer_outputs(source, language).items():
                compared += 1
                mine = ours.get((str(path), key))
                if mine is None or mine[1] != errors or (errors == 0 and mine[0] != text):
                    differences += 1
                    if differences <= 10:
                        print(f"{path}: {key}: ours {mine!r}, fluent.runtime {(text, errors)!r}")
                elif errors == 0:
                    texts += 1
    print(f"{len(files)} files, {compared} outputs compared ({texts} texts equal), {differences} differences")
    return 1 if differences or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
