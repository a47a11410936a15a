// Python entry functions and classes of the i18n submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/compiled_catalog_class.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_core_py/text_catalog_class.h"
#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/writing_direction.h"

namespace tolvo::py {
namespace {

// Shared by both signatures, as each function takes the single argument `value`, read as a[0].
constexpr const char* kValueParam[] = {"value"};
constexpr Signature kCanonicalizeLocale{"canonicalize_locale", nullptr, kValueParam, 0, 1, {}};
constexpr Signature kLocaleDirection{"locale_direction", nullptr, kValueParam, 0, 1, {}};

PyObject* canonicalize_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kCanonicalizeLocale, args, nargs, kwnames));
    std::string_view value = TOLVO_TRY(for_argument("value", extract_str(a[0])));
    // Parsing does the validation and writing produces the canonical text, so the input's own
    // spelling is not kept: "EN-latn-us" is read and then written as "en-Latn-US".
    auto locale = i18n::parse_canonical_locale(value);
    // The parser's error is already the text for the user, so it is moved into the ValueError
    // unchanged.
    if (!locale) return fail_value_error(std::move(locale.error()));
    return to_py(i18n::write_canonical(*locale));
  });
}

PyObject* locale_direction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kLocaleDirection, args, nargs, kwnames));
    std::string_view value = TOLVO_TRY(for_argument("value", extract_str(a[0])));
    // Uses the same parser as canonicalize_locale, so both functions accept and refuse the same
    // strings, with the same error text.
    auto locale = i18n::parse_canonical_locale(value);
    if (!locale) return fail_value_error(std::move(locale.error()));
    // The lookup gets the `id` part of the parsed locale, not the string the caller passed, so
    // differences in letter case have been settled by then.
    std::optional<i18n::WritingDirection> direction = i18n::locale_direction(locale->id);
    // A valid locale without a known direction is an answer and not an error: "und" parses and
    // gives None, whereas a string that does not parse has already raised ValueError.
    if (!direction) return none();
    return to_py(i18n::direction_text(*direction));
  });
}

// The line before "--" is read by CPython as the text signature, so its name and parameter must
// agree with the signature constant and the method table.
constexpr const char kCanonicalizeLocaleDoc[] =
    "canonicalize_locale(value)\n--\n\n"
    "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- value (str): The locale identifier. Subtags are separated by hyphens\n"
    "  only (\"en_US\" is refused); letter case does not matter.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str: The canonical identifier: language and variants in lower case,\n"
    "  script in title case, region in upper case, extensions in canonical\n"
    "  order, and deprecated codes replaced by their CLDR aliases.\n"
    "\n"
    "  >>> canonicalize_locale(\"EN-latn-us\")\n"
    "  'en-Latn-US'\n"
    "  >>> canonicalize_locale(\"iw\")\n"
    "  'he'\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If `value` is empty or not a Unicode BCP 47 locale\n"
    "  identifier.";

// The "--" separator matters here too. The examples show the three outcomes a change must keep:
// "rtl" for "ar", "ltr" for "ja" and None for "und".
constexpr const char kLocaleDirectionDoc[] =
    "locale_direction(value)\n--\n\n"
    "Return the writing direction derived from a canonical locale's likely script.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- value (str): The locale identifier, read and canonicalised as\n"
    "  `canonicalize_locale` reads it.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str or None: \"ltr\" or \"rtl\", the direction of the locale's own\n"
    "  script subtag or else of the likely script of its language and region;\n"
    "  None when no direction is found (no likely script, or a script without\n"
    "  a direction such as Zyyy).\n"
    "\n"
    "  >>> locale_direction(\"ar\"), locale_direction(\"az-Arab\")\n"
    "  ('rtl', 'rtl')\n"
    "  >>> locale_direction(\"und-EG\"), locale_direction(\"ja\")\n"
    "  ('rtl', 'ltr')\n"
    "  >>> print(locale_direction(\"und\"))\n"
    "  None\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If `value` is empty or not a Unicode BCP 47 locale\n"
    "  identifier.";

// Both entries need METH_FASTCALL with METH_KEYWORDS, because the functions receive an argument
// array and keyword names. Without METH_KEYWORDS, Python would call them with one argument fewer
// than they declare.
PyMethodDef functions[] = {
    {"canonicalize_locale", as_pycfunction(canonicalize_locale), METH_FASTCALL | METH_KEYWORDS,
     kCanonicalizeLocaleDoc},
    {"locale_direction", as_pycfunction(locale_direction), METH_FASTCALL | METH_KEYWORDS, kLocaleDirectionDoc},
};

// Each entry pairs a class name with a function and not with a finished type object. Nothing is
// created while this table is initialised, which lets it be constexpr and need no running
// interpreter.
constexpr ClassEntry classes[] = {
    {"TextCatalog", text_catalog_class},
    {"CatalogCompiler", catalog_compiler_class},
    {"CompiledCatalog", get_compiled_catalog_type},
};

}  // namespace

// Both spans refer to static arrays in this translation unit and stay valid for the whole process.
// The methods are handed out as mutable because CPython takes a non-const PyMethodDef pointer,
// while the class entries stay const.
std::span<PyMethodDef> i18n_functions() { return functions; }
std::span<const ClassEntry> i18n_classes() { return classes; }

}  // namespace tolvo::py
