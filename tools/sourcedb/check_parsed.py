"""Checks sourcedb's parsed modules against CPython and IPython.

Usage:
  python3 check_parsed.py SOURCEDB [--step N] ROOT...
      For every N-th .py file below each ROOT (default every file) that
      sourcedb read as UTF-8 text: the file has parse errors exactly when
      CPython's compile(..., ast.PyCF_ONLY_AST) rejects it, apart from the
      files CPython rejects that tests/conformance/compare.py finds our parser
      accepting; and on the files compare.py finds identical to CPython's
      tree, the node counts per tag equal CPython's: tag 3 excepthandler,
      5 pattern, 10 comprehension, 13 arg, 15 keyword, 16 alias, 17 withitem,
      18 match_case, 19 the decorators, and tag 1 plus the elif clauses equals
      stmt (CPython nests an If statement for each elif).
  python3 check_parsed.py SOURCEDB --notebooks [--step N] [ROOT]
      Makes notebooks from every N-th .py file below ROOT (default
      /usr/lib/python3.11) as the notebook reader's corpus does, each with the
      escape-command cells `%matplotlib inline`, `!ls`, `x = !ls` and
      `%time f()` added; every notebook must parse without errors, with as
      many top-level statements as its code cells give: ast.parse for a
      Python cell, IPython's TransformerManager().transform_cell followed by
      ast.parse for a cell with escape commands (a cell opened by a Python
      cell magic such as `%%timeit` counts its magic line as one statement
      and its body as Python, which IPython instead hands to the magic as
      one string).
Prints one line of totals; exits 1 on any difference.
"""

import ast
import json
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile
import tokenize

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests/conformance'))
sys.path.insert(0, str(ROOT / 'tests/cpp/vesk_notebook'))

TAG_CLASSES = {3: ast.excepthandler, 5: ast.pattern, 10: ast.comprehension, 13: ast.arg, 15: ast.keyword,
               16: ast.alias, 17: ast.withitem, 18: ast.match_case}


def sourcedb_records(binary, root):
    out = subprocess.run([binary, '--json', '--target', '3.11', root], check=True, capture_output=True).stdout
    return {r['path']: r for r in map(json.loads, out.decode('utf-8').splitlines())}


def python_files(root, step):
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            if name.endswith('.py') and os.path.isfile(path):
                try:
                    path.encode('utf-8')
                except UnicodeEncodeError:
                    continue
                files.append(path)
    files.sort()
    return files[::step]


def cpython_counts(tree):
    counts = {tag: 0 for tag in TAG_CLASSES}
    counts[19] = 0
    counts['stmt'] = 0
    for node in ast.walk(tree):
        for tag, cls in TAG_CLASSES.items():
            if isinstance(node, cls):
                counts[tag] += 1
        if isinstance(node, ast.stmt):
            counts['stmt'] += 1
        counts[19] += len(getattr(node, 'decorator_list', ()))
    return counts


def ours_counts(record):
    tags = {int(k): v for k, v in record['tags'].items()}
    counts = {tag: tags.get(tag, 0) for tag in list(TAG_CLASSES) + [19]}
    counts['stmt'] = tags.get(1, 0) + record['elifs']
    return counts


def judge(path):
    """(path, verdict, cpython counts or None): verdict 'utf8' when CPython
    reads it in another coding, 'rejected', or the compare.py outcome."""
    import compare
    with open(path, 'rb') as f:
        data = f.read()
        f.seek(0)
        try:
            encoding, _ = tokenize.detect_encoding(f.readline)
        except SyntaxError:
            encoding = None
    if encoding not in ('utf-8', 'utf-8-sig'):
        return path, 'coding', None
    try:
        tree = compile(data, path, 'exec', ast.PyCF_ONLY_AST)
    except (SyntaxError, ValueError):
        _, outcome, detail = compare.compare_file(path)
        return path, 'rejected-accepted' if detail else 'rejected', None
    _, outcome, _ = compare.compare_file(path)
    return path, outcome, cpython_counts(tree)


def check_library(binary, roots, step):
    bad = checked = identical = skipped = known = 0
    for root in roots:
        records = sourcedb_records(binary, root)
        files = [p for p in python_files(root, step)
                 if records.get(os.path.relpath(p, root), {}).get('status') == 'ok']
        with multiprocessing.Pool(int(os.environ.get('JOBS', 3))) as pool:
            verdicts = pool.map(judge, files, chunksize=8)
        for path, verdict, counts in verdicts:
            record = records[os.path.relpath(path, root)]
            if verdict == 'coding':
                skipped += 1
                continue
            checked += 1
            has_errors = record['errors'] > 0
            if verdict.startswith('rejected'):
                if not has_errors:
                    if verdict == 'rejected-accepted':
                        known += 1
                    else:
                        print(f'{path}: CPython rejects it, parsed_module has no error')
                        bad += 1
                continue
            if has_errors:
                print(f'{path}: CPython accepts it, parsed_module has {record["errors"]} errors')
                bad += 1
                continue
            if verdict != 'identical':
                continue
            identical += 1
            ours = ours_counts(record)
            if ours != counts:
                diff = {k: (ours[k], counts[k]) for k in counts if ours[k] != counts[k]}
                print(f'{path}: counts (ours, CPython) differ: {diff}')
                bad += 1
    print(f'{checked} files checked, {identical} counted against CPython, {known} rejected by CPython and '
          f'accepted by our parser, {skipped} in another coding, {bad} differences')
    return 1 if bad or not checked else 0


ESCAPE_CELLS = ['%matplotlib inline', '!ls', 'x = !ls', '%time f()']


def ipython_statements(cells):
    """The top-level statements of the notebook's code cells, or None when a
    cell is Python neither for CPython nor for IPython (the corpus cuts a
    few modules inside a statement)."""
    from IPython.core.inputtransformer2 import TransformerManager
    import notebook_corpus
    manager = TransformerManager()
    indices, _ = notebook_corpus.joined(cells)
    total = 0
    for i in indices:
        source = cells[i]['source']
        source = source if isinstance(source, str) else ''.join(source)
        first, _, rest = source.partition('\n')
        try:
            if first.startswith('%%'):
                # A Python cell magic (`%%time`, `%%timeit`, ...): its line is
                # one escape command and the cell's body stays Python, where
                # IPython would pass the whole body to the magic as a string.
                total += 1 + len(ast.parse(rest).body)
                continue
            try:
                total += len(ast.parse(source).body)
            except SyntaxError:
                total += len(ast.parse(manager.transform_cell(source)).body)
        except SyntaxError:
            return None
    return total


def check_notebooks(binary, root, step):
    import nbformat
    import nbformat.v4 as v4
    import notebook_corpus
    bad = made = skipped = 0
    with tempfile.TemporaryDirectory() as tmp:
        expected = {}
        for number, path in enumerate(python_files(root, step)):
            try:
                nb = notebook_corpus.make_notebook(path, number)
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            nb.cells.extend(v4.new_code_cell(text) for text in ESCAPE_CELLS)
            name = f'{number:04d}.ipynb'
            with open(os.path.join(tmp, name), 'w', encoding='utf-8') as f:
                f.write(notebook_corpus.write_notebook(nb, number))
            doc = json.loads(nbformat.writes(nb))
            statements = ipython_statements(doc['cells'])
            if statements is None:
                skipped += 1
                continue
            expected[name] = (path, statements)
            made += 1
        records = sourcedb_records(binary, tmp)
        for name, (path, statements) in expected.items():
            record = records.get(name)
            if record is None or record['kind'] != 'notebook' or record['status'] != 'ok':
                print(f'{path}: notebook not read ({record and record["status"]})')
                bad += 1
            elif record['errors'] or record['statements'] != statements:
                print(f'{path}: {record["errors"]} errors, {record["statements"]} statements, IPython {statements}')
                bad += 1
    print(f'{made} notebooks checked against IPython, {skipped} left out (a cell Python for neither), '
          f'{bad} differences')
    return 1 if bad or not made else 0


def main():
    args = sys.argv[1:]
    binary = args.pop(0)
    step = 1
    if '--step' in args:
        at = args.index('--step')
        step = int(args[at + 1])
        del args[at:at + 2]
    if '--notebooks' in args:
        args.remove('--notebooks')
        return check_notebooks(binary, args[0] if args else '/usr/lib/python3.11', step)
    return check_library(binary, args, step)


if __name__ == '__main__':
    sys.exit(main())
