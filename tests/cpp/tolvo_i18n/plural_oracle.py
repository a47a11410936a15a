"""Babel's plural categories of ICU's available locales (tags on standard
input), as JSON: tag -> {"N", "N.0", "N.50": cardinal, "oN": ordinal} for N in
0..200. Babel (CLDR 47) is the peer of the plural test; tags it does not know
are left out."""

import json
import sys
from decimal import Decimal
import babel
tags = sys.stdin.read().split()
out = {}
for tag in tags:
    try:
        loc = babel.Locale.parse(tag, sep="-")
    except Exception:
        continue
    row = {}
    for n in range(201):
        for text in (str(n), f"{n}.0", f"{n}.50"):
            row[text] = loc.plural_form(Decimal(text))
        row["o" + str(n)] = loc.ordinal_form(n)
    out[tag] = row
print(json.dumps(out))
