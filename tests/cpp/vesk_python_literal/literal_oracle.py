"""Reference texts for the literal tests, from the interpreter itself.

  literal_oracle.py floats N SEED    N lines "<hex bits> <repr>" of random
                                     finite non-negative doubles
  literal_oracle.py strings N SEED   N lines "<hex UTF-8> <repr>" of random
                                     strings of characters the interpreter's
                                     Unicode database assigns
"""

import random
import struct
import sys
import unicodedata


def random_double(rng):
    kind = rng.randrange(4)
    if kind == 0:  # any bit pattern
        while True:
            value = struct.unpack('<d', rng.getrandbits(63).to_bytes(8, 'little'))[0]
            if value == value and value != float('inf'):
                return value
    if kind == 1:  # magnitudes around the switch between positional and exponent forms
        return rng.random() * 10.0 ** rng.randint(-8, 19)
    if kind == 2:  # integers, exact and inexact
        return float(rng.randint(0, 10 ** rng.randint(1, 18)))
    # short decimal texts
    return float(f'{rng.randint(0, 10 ** rng.randint(1, 7))}e{rng.randint(-12, 20)}')


POOLS = [
    [chr(c) for c in range(0x20, 0x7F)],
    ['\'', '"', '\\', '\t', '\n', '\r', '\x00', '\x1b', '\x7f'],
    [chr(c) for c in range(0x80, 0x800)],
    [chr(c) for c in range(0x800, 0x10000) if not 0xD800 <= c <= 0xDFFF],
    [chr(c) for c in range(0x10000, 0x110000, 7)],
]


def random_string(rng):
    chars = []
    for _ in range(rng.randint(0, 12)):
        while True:
            c = rng.choice(rng.choice(POOLS))
            if unicodedata.category(c) != 'Cn':
                break
        chars.append(c)
    return ''.join(chars)


def main():
    what, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        if what == 'floats':
            value = random_double(rng)
            out.append(f'{struct.unpack("<Q", struct.pack("<d", value))[0]:016x} {value!r}')
        else:
            text = random_string(rng)
            out.append(f'{text.encode().hex()} {text!r}')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
