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

constexpr ClassEntry classes[] = {
    {"TextCatalog", text_catalog_class},
    {"CatalogCompiler", catalog_compiler_class},
    {"CompiledCatalog", get_compiled_catalog_type},
};

}  // namespace

std::span<PyMethodDef> i18n_functions() { return functions; }
std::span<const ClassEntry> i18n_classes() { return classes; }

}  // namespace tolvo::py
