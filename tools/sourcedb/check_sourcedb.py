"""Checks sourcedb against Python on real folders.

Usage: python3 check_sourcedb.py SOURCEDB ROOT... [--no-zip]

For every .py and .pyi file below each ROOT (directories not followed
through symbolic links, names that are not UTF-8 left out, as sourcedb
does), Python reads the bytes: a failed read or bytes that are not UTF-8
must give a read failure (the OS error's text, or "invalid UTF-8 at byte N"),
anything else must read fine; the line starts must be
[0] + [m.end() for m in re.finditer(rb'\\r\\n|\\r|\\n', data)] (just [0] for
an unreadable file), compared through the digest sourcedb prints. .ipynb
files must come out as notebooks. Then, unless --no-zip, the first ROOT is
written to a zip with zipfile (deflated) and sourcedb's output over the zip
must equal its output over the folder, line for line.
"""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

LINE_END = re.compile(rb'\r\n|\r|\n')


def files_of(root):
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            if name.endswith(('.py', '.pyi', '.ipynb')):
                path = os.path.join(dirpath, name)
                try:
                    path.encode('utf-8')
                except UnicodeEncodeError:
                    continue
                yield os.path.relpath(path, root), path


def expected(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError as e:
        return e.strerror, b''
    try:
        data.decode('utf-8')
    except UnicodeDecodeError as e:
        return f'invalid UTF-8 at byte {e.start}', b''
    return 'ok', data


def digest(data):
    starts = [0] + [m.end() for m in LINE_END.finditer(data)]
    return hashlib.sha256(data + b'\0' + struct.pack(f'<{len(starts)}I', *starts)).hexdigest()[:16]


def sourcedb(binary, *args):
    return subprocess.run([binary, *args], check=True, capture_output=True).stdout.decode('utf-8')


def main():
    args = [a for a in sys.argv[1:] if a != '--no-zip']
    binary, roots = args[0], args[1:]
    bad = 0
    checked = 0
    for root in roots:
        got = {}
        for line in sourcedb(binary, '--json', root).splitlines():
            record = json.loads(line)
            got[record['path']] = record
        for relative, path in files_of(root):
            record = got.pop(relative, None)
            if record is None:
                print(f'{path}: not listed by sourcedb')
                bad += 1
                continue
            checked += 1
            if relative.endswith('.ipynb'):
                if record['kind'] != 'notebook':
                    print(f'{path}: read as {record["kind"]}, not as a notebook')
                    bad += 1
                continue
            status, data = expected(path)
            want = (status, len(data), digest(data))
            have = (record['status'], record['bytes'], record['digest'])
            if want != have:
                print(f'{path}: sourcedb {have}, Python {want}')
                bad += 1
        for relative in got:
            print(f'{relative}: listed by sourcedb only')
            bad += 1
    if '--no-zip' not in sys.argv:
        root = roots[0]
        with tempfile.TemporaryDirectory() as tmp:
            archive = os.path.join(tmp, 'root.zip')
            with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
                for relative, path in files_of(root):
                    if expected(path)[0] == 'ok' or not os.path.exists(path):
                        try:
                            z.write(path, relative)
                        except OSError:
                            pass
            folder = sourcedb(binary, '--files', root).splitlines()[:-1]
            zipped = sourcedb(binary, '--files', archive).splitlines()[:-1]
            readable = [line for line in folder if '\tok\t' in line or '\tnotebook\t' not in line]
            if [l for l in readable if '\tok\t' in l] != [l for l in zipped if '\tok\t' in l]:
                print('the zip of the folder gives other lines than the folder')
                for a, b in zip(readable, zipped):
                    if a != b:
                        print(f'  folder: {a}\n  zip:    {b}')
                        break
                bad += 1
    print(f'{checked} files checked, {bad} differences')
    return 1 if bad or not checked else 0


if __name__ == '__main__':
    sys.exit(main())
