// Reading and writing the format profiles.
#include "tolvo_i18n/compiler/format_profiles.h"

#include <span>

#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;

// Converts format profiles between JSON and their structs. Each record reader fills a
// default-built struct through json::read_record, whose callback gets the index of a field in that
// reader's kFields table and reads the value waiting there; the first failure ends the read and is
// returned. Writers append to the caller's string in a fixed field order. The string tables tie
// the two directions together: read_enum turns a text's position into an enumerator and enum_text
// turns the enumerator back into that position, so each table must follow the declared order of
// its enum.
constexpr std::string_view kNumberNotations[] = {"decimal", "decimal_or_scientific"};
constexpr std::string_view kPercentAffixes[] = {"required", "omit"};
constexpr std::string_view kFormatLengths[] = {"short", "medium", "long"};
constexpr std::string_view kTimeZoneNameStyles[] = {"none", "short", "long"};
constexpr std::string_view kTemporalInputModes[] = {"strict_text", "segments"};
constexpr std::string_view kRelativeTimeUnits[] = {"day"};
constexpr std::string_view kListKinds[] = {"and", "or"};
// The same word sits at different positions in different tables: "short" is 1 here but 0 in
// kFormatLengths, so a table only works with its own enum.
constexpr std::string_view kListLengths[] = {"wide", "short", "narrow"};
constexpr std::string_view kUnitWidths[] = {"long", "short", "narrow"};

// Casts the position of the matched text straight to E. For example "decimal_or_scientific" is at
// index 1 of kNumberNotations, which is NumberNotation::kDecimalOrScientific. A table longer than
// its enum, or in another order, would still compile and give wrong values.
template <class E>
json::Result<E> read_enum(json::Reader& reader, std::string_view name, std::span<const std::string_view> values) {
  const size_t index = TOLVO_TRY(json::read_unit_variant(reader, name, values));
  return static_cast<E>(index);
}

// An explicit null gives the same result as leaving the field out: no year. The range is not
// checked here; any int32_t is accepted until validate_format_profiles looks at it.
json::Result<std::optional<int32_t>> read_year_start(json::Reader& reader) {
  if (TOLVO_TRY(reader.read_null_if_present())) return std::nullopt;
  return std::optional<int32_t>(TOLVO_TRY(reader.read_i32()));
}

json::Result<NumberInputProfile> read_number_input(json::Reader& reader) {
  // The false marks the field as optional. When it is left out the callback does not run and p
  // keeps its default, NumberNotation::kDecimal.
  static constexpr json::Field kFields[] = {{"notation", false}};
  NumberInputProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"NumberInputProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.notation = TOLVO_TRY(read_enum<NumberNotation>(reader, "NumberNotation", kNumberNotations));
    return {};
  }));
  return p;
}

json::Result<PercentInputProfile> read_percent_input(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"affix"}};
  PercentInputProfile p;
  // With a single entry in kFields the index can only be 0, so the callback ignores it.
  TOLVO_TRY_VOID(json::read_record(reader, {"PercentInputProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.affix = TOLVO_TRY(read_enum<PercentAffix>(reader, "PercentAffix", kPercentAffixes));
    return {};
  }));
  return p;
}

// DateInputProfile and DateTimeInputProfile share their shape.
template <class Input>
json::Result<Input> read_year_input(json::Reader& reader, std::string_view record) {
  // The callback tells the fields apart by their position in this table, so reordering the entries
  // means changing the test on i as well.
  static constexpr json::Field kFields[] = {{"mode"}, {"two_digit_year_start", false}};
  Input p;
  // The record name is passed in by the caller so that error messages name the actual record,
  // although both records share this code.
  TOLVO_TRY_VOID(json::read_record(reader, {record, kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 0) {
      p.mode = TOLVO_TRY(read_enum<TemporalInputMode>(reader, "TemporalInputMode", kTemporalInputModes));
    } else {
      p.two_digit_year_start = TOLVO_TRY(read_year_start(reader));
    }
    return {};
  }));
  return p;
}

json::Result<TimeInputProfile> read_time_input(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"mode"}};
  TimeInputProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"TimeInputProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.mode = TOLVO_TRY(read_enum<TemporalInputMode>(reader, "TemporalInputMode", kTemporalInputModes));
    return {};
  }));
  return p;
}

// An optional `input`: null or absent is none.
template <class Input, class Read>
json::Result<void> read_optional_input(json::Reader& reader, std::optional<Input>& input, Read read) {
  if (TOLVO_TRY(reader.read_null_if_present())) {
    input.reset();
    return {};
  }
  input = TOLVO_TRY(read(reader));
  return {};
}

json::Result<FormatLength> read_length(json::Reader& reader) {
  return read_enum<FormatLength>(reader, "FormatLength", kFormatLengths);
}

// object.key appends the key and returns the output string, positioned for the value, so exactly
// one value must be written after each call.
void write_enum_field(json::ObjectWriter& object, std::string_view key, std::string_view text) {
  json::write_string(object.key(key), text);
}

// A missing year is written as null, not dropped. The text therefore has the same members whether
// or not a year is set, and read_year_start turns the null back into no year.
void write_year_start(json::ObjectWriter& object, const std::optional<int32_t>& year) {
  std::string& out = object.key("two_digit_year_start");
  if (year) {
    json::write_i64(out, *year);
  } else {
    json::write_null(out);
  }
}

// Input must have mode and two_digit_year_start. With segments and no year the result is
// {"mode":"segments","two_digit_year_start":null}.
template <class Input>
void write_year_input(const Input& input, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "mode", enum_text(input.mode));
  write_year_start(object, input.two_digit_year_start);
  object.end();
}

void write_input(const TimeInputProfile& input, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "mode", enum_text(input.mode));
  object.end();
}

// These overloads let write_optional_input call write_input for each input type without naming it;
// a new input type needs its own overload.
void write_input(const DateInputProfile& input, std::string& out) { write_year_input(input, out); }
void write_input(const DateTimeInputProfile& input, std::string& out) { write_year_input(input, out); }

template <class Input>
void write_optional_input(json::ObjectWriter& object, const std::optional<Input>& input) {
  // The key is written before the test because both branches supply its value: the input object or
  // null.
  std::string& out = object.key("input");
  if (input) {
    write_input(*input, out);
  } else {
    json::write_null(out);
  }
}

// DateProfile and TimeProfile: `length` and `input`.
template <class Profile>
void write_length_and_input(const Profile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "length", enum_text(profile.length));
  write_optional_input(object, profile.input);
  object.end();
}

}  // namespace

// The enumerator is used as an index without a range check, so value must be a declared
// enumerator. The returned view points at a string literal and stays valid for the whole run.
std::string_view enum_text(NumberNotation value) { return kNumberNotations[static_cast<size_t>(value)]; }
std::string_view enum_text(PercentAffix value) { return kPercentAffixes[static_cast<size_t>(value)]; }
std::string_view enum_text(FormatLength value) { return kFormatLengths[static_cast<size_t>(value)]; }
std::string_view enum_text(TimeZoneNameStyle value) { return kTimeZoneNameStyles[static_cast<size_t>(value)]; }
std::string_view enum_text(TemporalInputMode value) { return kTemporalInputModes[static_cast<size_t>(value)]; }
std::string_view enum_text(RelativeTimeUnit value) { return kRelativeTimeUnits[static_cast<size_t>(value)]; }
std::string_view enum_text(ListKind value) { return kListKinds[static_cast<size_t>(value)]; }
std::string_view enum_text(ListLength value) { return kListLengths[static_cast<size_t>(value)]; }
std::string_view enum_text(UnitWidth value) { return kUnitWidths[static_cast<size_t>(value)]; }

// When input is left out, p.input stays default-built, so {} and {"input":{"notation":"decimal"}}
// read as equal profiles.
json::Result<NumberProfile> read_number_profile(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"input", false}};
  NumberProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"NumberProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.input = TOLVO_TRY(read_number_input(reader));
    return {};
  }));
  return p;
}

json::Result<PercentProfile> read_percent_profile(json::Reader& reader) {
  // Unlike the number profile, input is required here, and so is affix inside it; {} is an error.
  static constexpr json::Field kFields[] = {{"input"}};
  PercentProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"PercentProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.input = TOLVO_TRY(read_percent_input(reader));
    return {};
  }));
  return p;
}

json::Result<EmptyProfile> read_empty_profile(json::Reader& reader) {
  // The field list is empty, so there is no index the callback could be given; it only fills the
  // parameter.
  TOLVO_TRY_VOID(json::read_record(reader, {"EmptyProfile", {}}, [](size_t) -> json::Result<void> { return {}; }));
  return EmptyProfile{};
}

json::Result<DateProfile> read_date_profile(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"length"}, {"input", false}};
  DateProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"DateProfile", kFields}, [&](size_t i) -> json::Result<void> {
    // Index 0 is length and returns early; what remains is input, where null is allowed.
    if (i == 0) {
      p.length = TOLVO_TRY(read_length(reader));
      return {};
    }
    // The lambda binds the record name, leaving a callable that takes only the reader, as
    // read_optional_input needs.
    return read_optional_input(reader, p.input, [](json::Reader& r) {
      return read_year_input<DateInputProfile>(r, "DateInputProfile");
    });
  }));
  return p;
}

json::Result<TimeProfile> read_time_profile(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"length"}, {"input", false}};
  TimeProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"TimeProfile", kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 0) {
      p.length = TOLVO_TRY(read_length(reader));
      return {};
    }
    // read_time_input already takes just the reader, so it is passed without a wrapper.
    return read_optional_input(reader, p.input, read_time_input);
  }));
  return p;
}

json::Result<DateTimeProfile> read_date_time_profile(json::Reader& reader) {
  // Only input is optional, and it stands last so that the array form can leave it off:
  // ["short","none"] reads like ["short","none",null].
  static constexpr json::Field kFields[] = {{"length"}, {"time_zone_name"}, {"input", false}};
  DateTimeProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"DateTimeProfile", kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 0) {
      p.length = TOLVO_TRY(read_length(reader));
      return {};
    }
    if (i == 1) {
      p.time_zone_name = TOLVO_TRY(read_enum<TimeZoneNameStyle>(reader, "TimeZoneNameStyle", kTimeZoneNameStyles));
      return {};
    }
    return read_optional_input(reader, p.input, [](json::Reader& r) {
      return read_year_input<DateTimeInputProfile>(r, "DateTimeInputProfile");
    });
  }));
  return p;
}

json::Result<RelativeTimeProfile> read_relative_time_profile(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"unit"}};
  RelativeTimeProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"RelativeTimeProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.unit = TOLVO_TRY(read_enum<RelativeTimeUnit>(reader, "RelativeTimeUnit", kRelativeTimeUnits));
    return {};
  }));
  return p;
}

json::Result<ListProfile> read_list_profile(json::Reader& reader) {
  // Both fields are required, so the defaults in ListProfile never show through in a successful
  // read.
  static constexpr json::Field kFields[] = {{"kind"}, {"length"}};
  ListProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"ListProfile", kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 0) {
      p.kind = TOLVO_TRY(read_enum<ListKind>(reader, "ListKind", kListKinds));
    } else {
      p.length = TOLVO_TRY(read_enum<ListLength>(reader, "ListLength", kListLengths));
    }
    return {};
  }));
  return p;
}

json::Result<UnitProfile> read_unit_profile(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"width"}};
  UnitProfile p;
  TOLVO_TRY_VOID(json::read_record(reader, {"UnitProfile", kFields}, [&](size_t) -> json::Result<void> {
    p.width = TOLVO_TRY(read_enum<UnitWidth>(reader, "UnitWidth", kUnitWidths));
    return {};
  }));
  return p;
}

// The caller must have begun the object and must end it afterwards; this adds just the one member.
void write_number_notation_field(json::ObjectWriter& object, NumberNotation notation) {
  write_enum_field(object, "notation", enum_text(notation));
}

void write_percent_affix_field(json::ObjectWriter& object, PercentAffix affix) {
  write_enum_field(object, "affix", enum_text(affix));
}

// The inner writer appends to the same string as the outer one, so it must end before the outer
// object does. The notation is written even when it is the default, giving
// {"input":{"notation":"decimal"}}; a profile read from {} therefore produces the same text as one
// that spells it out.
void write_profile(const NumberProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  json::ObjectWriter input(object.key("input"));
  input.begin();
  write_number_notation_field(input, profile.input.notation);
  input.end();
  object.end();
}

void write_profile(const PercentProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  json::ObjectWriter input(object.key("input"));
  input.begin();
  write_percent_affix_field(input, profile.input.affix);
  input.end();
  object.end();
}

// This is the text of an object without members, which read_empty_profile accepts.
void write_profile(const EmptyProfile&, std::string& out) { out += "{}"; }

void write_profile(const DateProfile& profile, std::string& out) { write_length_and_input(profile, out); }

void write_profile(const TimeProfile& profile, std::string& out) { write_length_and_input(profile, out); }

// The order of these calls is the canonical order, and the text feeds the formats revision;
// swapping two of them would change the revision of a registry that has such a profile. An absent
// input is still written, as null.
void write_profile(const DateTimeProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "length", enum_text(profile.length));
  write_enum_field(object, "time_zone_name", enum_text(profile.time_zone_name));
  write_optional_input(object, profile.input);
  object.end();
}

void write_profile(const RelativeTimeProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "unit", enum_text(profile.unit));
  object.end();
}

// kind comes before length, matching the order read_list_profile uses for arrays: ["or","short"]
// and {"kind":"or","length":"short"} are the same profile.
void write_profile(const ListProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "kind", enum_text(profile.kind));
  write_enum_field(object, "length", enum_text(profile.length));
  object.end();
}

void write_profile(const UnitProfile& profile, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_enum_field(object, "width", enum_text(profile.width));
  object.end();
}

}  // namespace tolvo::i18n
