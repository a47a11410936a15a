"""Text-width throughput of our text_width next to wcwidth.wcswidth, in MB/s.

Usage: python3 bench/text_width.py [ROOT]     (default /usr/lib/python3.11)
Runs BM_TextWidthLibrary (bench/vesk_formatter/document_bench.cpp) from
build/dev (or the binary named by VESK_FORMATTER_BENCH) and wcwidth.wcswidth
over the same lines: every line of every .py file below ROOT, symbolic links
skipped. wcwidth (PyPI) is the benchmark's peer only.
"""

import json
import os
import pathlib
import subprocess
import sys
import time

import wcwidth

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent


def library_lines(root):
    lines = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith('.py') and not os.path.islink(path):
                data = open(path, 'rb').read()
                lines.extend(data.split(b'\n'))
    return lines


def wcwidth_mb_per_s(lines):
    size = sum(len(line) for line in lines)
    texts = [line.decode('utf-8', 'surrogateescape') for line in lines]
    best = float('inf')
    for _ in range(3):
        start = time.perf_counter()
        for text in texts:
            wcwidth.wcswidth(text)
        best = min(best, time.perf_counter() - start)
    return size, size / best / 1e6


def text_width_mb_per_s(root):
    binary = os.environ.get('VESK_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_formatter/vesk_formatter_bench')
    # Best of three repetitions, as for the peer.
    out = subprocess.run([str(binary), '--benchmark_filter=BM_TextWidthLibrary', '--benchmark_format=json',
                          '--benchmark_repetitions=3'],
                         env={**os.environ, 'VESK_BENCH_ROOT': root}, check=True, capture_output=True, text=True)
    runs = [run for run in json.loads(out.stdout)['benchmarks'] if run.get('run_type') == 'iteration']
    return max(run['bytes_per_second'] for run in runs) / 1e6


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    lines = library_lines(root)
    size, peer_speed = wcwidth_mb_per_s(lines)
    our_speed = text_width_mb_per_s(root)
    print(f'{len(lines)} lines, {size / 1e6:.1f} MB')
    print(f'text_width:      {our_speed:10.1f} MB/s')
    print(f'wcwidth.wcswidth:{peer_speed:10.1f} MB/s')
    print(f'ratio:           {our_speed / peer_speed:10.1f}x')


if __name__ == '__main__':
    main()
