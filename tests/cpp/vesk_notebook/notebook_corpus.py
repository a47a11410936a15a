"""Notebooks made from real Python modules, with what a reader must find in
them, for the notebook reader's tests, benchmark and fuzz seeds.

Usage:
  python3 notebook_corpus.py corpus OUT_DIR [STEP [ROOT]]
      For every STEP-th .py file below ROOT (default /usr/lib/python3.11)
      writes OUT_DIR/NNNN.ipynb (format 4.5, written with nbformat), its
      expectation NNNN.expect.json, and mutated copies NNNN.mut-K.ipynb with
      NNNN.mut-K.expect.json holding jsonschema's verdict against nbformat's
      own v4.5 schema ({"valid": true/false, "mutation": "..."}).
  python3 notebook_corpus.py chacha KEY_HEX ROUNDS COUNTER
      Prints the hex of one ChaCha key-stream block (our layout: 64-bit
      counter in words 12-13, zero nonce).
  python3 notebook_corpus.py cell-ids KEY_HEX COUNT
      Prints COUNT cell identifiers drawn from ChaCha12 under KEY_HEX.

An expectation holds the cells as Python's json.load reads them (kind 0
code, 1 markdown, 2 raw), the notebook metadata, `nbformat_minor`,
`reader_flag` (the text ends with "\\n"), `code_cell_indices` and
`joined_source` computed here with the code-cell rules, all written with
sorted keys and ASCII escapes.
"""

import ast
import copy
import json
import os
import pathlib
import struct
import sys

# Unicode White_Space (Python's str.isspace also takes U+001C..U+001F).
WHITE_SPACE = set('\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009'
                  '\u200a\u2028\u2029\u202f\u205f\u3000')

AUTOMAGIC = set('''cd sc sx tb env gui pdb pip pwd run who dirs edit load page pdef pdoc popd prun save time whos
xdel alias conda debug dhist logon macro magic mamba pfile pinfo pushd pycat pylab rerun reset xmode colors config
loadpy logoff pinfo2 pprint recall system timeit who_ls history logstop lsmagic psearch psource rehashx set_env
unalias autocall bookmark load_ext logstart logstate notebook pastebin quickref autoawait automagic code_wrap
precision matplotlib micromamba reload_ext unload_ext alias_magic doctest_mode killbgscripts reset_selective'''.split())
ASSIGN = {'=', '+=', '-=', '*=', '/=', '%=', '&=', '|=', '^=', '//=', '**='}
PYTHON_CELL_MAGICS = {'%%capture', '%%debug', '%%ipytest', '%%prun', '%%pypy', '%%python', '%%python3', '%%time',
                      '%%timeit'}


def words(line):
    out, word = [], ''
    for ch in line:
        if ch in WHITE_SPACE:
            if word:
                out.append(word)
            word = ''
        else:
            word += ch
    if word:
        out.append(word)
    return out


def is_cell_magic_line(line):
    w = words(line)
    return bool(w) and len(w[0].encode()) >= 2 and w[0].startswith('%%') and w[0] not in PYTHON_CELL_MAGICS


def source_lines(source):
    if isinstance(source, list):
        return source
    lines = source.split('\n')
    return [l[:-1] if l.endswith('\r') and i + 1 < len(lines) else l for i, l in enumerate(lines)]


def is_valid_code_cell(cell):
    if cell['cell_type'] != 'code':
        return False
    language = cell['metadata'].get('vscode', {})
    language = language.get('languageId') if isinstance(language, dict) else None
    if isinstance(language, str) and language != 'python':
        return False
    lines = source_lines(cell['source'])
    if lines:
        w = words(lines[0])
        if w and w[0] in AUTOMAGIC and (len(w) < 2 or w[1] not in ASSIGN):
            return False
    return not any(is_cell_magic_line(l) for l in lines)


def joined(cells):
    indices = [i for i, c in enumerate(cells) if is_valid_code_cell(c)]
    text = ''.join((c if isinstance(c, str) else ''.join(c)) + '\n' for c in (cells[i]['source'] for i in indices))
    return indices, text or '\n'


# ChaCha, written from the algorithm's description.
def chacha_block(key, counter, rounds):
    def rotl(v, n):
        return ((v << n) & 0xffffffff) | (v >> (32 - n))

    def qr(x, a, b, c, d):
        x[a] = (x[a] + x[b]) & 0xffffffff; x[d] = rotl(x[d] ^ x[a], 16)
        x[c] = (x[c] + x[d]) & 0xffffffff; x[b] = rotl(x[b] ^ x[c], 12)
        x[a] = (x[a] + x[b]) & 0xffffffff; x[d] = rotl(x[d] ^ x[a], 8)
        x[c] = (x[c] + x[d]) & 0xffffffff; x[b] = rotl(x[b] ^ x[c], 7)

    state = list(struct.unpack('<4I', b'expand 32-byte k')) + list(struct.unpack('<8I', key))
    state += [counter & 0xffffffff, counter >> 32, 0, 0]
    x = state[:]
    for _ in range(rounds // 2):
        qr(x, 0, 4, 8, 12); qr(x, 1, 5, 9, 13); qr(x, 2, 6, 10, 14); qr(x, 3, 7, 11, 15)
        qr(x, 0, 5, 10, 15); qr(x, 1, 6, 11, 12); qr(x, 2, 7, 8, 13); qr(x, 3, 4, 9, 14)
    return struct.pack('<16I', *[(a + b) & 0xffffffff for a, b in zip(x, state)])


def cell_ids(key, count):
    stream = b''.join(chacha_block(key, n, 12) for n in range((count * 16 + 63) // 64))
    out = []
    for i in range(count):
        b = bytearray(stream[16 * i:16 * i + 16])
        b[6] = (b[6] & 0x0f) | 0x40
        b[8] = (b[8] & 0x3f) | 0x80
        out.append(b.hex())
    return out


def python_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith('.py'):
                yield os.path.join(dirpath, name)


def statement_starts(source):
    """Line numbers (1-based) where top-level statements start, decorators
    included."""
    tree = ast.parse(source)
    starts = []
    for stmt in tree.body:
        line = stmt.lineno
        for d in getattr(stmt, 'decorator_list', []):
            line = min(line, d.lineno)
        starts.append(line)
    return starts


def make_notebook(path, number):
    import nbformat.v4 as v4
    with open(path, 'rb') as f:
        source = f.read().decode('utf-8')
    starts = statement_starts(source)
    lines = source.splitlines(keepends=True)
    crlf = number % 10 == 3
    cuts = sorted(set([1] + starts[1::2] + [len(lines) + 1]))
    nb = v4.new_notebook()
    nb.metadata['kernelspec'] = {'name': 'python3', 'display_name': 'Python 3', 'language': 'python'}
    nb.metadata['language_info'] = {'name': 'python', 'version': '3.11.7', 'codemirror_mode': {'name': 'ipython',
                                                                                              'version': 3}}
    if number % 2:
        nb.metadata['title'] = os.path.basename(path)
        nb.metadata['authors'] = [{'name': 'Tolvo'}]
        nb.metadata['toc'] = {'depth': 2, 'ratio': 0.5, 'big': 2 ** 40, 'neg': -3, 'flag': True, 'none': None}
    cells = []
    for k in range(len(cuts) - 1):
        text = ''.join(lines[cuts[k] - 1:cuts[k + 1] - 1])
        if crlf:
            text = text.replace('\r\n', '\n').replace('\n', '\r\n')
        if not text:
            continue
        cell = v4.new_code_cell(text.rstrip('\r\n'))
        if k % 3 == 1:
            cell.execution_count = k
            cell.outputs = [v4.new_output('stream', name='stdout', text='line\nnext\n'),
                            v4.new_output('execute_result', data={'text/plain': ['1'],
                                                                  'application/json': {'a': [1, 2.5, None]}},
                                          execution_count=k)]
        if k % 4 == 2:
            cell.metadata['tags'] = ['t1', 'tag two']
            cell.metadata['vscode'] = {'languageId': 'python'}
            cell.metadata['collapsed'] = False
        cells.append(cell)
        if k % 5 == 0:
            md = v4.new_markdown_cell(f'## Part {k} of `{os.path.basename(path)}` — ü\n\n* item')
            if k % 10 == 0:
                md.attachments = {'img.png': {'image/png': 'aGVsbG8='}}
            cells.append(md)
    # Escape commands and cell magics.
    magic = [v4.new_code_cell('%matplotlib inline'), v4.new_code_cell('!ls -l'),
             v4.new_code_cell('%%bash\necho hi'), v4.new_code_cell('cd ..\nx = 1'),
             v4.new_code_cell('%%timeit\nsum(range(10))'), v4.new_code_cell('time = 3'),
             v4.new_raw_cell('raw text'), v4.new_code_cell('x <- 1', metadata={'vscode': {'languageId': 'r'}})]
    at = number % max(1, len(cells))
    cells[at:at] = magic[:4 + number % 5]
    nb.cells = cells
    return nb


def write_notebook(nb, number):
    import nbformat
    nbformat.validate(nb)
    if number % 2:
        return nbformat.writes(nb)  # sources as lists of lines
    return json.dumps(nb, indent=1, ensure_ascii=False) + ('\n' if number % 4 else '')


def expectation(doc, text):
    cells = []
    for c in doc['cells']:
        e = {'kind': {'code': 0, 'markdown': 1, 'raw': 2}[c['cell_type']], 'id': c.get('id'), 'source': c['source'],
             'metadata': c['metadata']}
        if c['cell_type'] == 'code':
            e['outputs'] = c['outputs']
            e['execution_count'] = c['execution_count']
        else:
            e['attachments'] = c.get('attachments')
        cells.append(e)
    indices, joined_source = joined(doc['cells'])
    return {'cells': cells, 'metadata': doc['metadata'], 'nbformat_minor': doc['nbformat_minor'],
            'reader_flag': text.endswith('\n'), 'code_cell_indices': indices, 'joined_source': joined_source}


def mutations(doc, number):
    """(name, mutated document) pairs: fields removed, wrong types, unknown
    cell type, format 3."""
    def mutate(name, fn):
        d = copy.deepcopy(doc)
        fn(d)
        return name, d

    code = next(i for i, c in enumerate(doc['cells']) if c['cell_type'] == 'code')
    md = next((i for i, c in enumerate(doc['cells']) if c['cell_type'] == 'markdown'), code)
    out = [
        mutate('remove cells', lambda d: d.pop('cells')),
        mutate('remove metadata', lambda d: d.pop('metadata')),
        mutate('remove nbformat_minor', lambda d: d.pop('nbformat_minor')),
        mutate('nbformat 3', lambda d: d.update(nbformat=3)),
        mutate('nbformat_minor text', lambda d: d.update(nbformat_minor='5')),
        mutate('unknown top field', lambda d: d.update(worksheets=[])),
        mutate('remove source', lambda d: d['cells'][code].pop('source')),
        mutate('remove id', lambda d: d['cells'][md].pop('id')),
        mutate('remove outputs', lambda d: d['cells'][code].pop('outputs')),
        mutate('remove execution_count', lambda d: d['cells'][code].pop('execution_count')),
        mutate('remove cell metadata', lambda d: d['cells'][md].pop('metadata')),
        mutate('source number', lambda d: d['cells'][code].update(source=7)),
        mutate('source list of numbers', lambda d: d['cells'][code].update(source=['a', 1])),
        mutate('metadata list', lambda d: d['cells'][code].update(metadata=[])),
        mutate('execution_count negative', lambda d: d['cells'][code].update(execution_count=-1)),
        mutate('execution_count float', lambda d: d['cells'][code].update(execution_count=1.0)),
        mutate('execution_count text', lambda d: d['cells'][code].update(execution_count='1')),
        mutate('id empty', lambda d: d['cells'][code].update(id='')),
        mutate('id with space', lambda d: d['cells'][code].update(id='a b')),
        mutate('id too long', lambda d: d['cells'][code].update(id='a' * 65)),
        mutate('id 64', lambda d: d['cells'][code].update(id='b' * 64)),
        mutate('unknown cell_type', lambda d: d['cells'][md].update(cell_type='heading')),
        mutate('attachments on code', lambda d: d['cells'][code].update(attachments={})),
        mutate('outputs on markdown', lambda d: d['cells'][md].update(outputs=[])),
        mutate('unknown cell field', lambda d: d['cells'][code].update(extra=1)),
        mutate('title number', lambda d: d['metadata'].update(title=5)),
        mutate('kernelspec without name', lambda d: d['metadata']['kernelspec'].pop('name')),
        mutate('language_info name number', lambda d: d['metadata']['language_info'].update(name=3)),
        mutate('orig_nbformat zero', lambda d: d['metadata'].update(orig_nbformat=0)),
        mutate('orig_nbformat one', lambda d: d['metadata'].update(orig_nbformat=1)),
        mutate('authors object', lambda d: d['metadata'].update(authors={})),
        mutate('tags repeated', lambda d: d['cells'][code]['metadata'].update(tags=['a', 'a'])),
        mutate('tags with comma', lambda d: d['cells'][code]['metadata'].update(tags=['a,b'])),
        mutate('name empty', lambda d: d['cells'][code]['metadata'].update(name='')),
        mutate('collapsed text', lambda d: d['cells'][code]['metadata'].update(collapsed='no')),
        mutate('scrolled auto', lambda d: d['cells'][code]['metadata'].update(scrolled='auto')),
        mutate('execution number', lambda d: d['cells'][code]['metadata'].update(execution={'a': 1})),
        mutate('output unknown type', lambda d: d['cells'][code].update(outputs=[{'output_type': 'x'}])),
        mutate('stream without text', lambda d: d['cells'][code].update(
            outputs=[{'output_type': 'stream', 'name': 'stdout'}])),
        mutate('data number', lambda d: d['cells'][code].update(
            outputs=[{'output_type': 'display_data', 'data': {'text/plain': 1}, 'metadata': {}}])),
        mutate('json data number', lambda d: d['cells'][code].update(
            outputs=[{'output_type': 'display_data', 'data': {'application/vnd.x+json': 1}, 'metadata': {}}])),
        mutate('error traceback', lambda d: d['cells'][code].update(
            outputs=[{'output_type': 'error', 'ename': 'E', 'evalue': 'v', 'traceback': ['a', 2]}])),
        mutate('attachment bundle', lambda d: d['cells'][md].update(attachments={'a.png': {'image/png': 3}})),
    ]
    return out


def corpus(out_dir, step, root):
    import jsonschema
    import nbformat
    schema_path = pathlib.Path(nbformat.__file__).parent / 'v4' / 'nbformat.v4.5.schema.json'
    validator = jsonschema.Draft4Validator(json.loads(schema_path.read_text()))
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    number = 0
    for k, path in enumerate(python_files(root)):
        if k % step:
            continue
        try:
            nb = make_notebook(path, number)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        text = write_notebook(nb, number)
        doc = json.loads(text)
        stem = out / f'{number:04d}'
        stem.with_suffix('.ipynb').write_text(text, encoding='utf-8', newline='')
        (out / f'{number:04d}.expect.json').write_text(json.dumps(expectation(doc, text), sort_keys=True))
        if number % 8 == 0:
            for m, (name, mutated) in enumerate(mutations(doc, number)):
                (out / f'{number:04d}.mut-{m:02d}.ipynb').write_text(json.dumps(mutated, indent=1, ensure_ascii=False),
                                                                   encoding='utf-8', newline='')
                (out / f'{number:04d}.mut-{m:02d}.expect.json').write_text(
                    json.dumps({'valid': validator.is_valid(mutated), 'mutation': name}))
        number += 1
    return number


def main():
    what = sys.argv[1]
    if what == 'corpus':
        step = int(sys.argv[3]) if len(sys.argv) > 3 else 1
        root = sys.argv[4] if len(sys.argv) > 4 else '/usr/lib/python3.11'
        print(corpus(sys.argv[2], step, root))
    elif what == 'chacha':
        print(chacha_block(bytes.fromhex(sys.argv[2]), int(sys.argv[4]), int(sys.argv[3])).hex())
    elif what == 'cell-ids':
        print('\n'.join(cell_ids(bytes.fromhex(sys.argv[2]), int(sys.argv[3]))))
    else:
        raise SystemExit(f'unknown command {what}')


if __name__ == '__main__':
    main()
