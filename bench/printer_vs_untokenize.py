"""Printing token documents next to CPython's tokenize.untokenize.

Usage: python3 bench/printer_vs_untokenize.py [ROOT]     (default /usr/lib/python3.11)
Tokenizes every .py file below ROOT (those that are UTF-8 and tokenize without
an error token), then times, in the same run, tokenize.untokenize of each
file's token list and BM_PrintTokenDocuments (bench/vesk_formatter/
printer_bench.cpp, from build/dev or the binary named by VESK_FORMATTER_BENCH):
the expand pass and the printer over the document built from the same tokens
(tests/cpp/vesk_formatter/token_document.cpp). Document building and
tokenizing are not timed on either side. The two halves of our figure, the
expand pass alone and the printer alone over expanded documents, are printed
below it, to show where a change's time goes.
"""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import tokenize

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT_DIR / 'tests/cpp/vesk_formatter'))
sys.path.insert(0, str(ROOT_DIR / 'tests/cpp/vesk_python_parser'))
from token_print_oracle import file_tokens  # noqa: E402
from tokenize_oracle import python_files  # noqa: E402


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    token_lists = []
    listing = []
    for path in python_files(root):
        tokens = file_tokens(path)
        if tokens is None:
            continue
        token_lists.append(tokens)
        listing.append('F\t' + path.encode().hex())
        for t in tokens:
            own = 'o' if t.type == tokenize.COMMENT and not t.line[:t.start[1]].strip() else '-'
            listing.append('%s\t%s\t%s' % (tokenize.tok_name[t.type], own,
                                           t.string.encode('utf-8', 'surrogatepass').hex()))
    best = float('inf')
    size = 0
    for _ in range(3):
        start = time.perf_counter()
        size = sum(len(tokenize.untokenize(tokens)) for tokens in token_lists)
        best = min(best, time.perf_counter() - start)
    with tempfile.NamedTemporaryFile('w', suffix='.tokens', delete=False) as out:
        out.write('\n'.join(listing) + '\n')
        token_file = out.name
    try:
        binary = os.environ.get('VESK_FORMATTER_BENCH',
                                ROOT_DIR / 'build/dev/bench/vesk_formatter/vesk_formatter_bench')
        # Best of three repetitions, as for the peer.
        run = subprocess.run([str(binary),
                              '--benchmark_filter=^(BM_PrintTokenDocuments|BM_TokenDocumentsExpandOnly|'
                              'BM_TokenDocumentsPrintOnly)$',
                              '--benchmark_format=json', '--benchmark_repetitions=3'],
                             env={**os.environ, 'VESK_TOKEN_FILE': token_file}, check=True, capture_output=True,
                             text=True)
    finally:
        os.unlink(token_file)
    runs = [r for r in json.loads(run.stdout)['benchmarks'] if r.get('run_type') == 'iteration']

    def best_of(name):
        return min(r['real_time'] for r in runs if r['run_name'] == name) / 1e3  # milliseconds to seconds

    ours = best_of('BM_PrintTokenDocuments')
    tokens = sum(len(t) for t in token_lists)
    print(f'{len(token_lists)} files, {tokens} tokens, {size / 1e6:.1f} MB untokenized')
    print(f'printer (expand pass + print): {ours * 1e3:8.1f} ms')
    print(f'  expand pass alone:           {best_of("BM_TokenDocumentsExpandOnly") * 1e3:8.1f} ms')
    print(f'  printing alone:              {best_of("BM_TokenDocumentsPrintOnly") * 1e3:8.1f} ms')
    print(f'tokenize.untokenize:           {best * 1e3:8.1f} ms')
    print(f'ratio:                         {best / ours:8.1f}x')


if __name__ == '__main__':
    main()
