// CompiledCatalog: the getters and methods of a compiled catalog. Every
// method reads its arguments by its signature, borrows the catalog, converts
// each argument, then runs.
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
#include "vesk_support/stop.h"
#include "tolvo_i18n/compiler/browser_artifact.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "tolvo_i18n/compiler/rich_resolution.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/list_unit_format.h"
#include "tolvo_i18n/format/number_format.h"
#include "tolvo_i18n/format/number_input.h"
#include "tolvo_i18n/format/temporal_grading.h"

namespace tolvo::py {
namespace {

// How a parameter is converted.
enum class Kind : uint8_t { kStr, kOptionalStr, kI32, kU8, kU32, kI64, kStrList };

// The largest parameter count (format_datetime).
constexpr size_t kMaxParams = 12;

// The name is used twice: copied into kParamNames for the Signature, and put into the error when a
// conversion fails.
struct Param {
  const char* name;
  Kind kind;
};

// One row drives a whole method: its PyMethodDef, its Signature and the conversion of its
// arguments. The defaults shown in `doc` are text only; `required` permits the omission and
// run_method supplies the value, so the three must be changed together.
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
// `args_json` may be omitted but is a plain kStr, so an explicit None goes through the str
// conversion; `attribute` accepts None as well as omission.
constexpr Param kResolve[] = {kLocale, {"message_id", Kind::kStr}, {"args_json", Kind::kStr},
                              {"attribute", Kind::kOptionalStr}};
// Here `args_json` has no default, since the required `slot_names_json` follows it; the first four
// parameters are required.
constexpr Param kResolveRich[] = {kLocale,
                                  {"message_id", Kind::kStr},
                                  {"args_json", Kind::kStr},
                                  {"slot_names_json", Kind::kStr},
                                  {"attribute", Kind::kOptionalStr}};
// The value travels as text and is handed to the formatter as such; no float conversion takes
// place in this layer.
constexpr Param kValue[] = {kLocale, kProfile, {"value", Kind::kStr}};
constexpr Param kParse[] = {kLocale, kProfile, kInput};
constexpr Param kCurrency[] = {kLocale, kProfile, {"value", Kind::kStr}, {"currency", Kind::kStr}};
// The kinds limit the width, not the calendar: a month of 13 fits kU8 and is passed on to
// format_date_value.
constexpr Param kDate[] = {kLocale, kProfile, {"year", Kind::kI32}, {"month", Kind::kU8}, {"day", Kind::kU8}};
constexpr Param kDateSegments[] = {kLocale, kProfile, {"year", Kind::kStr}, {"month", Kind::kStr}, {"day", Kind::kStr}};
constexpr Param kTime[] = {kLocale, kProfile, {"hour", Kind::kU8}, {"minute", Kind::kU8}, {"second", Kind::kU8},
                           {"nanosecond", Kind::kU32}};
// `second` and `day_period` accept None, yet they count among the six required parameters: a
// caller has to pass them, even if as None.
constexpr Param kTimeSegments[] = {kLocale, kProfile, {"hour", Kind::kStr}, {"minute", Kind::kStr},
                                   {"second", Kind::kOptionalStr}, {"day_period", Kind::kOptionalStr}};
// Twelve parameters, exactly kMaxParams. A longer list needs that constant raised first, because
// the slot array, Args and ParamNames are all sized by it. run_method reads the arguments by their
// position in this list, so reordering it means changing the indexes there.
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
// As with the time segments, the two optional texts at positions 7 and 8 may be None but must be
// passed.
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
// A method can have one kStrList parameter at most, as Args has room for a single list.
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
// Indexes into kMethods of the methods that run.
constexpr size_t kFormat = 2;
// These constants are row numbers of kMethods counted from 0, and the same number selects the case
// in run_method. Inserting a row shifts those after it, so their constants have to move too.
constexpr size_t kResolveJson = 3;
constexpr size_t kResolveRichJson = 4;
constexpr size_t kFormatNumber = 5;
constexpr size_t kFormatPercent = 7;
constexpr size_t kFormatCurrency = 9;
constexpr size_t kFormatDate = 10;
constexpr size_t kFormatTime = 13;
constexpr size_t kFormatDatetime = 16;
constexpr size_t kFormatRelativeTime = 19;
constexpr size_t kFormatList = 20;
constexpr size_t kFormatUnit = 21;
// Comparing through string_view compares the characters, not the pointers, and works at compile
// time.
constexpr bool method_at(size_t index, std::string_view name) { return kMethods[index].name == name; }
// Ties each constant to its row at build time. Without it, a swapped pair such as `format_number`
// and `parse_number_json`, which both take three texts, would still compile and run the other's
// code.
static_assert(method_at(kFormat, "format") && method_at(kResolveJson, "resolve_json") &&
              method_at(kResolveRichJson, "resolve_rich_json") && method_at(kFormatNumber, "format_number") &&
              method_at(kFormatPercent, "format_percent") && method_at(kFormatCurrency, "format_currency") &&
              method_at(kFormatDate, "format_date") && method_at(kFormatTime, "format_time") &&
              method_at(kFormatDatetime, "format_datetime") &&
              method_at(kFormatRelativeTime, "format_relative_time") && method_at(kFormatList, "format_list") &&
              method_at(kFormatUnit, "format_unit"));
// The browser artifacts and the input graders.
constexpr size_t kBrowserArtifactJson = 0;
constexpr size_t kBrowserParserArtifactJson = 1;
constexpr size_t kParseNumber = 6;
constexpr size_t kParsePercent = 8;
constexpr size_t kParseDate = 11;
constexpr size_t kParseDateSegments = 12;
constexpr size_t kParseTime = 14;
constexpr size_t kParseTimeSegments = 15;
constexpr size_t kParseDatetime = 17;
constexpr size_t kParseDatetimeSegments = 18;
// With the assertion above, this covers all 22 rows, 0 to 21.
static_assert(method_at(kBrowserArtifactJson, "browser_artifact_json") &&
              method_at(kBrowserParserArtifactJson, "browser_parser_artifact_json") &&
              method_at(kParseNumber, "parse_number_json") && method_at(kParsePercent, "parse_percent_json") &&
              method_at(kParseDate, "parse_date_json") && method_at(kParseDateSegments, "parse_date_segments_json") &&
              method_at(kParseTime, "parse_time_json") && method_at(kParseTimeSegments, "parse_time_segments_json") &&
              method_at(kParseDatetime, "parse_datetime_json") &&
              method_at(kParseDatetimeSegments, "parse_datetime_segments_json"));

// A converted argument. Texts borrow from the argument objects, which the
// caller's argument array keeps alive for the whole call.
// Trivial, so that the arguments of a call are set one by one, only as many
// as the method has.
struct Arg {
  std::string_view text;  // kStr, kOptionalStr
  // Left unset when a text is taken in place, so it may be read for parameters of an integer kind
  // only.
  int64_t number;         // the integer kinds (every width fits)
  bool given;             // false: omitted, or None for kOptionalStr
  // Turns omission and None alike into nullopt; an empty str that was passed stays a present,
  // empty text.
  std::optional<std::string_view> optional_text() const {
    return given ? std::optional<std::string_view>(text) : std::nullopt;
  }
};

// The converted arguments of one call (the first as many as the method has
// parameters); `list` holds the one kStrList value.
struct Args {
  // A default-initialized Args leaves these entries indeterminate. convert_all sets as many as the
  // method has parameters; the entries after them must not be read.
  std::array<Arg, kMaxParams> at;
  // Engaged once `convert` meets a kStrList argument, so it may be dereferenced only by a method
  // whose list parameter is required.
  std::optional<StrViews> list;
  std::string_view text(size_t i) const { return at[i].text; }
  int64_t signed_at(size_t i) const { return at[i].number; }
  // Lossless for kU8 and kU32: 4294967295 is held in the int64_t and comes back unchanged. A
  // negative kI32 would wrap around, so signed kinds go through signed_at.
  uint32_t unsigned_at(size_t i) const { return static_cast<uint32_t>(at[i].number); }
};

// The failure of converting the argument of `param`, naming it. (The name
// is measured only here, on failure.)
template <class T>
std::unexpected<Failure> failed(const Param& param, PyResult<T>& value) {
  // Moves the error out of `value`, so the caller has to return straight after.
  return std::unexpected(argument_error(param.name, std::move(value.error())));
}

// The shared end of the integer conversions: `value` is the finished extraction at its own width,
// and widening to int64_t keeps both a negative kI32 and the largest kU32 exact.
template <class T>
PyResult<void> store_integer(const Param& param, PyResult<T> value, Arg& out) {
  if (!value) return failed(param, value);
  out.number = static_cast<int64_t>(*value);
  out.given = true;
  return {};
}

// Converts the argument `obj` of `param` into `out` (and `list`).
PyResult<void> convert(const Param& param, PyObject* obj, Arg& out, std::optional<StrViews>& list) {
  // Each case returns, so the stop after the switch is reached only by a value that is not one of
  // the enumerators. A new Kind needs a case here.
  switch (param.kind) {
    case Kind::kStr: {
      auto text = extract_str(obj);
      if (!text) return failed(param, text);
      out.text = *text;
      out.given = true;
      return {};
    }
    case Kind::kOptionalStr: {
      auto text = extract_optional_str(obj);
      if (!text) return failed(param, text);
      // None is a success without a value: `given` turns false and `text` keeps the empty view
      // that convert_all put there.
      out.given = text->has_value();
      // `text` wraps an optional: one star gives the optional, which is tested here, and two give
      // the view inside it.
      if (*text) out.text = **text;
      return {};
    }
    case Kind::kI32: return store_integer(param, extract_i32(obj), out);
    case Kind::kU8: return store_integer(param, extract_u8(obj), out);
    case Kind::kU32: return store_integer(param, extract_u32(obj), out);
    case Kind::kI64: return store_integer(param, extract_i64(obj), out);
    case Kind::kStrList:
      // The views are built inside the caller's Args by `emplace`, so they are still there when
      // run_method reads them. After a failure the list may be incomplete, but the call ends
      // without using it.
      TOLVO_TRY_VOID(for_argument(param.name, extract_str_views(obj, list.emplace())));
      out.given = true;
      return {};
  }
  vesk::stop("unknown parameter kind");
}

// The common ending of most cases in run_method: a native error becomes its Python exception, a
// value becomes a Python object.
template <class T>
PyResult<PyRef> text_result(std::expected<T, i18n::I18nError> text) {
  if (!text) return std::unexpected(i18n_error_to_python(std::move(text.error())));
  return to_py(*text);
}

// Runs the method `index` of kMethods on converted arguments.
PyResult<PyRef> run_method(size_t index, const i18n::LoadedCatalog& catalog, const Args& a) {
  // A reference into the loaded catalog, which the receiver keeps alive for the length of the
  // call.
  const i18n::FormatRegistrySpec& formats = catalog.formats;
  switch (index) {
    case kFormat:
    case kResolveJson: {
      // Supplies the default shown in the signature text. For a call with just a locale and a
      // message id, entries 2 and 3 both have `given` false, so the arguments become "{}" and the
      // attribute nullopt.
      const std::string_view args_json = a.at[2].given ? a.text(2) : std::string_view("{}");
      auto resolution =
          i18n::resolve_message_json(catalog, a.text(0), a.text(1), args_json, a.at[3].optional_text());
      if (!resolution) return std::unexpected(i18n_error_to_python(std::move(resolution.error())));
      // Both methods resolve the message in the same way; `format` returns the text alone,
      // `resolve_json` the whole resolution as JSON.
      if (index == kFormat) return to_py(resolution->text);
      return to_py(i18n::write_resolution_json(*resolution));
    }
    case kResolveRichJson:
      return text_result(i18n::resolve_rich_json(catalog, a.text(0), a.text(1), a.text(2), a.text(3),
                                                 a.at[4].optional_text()));
    case kFormatNumber:
      return text_result(i18n::number_formatter_for_profile(formats.number, a.text(0), a.text(1), a.text(2)));
    case kFormatPercent: return text_result(i18n::format_percent(formats.percent, a.text(0), a.text(1), a.text(2)));
    case kFormatCurrency:
      return text_result(i18n::format_currency(formats.currency, a.text(0), a.text(1), a.text(2), a.text(3)));
    case kFormatDate:
      // The year is read as signed, so a negative one keeps its sign; month and day are unsigned
      // kinds.
      return text_result(i18n::format_date_value(formats, a.text(0), a.text(1), static_cast<int32_t>(a.signed_at(2)),
                                                 a.unsigned_at(3), a.unsigned_at(4)));
    case kFormatTime:
      return text_result(i18n::format_time_value(formats, a.text(0), a.text(1), a.unsigned_at(2), a.unsigned_at(3),
                                                 a.unsigned_at(4), a.unsigned_at(5)));
    case kFormatDatetime:
      // Positions follow kDateTime: 2 is the signed year, 3 to 8 are month to nanosecond, 9 is the
      // zone text, 10 the signed offset, and 11 the epoch seconds, passed on at the full 64 bits.
      return text_result(i18n::format_datetime_value(
          formats, a.text(0), a.text(1), static_cast<int32_t>(a.signed_at(2)), a.unsigned_at(3), a.unsigned_at(4),
          a.unsigned_at(5), a.unsigned_at(6), a.unsigned_at(7), a.unsigned_at(8), a.text(9),
          static_cast<int32_t>(a.signed_at(10)), a.signed_at(11)));
    case kFormatRelativeTime:
      return text_result(
          i18n::format_relative_time(formats.relative_time, a.text(0), a.text(1), a.text(2), a.text(3)));
    // The list can be dereferenced without a test because `values` is required, so its conversion
    // has already engaged it.
    case kFormatList: return text_result(i18n::format_list(formats.list, a.text(0), a.text(1), a.list->texts()));
    case kFormatUnit:
      return text_result(i18n::format_unit(formats.unit, a.text(0), a.text(1), a.text(2), a.text(3)));
    case kBrowserArtifactJson: return text_result(i18n::build_browser_artifact(catalog, a.text(0), a.text(1)));
    case kBrowserParserArtifactJson:
      return text_result(i18n::browser_parser_artifact_json(formats, catalog.formats_revision, a.text(0)));
    case kParseNumber: return text_result(i18n::parse_number_json(formats, a.text(0), a.text(1), a.text(2)));
    case kParsePercent: return text_result(i18n::parse_percent_json(formats, a.text(0), a.text(1), a.text(2)));
    case kParseDate: return text_result(i18n::parse_date_json(formats, a.text(0), a.text(1), a.text(2)));
    case kParseDateSegments:
      return text_result(
          i18n::parse_date_segments_json(formats, a.text(0), a.text(1), a.text(2), a.text(3), a.text(4)));
    case kParseTime: return text_result(i18n::parse_time_json(formats, a.text(0), a.text(1), a.text(2)));
    case kParseTimeSegments:
      // Entries 4 and 5, `second` and `day_period`, reach the parser as nullopt when None was
      // passed.
      return text_result(i18n::parse_time_segments_json(formats, a.text(0), a.text(1), a.text(2), a.text(3),
                                                        a.at[4].optional_text(), a.at[5].optional_text()));
    case kParseDatetime: return text_result(i18n::parse_datetime_json(formats, a.text(0), a.text(1), a.text(2)));
    case kParseDatetimeSegments:
      return text_result(i18n::parse_datetime_segments_json(formats, a.text(0), a.text(1), a.text(2), a.text(3),
                                                            a.text(4), a.text(5), a.text(6), a.at[7].optional_text(),
                                                            a.at[8].optional_text()));
    // Every row of kMethods has a case above, so this is reached only if a row is added without
    // one.
    default: vesk::stop("unknown CompiledCatalog method");
  }
}

// The argument names of each method, for its Signature.
struct ParamNames {
  // Null at first; the entries after a method's last parameter stay null and are kept out of its
  // Signature by the span's length.
  std::array<const char*, kMaxParams> names{};
};
// A Signature wants its names as one contiguous array of pointers, while Param stores each name
// next to its kind. The names are therefore copied out at compile time, one array per method in
// the order of kMethods.
constexpr std::array<ParamNames, std::size(kMethods)> param_names() {
  std::array<ParamNames, std::size(kMethods)> out{};
  for (size_t m = 0; m < std::size(kMethods); ++m) {
    for (size_t i = 0; i < kMethods[m].params.size(); ++i) out[m].names[i] = kMethods[m].params[i].name;
  }
  return out;
}
constexpr std::array<ParamNames, std::size(kMethods)> kParamNames = param_names();

// Converts the argument objects of a call (nullptr for an omitted one):
// ASCII strings are taken in place, every other argument as `convert` does.
PyResult<void> convert_all(const MethodSpec& method, PyObject* const* objects, Args& values) {
  // Goes in signature order and stops at the first failure, so of several bad arguments the
  // leftmost parameter is the one named.
  for (size_t i = 0; i < method.params.size(); ++i) {
    PyObject* obj = objects[i];
    Arg& out = values.at[i];
    // A compact ASCII str stores one byte per character, and those bytes are already its UTF-8
    // form, so the character count is the byte count. Subclasses of str, non-ASCII text and
    // objects of other types go through `convert`.
    if (obj != nullptr && method.params[i].kind == Kind::kStr && PyUnicode_CheckExact(obj) &&
        PyUnicode_IS_COMPACT_ASCII(obj)) {
      out.text = std::string_view(static_cast<const char*>(PyUnicode_DATA(obj)),
                                  static_cast<size_t>(PyUnicode_GET_LENGTH(obj)));
      out.given = true;
      continue;
    }
    // The entry is still indeterminate here. The reset gives an omitted parameter `given` false
    // and an empty text, which optional_text and the "{}" default depend on.
    out = Arg{};
    if (obj != nullptr) TOLVO_TRY_VOID(convert(method.params[i], obj, out, values.list));
  }
  return {};
}

// The body shared by every method of kMethods.
PyObject* call_method(size_t index, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    const MethodSpec& method = kMethods[index];
    const size_t count = method.params.size();
    // Left unfilled, since a plain positional call does not use it; the full reading below fills
    // it first.
    std::array<PyObject*, kMaxParams> slots;
    // When each parameter is given by position, the caller's array already has the layout
    // convert_all expects and is read without a copy.
    PyObject* const* objects = args;
    // A call of `format` with two positional arguments has 2 against 4 parameters and takes the
    // full reading, which leaves slots 2 and 3 null. With exactly four and no keywords that
    // reading is skipped, and no entry can be null.
    if (kwnames != nullptr || static_cast<size_t>(PyVectorcall_NARGS(nargs)) != count) {
      // Keywords, omitted defaults or a wrong count: the full reading, with
      // the interpreter's wording of argument errors.
      slots.fill(nullptr);
      // The 0 says that no parameter is positional-only, so each can also be given by keyword.
      const Signature signature{method.name, "CompiledCatalog",
                                std::span<const char* const>(kParamNames[index].names.data(), count), 0,
                                method.required, {}};
      TOLVO_TRY_VOID(read_fastcall(signature, args, nargs, kwnames, std::span(slots.data(), count)));
      objects = slots.data();
    }
    // The receiver is checked after the argument count and names but before the conversions: a
    // missing argument is reported ahead of a foreign receiver, and a foreign receiver ahead of an
    // argument of the wrong type.
    const CompiledCatalogRecord* catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    // Holds views into the argument objects, so nothing in it may be kept beyond this call.
    Args values;
    TOLVO_TRY_VOID(convert_all(method, objects, values));
    return run_method(index, (*catalog)->loaded, values);
  });
}

// A PyCFunction is called with no hint of which table row it stands for, so the row number is
// built into a separate function for each method.
template <size_t I>
PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_method(I, self, args, nargs, kwnames);
}

// Expands to method<0>, method<1> and so on, so that entry i of the result runs row i of kMethods.
template <size_t... I>
constexpr std::array<PyCFunction, sizeof...(I)> method_functions(std::index_sequence<I...>) {
  return {as_pycfunction(method<I>)...};
}

constexpr size_t kMethodCount = std::size(kMethods);
// Not constexpr, because as_pycfunction uses reinterpret_cast, which a constant expression may not
// contain.
const std::array<PyCFunction, kMethodCount> kMethodFunctions = method_functions(std::make_index_sequence<kMethodCount>());

// METH_NOARGS leaves the second parameter null, hence unnamed. The text is the one stored when the
// object was made; it is not written anew from the loaded catalog.
PyObject* artifact_json(PyObject* self, PyObject*) {
  return guarded([&]() -> PyResult<PyRef> {
    auto catalog = TOLVO_TRY(borrow_compiled_catalog(self));
    return to_py((*catalog)->artifact_json);
  });
}

PyObject* get_schema_version(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    // The borrow is made for its type check alone: the value below is a constant, but a foreign
    // receiver still has to fail.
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

// The null setters make these attributes read-only. There is no terminating entry because
// get_compiled_catalog_type walks the array by its length; passing it as a Py_tp_getset slot would
// need one.
PyGetSetDef getters[] = {
    {"schema_version", get_schema_version, nullptr, nullptr, nullptr},
    {"revision", get_revision, nullptr, nullptr, nullptr},
    {"formats_revision", get_formats_revision, nullptr, nullptr, nullptr},
};

// The method definitions live as long as the class.
std::array<PyMethodDef, kMethodCount + 1> method_defs() {
  // The extra place is for `artifact_json`, not for a terminator. Row i lands at i + 1, so
  // `format`, row 2, becomes entry 3.
  std::array<PyMethodDef, kMethodCount + 1> defs{};
  defs[0] = {"artifact_json", artifact_json, METH_NOARGS, "artifact_json($self)\n--\n\n"};
  for (size_t i = 0; i < kMethodCount; ++i) {
    defs[i + 1] = {kMethods[i].name, kMethodFunctions[i], METH_FASTCALL | METH_KEYWORDS, kMethods[i].doc};
  }
  return defs;
}

}  // namespace

PyTypeObject* get_compiled_catalog_type() {
  // Built once, by the first caller; later calls return the same type, which the instance checks
  // compare against.
  static PyTypeObject* cell = [] {
    // Static because each method descriptor keeps a pointer to its entry here; a local array would
    // leave them dangling.
    static std::array<PyMethodDef, kMethodCount + 1> defs = method_defs();
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_frozen_object<CompiledCatalogRecord>)}};
    // Neither subclassable nor constructible from Python: instances come from make_frozen_object,
    // whose layout this size must match.
    PyTypeObject* type = create_class({"CompiledCatalog", "Immutable checked project catalog and runtime.",
                                       sizeof(FrozenObject<CompiledCatalogRecord>), false, false, slots, nullptr});
    // Members are entered one by one so that the class lists them in their
    // documented order: the getters, then the methods.
    for (PyGetSetDef& getter : getters) {
      // The dictionary takes its own reference to the descriptor, so the one held here can be
      // dropped at the end of each round.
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

// Returns a plain pointer with nothing to release, since a frozen record has no borrow counter. It
// is valid as long as `self` is alive. The type check must stay ahead of the cast, which itself
// verifies nothing.
PyResult<const CompiledCatalogRecord*> borrow_compiled_catalog(PyObject* self) {
  TOLVO_TRY_VOID(check_instance(self, get_compiled_catalog_type(), "CompiledCatalog"));
  return &as_frozen_object<CompiledCatalogRecord>(self)->value;
}

}  // namespace tolvo::py
