"""Parse throughput of our JavaScript parser (tools/jsast --time), and of
parse + scope analysis (--time-scopes), against esprima-fork's
parseModule(text, {'range': True}) (which runs its own early-error checks)
over the same files, in one run: the regular .js files of
/usr/lib/node_modules and /usr/share/javascript (the parser's test corpus).

  JSAST=build/dev/tools/jsast python3 bench/js_parser.py [--largest N] [--rounds R]

Prints MB/s of each and the ratio. --largest N takes the N largest files
only (default: all). esprima-fork is a test and benchmark tool only
(requirements-test.txt), never a dependency of the package.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'oracles'))
from timing import best_seconds  # noqa: E402
from js_oracle import corpus, esprima_parse_quietly, read  # noqa: E402

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--largest', type=int, default=0)
    parser.add_argument('--rounds', type=int, default=3)
    args = parser.parse_args()
    jsast = os.environ.get('JSAST', 'build/dev/tools/jsast')
    files = sorted(corpus(), key=os.path.getsize, reverse=True)
    if args.largest:
        files = files[:args.largest]
    texts = [read(path) for path in files]
    size = sum(len(t.encode()) for t in texts)
    def jsast_seconds(mode):
        out = subprocess.run([jsast, mode, '--repeat', str(max(args.rounds, 5)), *files],
                             capture_output=True, text=True, check=True).stdout.split()
        return float(out[out.index('seconds') + 1])

    parse = jsast_seconds('--time')
    both = jsast_seconds('--time-scopes')
    theirs = best_seconds(esprima_parse_quietly, texts, args.rounds)
    mb = size / 1e6
    print(f'{len(files)} files, {mb:.2f} MB')
    print(f'ours, parse (jsast --time):                 {mb / parse:10.1f} MB/s  {theirs / parse:6.0f}x')
    print(f'ours, parse + scopes (jsast --time-scopes): {mb / both:10.1f} MB/s  {theirs / both:6.0f}x')
    print(f'esprima-fork parseModule:                   {mb / theirs:10.3f} MB/s')
    return 0


if __name__ == '__main__':
    sys.exit(main())
