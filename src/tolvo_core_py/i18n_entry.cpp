// Python entry functions and classes of the i18n submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/compiled_catalog_class.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/pending_class.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/writing_direction.h"

namespace tolvo::py {
namespace {

constexpr const char* kValueParam[] = {"value"};
constexpr Signature kCanonicalizeLocale{"canonicalize_locale", nullptr, kValueParam, 0, 1, {}};
constexpr Signature kLocaleDirection{"locale_direction", nullptr, kValueParam, 0, 1, {}};

PyObject* canonicalize_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kCanonicalizeLocale, args, nargs, kwnames));
    std::string_view value = TOLVO_TRY(for_argument("value", extract_str(a[0])));
    auto locale = i18n::parse_canonical_locale(value);
    if (!locale) return fail_value_error(std::move(locale.error()));
    return to_py(i18n::write_canonical(*locale));
  });
}

PyObject* locale_direction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kLocaleDirection, args, nargs, kwnames));
    std::string_view value = TOLVO_TRY(for_argument("value", extract_str(a[0])));
    auto locale = i18n::parse_canonical_locale(value);
    if (!locale) return fail_value_error(std::move(locale.error()));
    std::optional<i18n::WritingDirection> direction = i18n::locale_direction(locale->id);
    if (!direction) return none();
    return to_py(i18n::direction_text(*direction));
  });
}

constexpr const char kCanonicalizeLocaleDoc[] =
    "canonicalize_locale(value)\n--\n\n"
    "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases.";

constexpr const char kLocaleDirectionDoc[] =
    "locale_direction(value)\n--\n\n"
    "Return the writing direction derived from a canonical locale's likely script.";

PyMethodDef functions[] = {
    {"canonicalize_locale", as_pycfunction(canonicalize_locale), METH_FASTCALL | METH_KEYWORDS,
     kCanonicalizeLocaleDoc},
    {"locale_direction", as_pycfunction(locale_direction), METH_FASTCALL | METH_KEYWORDS, kLocaleDirectionDoc},
};

constexpr const char* kTextCatalogParams[] = {"locale", "source", "origin"};
constexpr Signature kTextCatalogNew{"__new__", "TextCatalog", kTextCatalogParams, 0, 3, {}};
PyResult<void> convert_text_catalog_args(const std::array<PyObject*, 3>& a) {
  TOLVO_TRY(for_argument("locale", extract_str(a[0])));
  TOLVO_TRY(for_argument("source", extract_str(a[1])));
  TOLVO_TRY(for_argument("origin", extract_str(a[2])));
  return {};
}

PyTypeObject* text_catalog_class() {
  static PyTypeObject* cell = create_pending_class(
      "TextCatalog",
      "TextCatalog(locale, source, origin)\n--\n\n"
      "A checked expression-free source unit kept for compatibility.\n"
      "\n"
      "It holds the messages of one catalog source for one locale; `origin` names\n"
      "where the source came from in messages.",
      false, &pending_new<kTextCatalogNew, 3, convert_text_catalog_args>);
  return cell;
}

constexpr ClassEntry classes[] = {
    {"TextCatalog", text_catalog_class},
    {"CatalogCompiler", catalog_compiler_class},
    {"CompiledCatalog", get_compiled_catalog_type},
};

}  // namespace

std::span<PyMethodDef> i18n_functions() { return functions; }
std::span<const ClassEntry> i18n_classes() { return classes; }

}  // namespace tolvo::py
