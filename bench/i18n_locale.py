"""Per-call time of canonicalize_locale and locale_direction, against Babel.

Runs over the tags of ICU's available locales (read from the linked ICU
library through ctypes, written with hyphens: "az-Cyrl-AZ"). Times, best of
several rounds, one call per tag of:
  - canonicalize_locale(tag);
  - locale_direction(tag);
  - Babel's Locale.parse(tag, sep="-"), the peer (a tag Babel does not know
    raises, and the exception is caught inside the timed loop);
then prints nanoseconds per call and the ratio of Babel's time to ours.

    PYTHONPATH=build/dev/stage python3 bench/i18n_locale.py

Babel is the benchmark's peer only (requirements-test.txt).
"""

import ctypes
import ctypes.util
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

try:
    from tolvo_core import i18n
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")
try:
    import babel
    from babel import Locale
except ImportError:
    raise SystemExit("Babel, the peer of this benchmark, is missing: run scripts/setup --test")

ROUNDS = 7


def icu_available_tags():
    """The BCP 47 tags of ICU's available locales, in ICU's order."""
    path = ctypes.util.find_library("icuuc")
    if path is None:
        raise SystemExit("the ICU common library is not installed")
    library = ctypes.CDLL(path)
    version = re.search(r"\.so\.(\d+)", os.path.realpath(path)) or re.search(r"(\d+)", path)
    suffix = f"_{version.group(1)}"
    count = getattr(library, "uloc_countAvailable" + suffix)()
    get_available = getattr(library, "uloc_getAvailable" + suffix)
    get_available.restype = ctypes.c_char_p
    to_tag = getattr(library, "uloc_toLanguageTag" + suffix)
    tags = []
    buffer = ctypes.create_string_buffer(200)
    for index in range(count):
        status = ctypes.c_int(0)
        length = to_tag(get_available(index), buffer, len(buffer), 1, ctypes.byref(status))
        if status.value > 0:
            raise SystemExit(f"ICU could not write the tag of locale {index}")
        tags.append(buffer.raw[:length].decode("ascii"))
    return tags


def babel_parse(tag):
    try:
        Locale.parse(tag, sep="-")
    except (ValueError, babel.UnknownLocaleError):
        pass


def main():
    tags = icu_available_tags()
    unknown = 0
    for tag in tags:
        try:
            Locale.parse(tag, sep="-")
        except (ValueError, babel.UnknownLocaleError):
            unknown += 1
    timings = {
        "canonicalize_locale": best_seconds(i18n.canonicalize_locale, tags, ROUNDS),
        "locale_direction": best_seconds(i18n.locale_direction, tags, ROUNDS),
        f"babel {babel.__version__} Locale.parse": best_seconds(babel_parse, tags, ROUNDS),
    }
    peer = timings[f"babel {babel.__version__} Locale.parse"]
    print(f"{len(tags)} tags of ICU's available locales ({unknown} unknown to Babel), best of {ROUNDS}")
    for name, seconds in timings.items():
        print(f"  {name:32} {seconds / len(tags) * 1e9:8.0f} ns/call   babel/ours {peer / seconds:6.1f}x")


if __name__ == "__main__":
    main()
