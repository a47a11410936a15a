// CompiledCatalog: the getters and methods of a compiled catalog. Every
// method reads its arguments by its signature, borrows the catalog, converts
// each argument, then runs; the methods whose services have not landed stop
// there with NotImplementedError, their argument errors already final.
#include "tolvo_core_py/compiled_catalog_class.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "tolvo_core_py/args.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "tolvo_i18n/compiler/rich_resolution.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/list_unit_format.h"
#include "tolvo_i18n/format/number_format.h"
#include "tolvo_i18n/format/temporal_grading.h"

namespace tolvo::py {
namespace {

// How a parameter is converted.
enum class Kind : uint8_t { kStr, kOptionalStr, kI32, kU8, kU32, kI64, kStrList };

// The largest parameter count (format_datetime).
constexpr size_t kMaxParams = 12;

struct Param {
  const char* name;
  Kind kind;
};

struct MethodSpec {
  const char* name;
  const char* doc;                // text signature layout
  std::span<const Param> params;  // in signature order
  int required;                   // leading parameters without default
};

constexpr Param kLocale{"locale", Kind::kStr};
constexpr Param kProfile{"profile", Kind::kStr};
constexpr Param kInput{"input", Kind::kStr};

constexpr Param kBrowserArtifact[] = {kLocale, {"request_json", Kind::kStr}};
constexpr Param kBrowserParserArtifact[] = {kLocale};
constexpr Param kResolve[] = {kLocale, {"message_id", Kind::kStr}, {"args_json", Kind::kStr},
                              {"attribute", Kind::kOptionalStr}};
constexpr Param kResolveRich[] = {kLocale,
                                  {"message_id", Kind::kStr},
                                  {"args_json", Kind::kStr},
                                  {"slot_names_json", Kind::kStr},
                                  {"attribute", Kind::kOptionalStr}};
constexpr Param kValue[] = {kLocale, kProfile, {"value", Kind::kStr}};
constexpr Param kParse[] = {kLocale, kProfile, kInput};
constexpr Param kCurrency[] = {kLocale, kProfile, {"value", Kind::kStr}, {"currency", Kind::kStr}};
constexpr Param kDate[] = {kLocale, kProfile, {"year", Kind::kI32}, {"month", Kind::kU8}, {"day", Kind::kU8}};
constexpr Param kDateSegments[] = {kLocale, kProfile, {"year", Kind::kStr}, {"month", Kind::kStr}, {"day", Kind::kStr}};
constexpr Param kTime[] = {kLocale, kProfile, {"hour", Kind::kU8}, {"minute", Kind::kU8}, {"second", Kind::kU8},
                           {"nanosecond", Kind::kU32}};
constexpr Param kTimeSegments[] = {kLocale, kProfile, {"hour", Kind::kStr}, {"minute", Kind::kStr},
                                   {"second", Kind::kOptionalStr}, {"day_period", Kind::kOptionalStr}};
constexpr Param kDateTime[] = {kLocale,
                               kProfile,
                               {"year", Kind::kI32},
                               {"month", Kind::kU8},
                               {"day", Kind::kU8},
                               {"hour", Kind::kU8},
                               {"minute", Kind::kU8},
                               {"second", Kind::kU8},
                               {"nanosecond", Kind::kU32},
                               {"time_zone", Kind::kStr},
                               {"offset_seconds", Kind::kI32},
                               {"epoch_seconds", Kind::kI64}};
constexpr Param kDateTimeSegments[] = {kLocale,
                                       kProfile,
                                       {"year", Kind::kStr},
                                       {"month", Kind::kStr},
                                       {"day", Kind::kStr},
                                       {"hour", Kind::kStr},
                                       {"minute", Kind::kStr},
                                       {"second", Kind::kOptionalStr},
                                       {"day_period", Kind::kOptionalStr}};
constexpr Param kUnit[] = {kLocale, kProfile, {"value", Kind::kStr}, {"unit", Kind::kStr}};
constexpr Param kList[] = {kLocale, kProfile, {"values", Kind::kStrList}};

// The methods after `artifact_json`, in the class's order; the index of
// `format` and `resolve_json` is fixed below.
constexpr MethodSpec kMethods[] = {
    {"browser_artifact_json", "browser_artifact_json($self, locale, request_json)\n--\n\n", kBrowserArtifact, 2},
    {"browser_parser_artifact_json", "browser_parser_artifact_json($self, locale)\n--\n\n", kBrowserParserArtifact, 1},
    {"format", "format($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n", kResolve, 2},
    {"resolve_json", "resolve_json($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n", kResolve, 2},
    {"resolve_rich_json",
     "resolve_rich_json($self, locale, message_id, args_json, slot_names_json, attribute=None)\n--\n\n", kResolveRich,
     4},
    {"format_number", "format_number($self, locale, profile, value)\n--\n\n", kValue, 3},
    {"parse_number_json", "parse_number_json($self, locale, profile, input)\n--\n\n", kParse, 3},
    {"format_percent", "format_percent($self, locale, profile, value)\n--\n\n", kValue, 3},
    {"parse_percent_json", "parse_percent_json($self, locale, profile, input)\n--\n\n", kParse, 3},
    {"format_currency", "format_currency($self, locale, profile, value, currency)\n--\n\n", kCurrency, 4},
    {"format_date", "format_date($self, locale, profile, year, month, day)\n--\n\n", kDate, 5},
    {"parse_date_json", "parse_date_json($self, locale, profile, input)\n--\n\n", kParse, 3},
    {"parse_date_segments_json", "parse_date_segments_json($self, locale, profile, year, month, day)\n--\n\n",
     kDateSegments, 5},
    {"format_time", "format_time($self, locale, profile, hour, minute, second, nanosecond)\n--\n\n", kTime, 6},
    {"parse_time_json", "parse_time_json($self, locale, profile, input)\n--\n\n", kParse, 3},
    {"parse_time_segments_json",
     "parse_time_segments_json($self, locale, profile, hour, minute, second, day_period)\n--\n\n", kTimeSegments, 6},
    {"format_datetime",
     "format_datetime($self, locale, profile, year, month, day, hour, minute, second, nanosecond, time_zone, "
     "offset_seconds, epoch_seconds)\n--\n\n",
     kDateTime, 12},
    {"parse_datetime_json", "parse_datetime_json($self, locale, profile, input)\n--\n\n", kParse, 3},
    {"parse_datetime_segments_json",
     "parse_datetime_segments_json($self, locale, profile, year, month, day, hour, minute, second, day_period)"
     "\n--\n\n",
     kDateTimeSegments, 9},
    {"format_relative_time", "format_relative_time($self, locale, profile, value, unit)\n--\n\n", kUnit, 4},
    {"format_list", "format_list($self, locale, profile, values)\n--\n\n", kList, 3},
    {"format_unit", "format_unit($self, locale, profile, value, unit)\n--\n\n", kUnit, 4},
};
constexpr size_t kFormat = 2;
constexpr size_t kResolveJson = 3;
constexpr size_t kResolveRichJson = 4;
static_assert(std::string_view(kMethods[kFormat].name) == "format");
static_assert(std::string_view(kMethods[kResolveJson].name) == "resolve_json");
static_assert(std::string_view(kMethods[kResolveRichJson].name) == "resolve_rich_json");

// A converted argument; monostate for an omitted optional one.
using Value = std::variant<std::monostate, std::string_view, std::optional<std::string_view>, int64_t, uint64_t,
                           std::vector<std::string>>;

template <class T, class U>
PyResult<Value> widen(PyResult<U> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return Value(T(*value));
}

PyResult<Value> convert(const Param& param, PyObject* obj) {
  switch (param.kind) {
    case Kind::kStr: return for_argument(param.name, widen<std::string_view>(extract_str(obj)));
    case Kind::kOptionalStr:
      return for_argument(param.name, widen<std::optional<std::string_view>>(extract_optional_str(obj)));
    case Kind::kI32: return for_argument(param.name, widen<int64_t>(extract_i32(obj)));
    case Kind::kU8: return for_argument(param.name, widen<uint64_t>(extract_u8(obj)));
    case Kind::kU32: return for_argument(param.name, widen<uint64_t>(extract_u32(obj)));
    case Kind::kI64: return for_argument(param.name, widen<int64_t>(extract_i64(obj)));
    case Kind::kStrList: return for_argument(param.name, widen<std::vector<std::string>>(extract_str_vec(obj)));
  }
  vesk::stop("unknown parameter kind");
}

std::string_view text_at(const std::array<Value, kMaxParams>& values, size_t i) {
  return std::get<std::string_view>(values[i]);
}
int64_t signed_at(const std::array<Value, kMaxParams>& values, size_t i) { return std::get<int64_t>(values[i]); }
uint32_t unsigned_at(const std::array<Value, kMaxParams>& values, size_t i) {
  return static_cast<uint32_t>(std::get<uint64_t>(values[i]));
}

// The formatting methods that have landed; the others raise
// NotImplementedError once their arguments are converted.
PyResult<PyRef> call_formatting(const MethodSpec& method, const i18n::LoadedCatalog& catalog,
                                const std::array<Value, kMaxParams>& v) {
  const std::string_view name = method.name;
  std::expected<std::string, i18n::I18nError> text;
  if (name == "format_date") {
    text = i18n::format_date_value(catalog.formats, text_at(v, 0), text_at(v, 1), static_cast<int32_t>(signed_at(v, 2)),
                                   unsigned_at(v, 3), unsigned_at(v, 4));
  } else if (name == "format_time") {
    text = i18n::format_time_value(catalog.formats, text_at(v, 0), text_at(v, 1), unsigned_at(v, 2), unsigned_at(v, 3),
                                   unsigned_at(v, 4), unsigned_at(v, 5));
  } else if (name == "format_datetime") {
    text = i18n::format_datetime_value(catalog.formats, text_at(v, 0), text_at(v, 1),
                                       static_cast<int32_t>(signed_at(v, 2)), unsigned_at(v, 3), unsigned_at(v, 4),
                                       unsigned_at(v, 5), unsigned_at(v, 6), unsigned_at(v, 7), unsigned_at(v, 8),
                                       text_at(v, 9), static_cast<int32_t>(signed_at(v, 10)), signed_at(v, 11));
  } else if (name == "format_number") {
    text = i18n::number_formatter_for_profile(catalog.formats.number, text_at(v, 0), text_at(v, 1), text_at(v, 2));
  } else if (name == "format_percent") {
    text = i18n::format_percent(catalog.formats.percent, text_at(v, 0), text_at(v, 1), text_at(v, 2));
  } else if (name == "format_currency") {
    text = i18n::format_currency(catalog.formats.currency, text_at(v, 0), text_at(v, 1), text_at(v, 2), text_at(v, 3));
  } else if (name == "format_list") {
    text = i18n::format_list(catalog.formats.list, text_at(v, 0), text_at(v, 1), std::get<std::vector<std::string>>(v[2]));
  } else if (name == "format_unit") {
    text = i18n::format_unit(catalog.formats.unit, text_at(v, 0), text_at(v, 1), text_at(v, 2), text_at(v, 3));
  } else if (name == "format_relative_time") {
    text = i18n::format_relative_time(catalog.formats.relative_time, text_at(v, 0), text_at(v, 1), text_at(v, 2),
                                      text_at(v, 3));
  } else if (name == "parse_date_json") {
    text = i18n::parse_date_json(catalog.formats, text_at(v, 0), text_at(v, 1), text_at(v, 2));
  } else if (name == "parse_date_segments_json") {
    text = i18n::parse_date_segments_json(catalog.formats, text_at(v, 0), text_at(v, 1), text_at(v, 2),
                                          text_at(v, 3), text_at(v, 4));
  } else {
    return not_implemented((std::string("CompiledCatalog.") + method.name + "()").c_str());
  }
  if (!text) return std::unexpected(i18n_error_to_python(std::move(text.error())));
  return to_py(*text);
}

// The body shared by every method of kMethods.
PyObject* call_method(size_t index, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    const MethodSpec& method = kMethods[index];
    std::array<const char*, kMaxParams> names{};
    for (size_t i = 0; i < method.params.size(); ++i) names[i] = method.params[i].name;
    const Signature signature{method.name, "CompiledCatalog",
                              std::span<const char* const>(names.data(), method.params.size()), 0, method.required,
                              {}};
    std::array<PyObject*, kMaxParams> slots{};
    TOLVO_TRY_VOID(read_fastcall(signature, args, nargs, kwnames, std::span(slots.data(), method.params.size())));
    auto catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    std::array<Value, kMaxParams> values;
    for (size_t i = 0; i < method.params.size(); ++i) {
      if (slots[i] != nullptr) values[i] = TOLVO_TRY(convert(method.params[i], slots[i]));
    }
    if (index == kResolveRichJson) {
      std::optional<std::string_view> attribute;
      if (slots[4] != nullptr) attribute = std::get<std::optional<std::string_view>>(values[4]);
      auto rich = i18n::resolve_rich_json((*catalog)->loaded, text_at(values, 0), text_at(values, 1),
                                          text_at(values, 2), text_at(values, 3), attribute);
      if (!rich) return std::unexpected(i18n_error_to_python(std::move(rich.error())));
      return to_py(*rich);
    }
    if (index != kFormat && index != kResolveJson) {
      return call_formatting(method, (*catalog)->loaded, values);
    }
    const std::string_view args_json =
        slots[2] != nullptr ? std::get<std::string_view>(values[2]) : std::string_view("{}");
    std::optional<std::string_view> attribute;
    if (slots[3] != nullptr) attribute = std::get<std::optional<std::string_view>>(values[3]);
    const std::string_view locale = std::get<std::string_view>(values[0]);
    auto resolution = i18n::resolve_message_json((*catalog)->loaded, locale, std::get<std::string_view>(values[1]),
                                                 args_json, attribute);
    if (!resolution) return std::unexpected(i18n_error_to_python(std::move(resolution.error())));
    if (index == kFormat) return to_py(resolution->text);
    return to_py(i18n::write_resolution_json(*resolution));
  });
}

template <size_t I>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_method(I, self, args, nargs, kwnames);
}

template <size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> method_functions(std::index_sequence<I...>) {
  return {as_pycfunction(method<I>)...};
}

constexpr size_t kMethodCount = std::size(kMethods);
const std::array<PyCFunction, kMethodCount> kMethodFunctions = method_functions(std::make_index_sequence<kMethodCount>());

PyObject* artifact_json(PyObject* self, PyObject*) {
  return guarded([&]() -> PyResult<PyRef> {
    auto catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    return to_py((*catalog)->artifact_json);
  });
}

PyObject* get_schema_version(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    TOLVO_TRY(borrow_compiled_catalog(self));
    return to_py(uint64_t{1});
  });
}

PyObject* get_revision(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    auto catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    return to_py((*catalog)->loaded.revision);
  });
}

PyObject* get_formats_revision(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    auto catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    return to_py((*catalog)->loaded.formats_revision);
  });
}

PyGetSetDef getters[] = {
    {"schema_version", get_schema_version, nullptr, nullptr, nullptr},
    {"revision", get_revision, nullptr, nullptr, nullptr},
    {"formats_revision", get_formats_revision, nullptr, nullptr, nullptr},
};

// The method definitions live as long as the class.
std::array<PyMethodDef, kMethodCount + 1> method_defs() {
  std::array<PyMethodDef, kMethodCount + 1> defs{};
  defs[0] = {"artifact_json", artifact_json, METH_NOARGS, "artifact_json($self)\n--\n\n"};
  for (size_t i = 0; i < kMethodCount; ++i) {
    defs[i + 1] = {kMethods[i].name, kMethodFunctions[i], METH_FASTCALL | METH_KEYWORDS, kMethods[i].doc};
  }
  return defs;
}

}  // namespace

PyTypeObject* get_compiled_catalog_type() {
  static PyTypeObject* cell = [] {
    static std::array<PyMethodDef, kMethodCount + 1> defs = method_defs();
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<CompiledCatalogRecord>)}};
    PyTypeObject* type = create_class({"CompiledCatalog", "Immutable checked project catalog and runtime.",
                                       sizeof(Object<CompiledCatalogRecord>), false, false, slots, nullptr});
    // Members are entered one by one so that the class lists them in their
    // documented order: the getters, then the methods.
    for (PyGetSetDef& getter : getters) {
      PyRef descriptor = PyRef::steal(PyDescr_NewGetSet(type, &getter));
      if (!descriptor) vesk::stop("failed to create type object for `CompiledCatalog`");
      set_class_attribute(type, getter.name, descriptor.get());
    }
    for (PyMethodDef& def : defs) {
      PyRef descriptor = PyRef::steal(PyDescr_NewMethod(type, &def));
      if (!descriptor) vesk::stop("failed to create type object for `CompiledCatalog`");
      set_class_attribute(type, def.ml_name, descriptor.get());
    }
    return type;
  }();
  return cell;
}

PyResult<SharedBorrow<CompiledCatalogRecord>> borrow_compiled_catalog(PyObject* self) {
  TOLVO_TRY_VOID(check_instance(self, get_compiled_catalog_type(), "CompiledCatalog"));
  return SharedBorrow<CompiledCatalogRecord>::take(self);
}

}  // namespace tolvo::py
