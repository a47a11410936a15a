"""Display widths by Python's unicodedata, as runs "first last width" (hex
code points) over every assigned code point: controls (below U+0020 and
U+007F..U+009F), marks Mn and Me, format characters Cf and U+1160..U+11FF
take 0, East Asian Wide and Fullwidth 2, everything else 1. The first line is
the Unicode version of the data."""

import sys
import unicodedata


def width(cp):
    if cp < 0x20 or 0x7F <= cp < 0xA0 or 0x1160 <= cp <= 0x11FF:
        return 0
    ch = chr(cp)
    if unicodedata.category(ch) in ("Mn", "Me", "Cf"):
        return 0
    if unicodedata.east_asian_width(ch) in ("W", "F"):
        return 2
    return 1


def main():
    out = [unicodedata.unidata_version]
    run = None
    for cp in range(0x110000):
        if unicodedata.category(chr(cp)) == "Cn":
            if run:
                out.append("%x %x %d" % run)
                run = None
            continue
        w = width(cp)
        if run and run[2] == w and run[1] == cp - 1:
            run = (run[0], cp, w)
        else:
            if run:
                out.append("%x %x %d" % run)
            run = (cp, cp, w)
    if run:
        out.append("%x %x %d" % run)
    sys.stdout.write("\n".join(out) + "\n")


main()
