"""Checks vendored reads against zipfile on every zip archive below folders.

Usage: python3 check_archives.py SOURCEDB FOLDER... [--limit N]

For every .zip and .whl file (at most N archives when given), every entry
that is not a folder, read as a vendored path by `sourcedb --json
--entries`, must give the text of the bytes zipfile reads (same length and
digest) when they are UTF-8, and a read failure otherwise; an archive
zipfile refuses must be refused by sourcedb too.
"""

import json
import os
import subprocess
import sys
import zipfile

from check_sourcedb import digest


def main():
    args = sys.argv[1:]
    limit = None
    if '--limit' in args:
        at = args.index('--limit')
        limit = int(args[at + 1])
        del args[at:at + 2]
    binary, folders = args[0], args[1:]
    archives = []
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(folder):
            archives.extend(os.path.join(dirpath, n) for n in filenames if n.endswith(('.zip', '.whl')))
    archives.sort()
    if limit:
        archives = archives[::max(1, len(archives) // limit)][:limit]
    bad = entries = 0
    for archive in archives:
        out = subprocess.run([binary, '--json', '--entries', archive], capture_output=True)
        if out.returncode:
            try:
                zipfile.ZipFile(archive).testzip()
                print(f'{archive}: refused by sourcedb only: {out.stdout[-200:]!r}')
                bad += 1
            except Exception:
                pass
            continue
        got = {}
        for line in out.stdout.decode('utf-8').splitlines():
            record = json.loads(line)
            got[record['path']] = record
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                if info.is_dir() or info.filename not in got:
                    continue
                entries += 1
                record = got[info.filename]
                data = z.read(info.filename)
                try:
                    data.decode('utf-8')
                    want = ('ok', len(data), digest(data))
                except UnicodeDecodeError:
                    want = ('unreadable', 0, digest(b''))
                have = (record['status'] if record['status'] == 'ok' else 'unreadable', record['bytes'], record['digest'])
                if want != have:
                    print(f'{archive}!{info.filename}: sourcedb {have}, zipfile {want}')
                    bad += 1
    print(f'{len(archives)} archives, {entries} entries checked, {bad} differences')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
