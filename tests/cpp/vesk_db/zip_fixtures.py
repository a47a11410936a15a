"""Zip archives for the vendored archive's tests.

Usage: python3 zip_fixtures.py OUT_DIR

Writes archives made by Python's zipfile (stored, deflated, force_zip64,
70,000 entries), by `zip -P` (encrypted, when the zip program exists), and
crafted ones written here record by record to break one rule each: two
directory records on one local header, an entry that inflates past its
recorded size, sizes recorded far beyond the compressed bytes, a ZIP64
entry of 2**32 bytes, a bad CRC, compression method 12, a broken local
header signature, a Latin-1 entry.
"""

import os
import pathlib
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

ENTRIES = {
    'stdlib/os/path.pyi': b'def join(a: str, *p: str) -> str: ...\n',
    'a/c.pyi': b'x: int\r\ny: int\r\n',
    'a/b.pyi': b'b = 1\n',
    'x.pyi': 'caf\u00e9 = "\u20ac"\n'.encode(),
    'empty.pyi': b'',
    'latin1.pyi': b'caf\xe9 = 1\n',
    'big.pyi': b''.join(b'line %d\n' % i for i in range(20000)),
}


def write_zipfile(path, method, **kwargs):
    with zipfile.ZipFile(path, 'w', compression=method) as z:
        for name, data in ENTRIES.items():
            if kwargs.get('force_zip64'):
                with z.open(name, 'w', force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(name, data)


def crafted(path, entries, directory_entries=None, zip64=False):
    """An archive written record by record. `entries` are dicts with name
    (bytes), data (the stored bytes), method, crc, csize, usize, flags and
    local_signature; `directory_entries` lists (entry index, overrides) for
    the central directory (default: one record per entry); with `zip64` the
    records carry their sizes in ZIP64 extra fields."""
    out = bytearray()
    offsets = []
    for e in entries:
        offsets.append(len(out))
        out += struct.pack('<IHHHHHIIIHH', e.get('local_signature', 0x04034b50), 20, e.get('flags', 0),
                           e['method'], 0, 0, e['crc'], e['csize'] & 0xffffffff, e['usize'] & 0xffffffff,
                           len(e['name']), 0)
        out += e['name'] + e['data']
    directory_start = len(out)
    records = directory_entries or [(i, {}) for i in range(len(entries))]
    for i, overrides in records:
        e = {**entries[i], **overrides}
        extra = b''
        csize, usize = e['csize'], e['usize']
        if zip64:
            extra = struct.pack('<HHQQ', 1, 16, usize, csize)
            csize = usize = 0xffffffff
        out += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, e.get('flags', 0), e['method'], 0, 0, e['crc'],
                           csize, usize, len(e['name']), len(extra), 0, 0, 0, 0, offsets[i])
        out += e['name'] + extra
    directory_size = len(out) - directory_start
    out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(records), len(records), directory_size, directory_start, 0)
    pathlib.Path(path).write_bytes(bytes(out))


def entry(name, content, method=8, **overrides):
    stored = content
    if method == 8:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        stored = c.compress(content) + c.flush()
    e = {'name': name.encode(), 'data': stored, 'method': method, 'crc': zlib.crc32(content), 'csize': len(stored),
         'usize': len(content)}
    e.update(overrides)
    return e


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_zipfile(out / 'stored.zip', zipfile.ZIP_STORED)
    write_zipfile(out / 'deflated.zip', zipfile.ZIP_DEFLATED)
    write_zipfile(out / 'zip64.zip', zipfile.ZIP_DEFLATED, force_zip64=True)
    with zipfile.ZipFile(out / 'many.zip', 'w') as z:
        for i in range(70000):
            z.writestr(f'm/{i}.py', f'n = {i}\n')
    if shutil.which('zip'):
        src = out / 'plain'
        src.mkdir(exist_ok=True)
        (src / 'secret.pyi').write_bytes(b'hidden = 1\n')
        subprocess.run(['zip', '-q', '-P', 'pw', str(out / 'encrypted.zip'), 'secret.pyi'], cwd=src, check=True)
    text = b'print("hello")\n' * 50
    crafted(out / 'overlap.zip', [entry('a.py', text)], [(0, {}), (0, {})])
    crafted(out / 'inflates_more.zip', [entry('more.py', text, usize=100)])
    huge = entry('huge.py', b'x' * 5000, usize=4_000_000_000)
    huge['data'] = huge['data'].ljust(100, b'\0')
    huge['csize'] = 100
    crafted(out / 'huge_recorded.zip', [huge])
    crafted(out / 'zip64_4gib.zip', [entry('four.py', text, usize=2 ** 32)], zip64=True)
    crafted(out / 'zip64_plain.zip', [entry('small.py', text)], zip64=True)
    crafted(out / 'bad_crc.zip', [entry('crc.py', text, crc=zlib.crc32(text) ^ 1)])
    method12 = entry('bz.py', text, method=0)
    method12['method'] = 12
    crafted(out / 'method12.zip', [method12])
    crafted(out / 'local_signature.zip', [entry('sig.py', text, local_signature=0x04034b51)])
    crafted(out / 'stored_sizes.zip', [entry('sizes.py', text, method=0, usize=len(text) + 1)])
    whole = entry('cut.py', text)['data']
    crafted(out / 'truncated_stream.zip', [entry('cut.py', text, **{'data': whole[:-3], 'csize': len(whole) - 3})])
    crafted(out / 'trailing_bytes.zip', [entry('tail.py', text, **{'data': whole + b'junk', 'csize': len(whole) + 4})])
    for candidate in sorted(pathlib.Path('/root/.pyenv/versions').glob('*/lib/python*/test/**/zip_cp437_header.zip')) + \
            sorted(pathlib.Path('/usr/lib').glob('python3*/test/**/zip_cp437_header.zip')):
        shutil.copy(candidate, out / 'cp437.zip')
        with zipfile.ZipFile(candidate) as z:
            (out / 'cp437.names').write_text('\n'.join(z.namelist()) + '\n', encoding='utf-8')
        break


if __name__ == '__main__':
    main()
