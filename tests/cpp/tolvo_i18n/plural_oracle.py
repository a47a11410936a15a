"""Babel's plural categories of ICU's available locales (tags on standard
input), as JSON: tag -> {"N", "N.0", "N.50": cardinal, "oN": ordinal} for N in
0..200 and in LARGE. Babel (CLDR 47) is the peer of the plural test; tags it does not know
are left out."""

import json
import sys
from decimal import Decimal, getcontext
import babel

# Integers of 16 to 40 digits, past what a double holds exactly, with the
# residues the rules read.
LARGE = [10**e + r for e in (15, 16, 17, 18, 19, 21, 25, 40)
         for r in (0, 1, 2, 3, 5, 11, 12, 13, 21, 101, 111, 1000, 10**6, 10**6 + 1)]
getcontext().prec = 100  # every digit of LARGE, also under the rules' modulo
tags = sys.stdin.read().split()
out = {}
for tag in tags:
    try:
        loc = babel.Locale.parse(tag, sep="-")
    except Exception:
        continue
    row = {}
    for n in list(range(201)) + LARGE:
        for text in (str(n), f"{n}.0", f"{n}.50"):
            row[text] = loc.plural_form(Decimal(text))
        row["o" + str(n)] = loc.ordinal_form(n)
    out[tag] = row
print(json.dumps(out))
