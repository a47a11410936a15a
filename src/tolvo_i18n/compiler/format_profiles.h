// The format profiles of the registry: nine enumerations and fourteen
// records, their JSON readers and their canonical writers.
//
// Readers take a record as an object (members in any order, unknown ones
// refused) or as an array of its fields in declared order; optional fields
// may be left off the end. Enumeration values are strings, or objects whose
// one member is the value bound to null. Messages name each record
// "struct <Record>". Writers always write every field in declared order,
// none as null, so reading a written profile gives it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_json/reader.h"
#include "vesk_json/writer.h"

namespace tolvo::i18n {

enum class NumberNotation : uint8_t { kDecimal, kDecimalOrScientific };
enum class PercentAffix : uint8_t { kRequired, kOmit };
enum class FormatLength : uint8_t { kShort, kMedium, kLong };
enum class TimeZoneNameStyle : uint8_t { kNone, kShort, kLong };
enum class TemporalInputMode : uint8_t { kStrictText, kSegments };
enum class RelativeTimeUnit : uint8_t { kDay };
enum class ListKind : uint8_t { kAnd, kOr };
enum class ListLength : uint8_t { kWide, kShort, kNarrow };
enum class UnitWidth : uint8_t { kLong, kShort, kNarrow };

/// The JSON text of each enumeration value ("decimal_or_scientific", ...).
std::string_view enum_text(NumberNotation value);
std::string_view enum_text(PercentAffix value);
std::string_view enum_text(FormatLength value);
std::string_view enum_text(TimeZoneNameStyle value);
std::string_view enum_text(TemporalInputMode value);
std::string_view enum_text(RelativeTimeUnit value);
std::string_view enum_text(ListKind value);
std::string_view enum_text(ListLength value);
std::string_view enum_text(UnitWidth value);

struct NumberInputProfile {
  NumberNotation notation = NumberNotation::kDecimal;  // optional in JSON
  bool operator==(const NumberInputProfile&) const = default;
};

/// Kind `number`.
struct NumberProfile {
  NumberInputProfile input;  // optional in JSON (null refused)
  bool operator==(const NumberProfile&) const = default;
};

struct PercentInputProfile {
  PercentAffix affix = PercentAffix::kRequired;
  bool operator==(const PercentInputProfile&) const = default;
};

/// Kind `percent`.
struct PercentProfile {
  PercentInputProfile input;
  bool operator==(const PercentProfile&) const = default;
};

/// Kind `currency`: a name without settings.
struct EmptyProfile {
  bool operator==(const EmptyProfile&) const = default;
};

struct DateInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;  // 1 through 9900 once validated
  bool operator==(const DateInputProfile&) const = default;
};

/// Kind `date`.
struct DateProfile {
  FormatLength length = FormatLength::kShort;
  std::optional<DateInputProfile> input;
  bool operator==(const DateProfile&) const = default;
};

struct TimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  bool operator==(const TimeInputProfile&) const = default;
};

/// Kind `time`.
struct TimeProfile {
  FormatLength length = FormatLength::kShort;
  std::optional<TimeInputProfile> input;
  bool operator==(const TimeProfile&) const = default;
};

struct DateTimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;  // 1 through 9900 once validated
  bool operator==(const DateTimeInputProfile&) const = default;
};

/// Kind `datetime`.
struct DateTimeProfile {
  FormatLength length = FormatLength::kShort;
  TimeZoneNameStyle time_zone_name = TimeZoneNameStyle::kNone;
  std::optional<DateTimeInputProfile> input;
  bool operator==(const DateTimeProfile&) const = default;
};

/// Kind `relative_time`.
struct RelativeTimeProfile {
  RelativeTimeUnit unit = RelativeTimeUnit::kDay;
  bool operator==(const RelativeTimeProfile&) const = default;
};

/// Kind `list`.
struct ListProfile {
  ListKind kind = ListKind::kAnd;
  ListLength length = ListLength::kWide;
  bool operator==(const ListProfile&) const = default;
};

/// Kind `unit`.
struct UnitProfile {
  UnitWidth width = UnitWidth::kLong;
  bool operator==(const UnitProfile&) const = default;
};

// Readers of the profiles of each kind, at the reader's position.
vesk::json::Result<NumberProfile> read_number_profile(vesk::json::Reader& reader);
vesk::json::Result<PercentProfile> read_percent_profile(vesk::json::Reader& reader);
vesk::json::Result<EmptyProfile> read_empty_profile(vesk::json::Reader& reader);
vesk::json::Result<DateProfile> read_date_profile(vesk::json::Reader& reader);
vesk::json::Result<TimeProfile> read_time_profile(vesk::json::Reader& reader);
vesk::json::Result<DateTimeProfile> read_date_time_profile(vesk::json::Reader& reader);
vesk::json::Result<RelativeTimeProfile> read_relative_time_profile(vesk::json::Reader& reader);
vesk::json::Result<ListProfile> read_list_profile(vesk::json::Reader& reader);
vesk::json::Result<UnitProfile> read_unit_profile(vesk::json::Reader& reader);

/// Appends the member `notation` of `object`: "decimal_or_scientific" for
/// that notation, otherwise "decimal".
void write_number_notation_field(vesk::json::ObjectWriter& object, NumberNotation notation);
/// Appends the member `affix` of `object`: "omit" or "required".
void write_percent_affix_field(vesk::json::ObjectWriter& object, PercentAffix affix);

// Canonical writers: append the profile as one compact JSON object.
void write_profile(const NumberProfile& profile, std::string& out);
void write_profile(const PercentProfile& profile, std::string& out);
void write_profile(const EmptyProfile& profile, std::string& out);
void write_profile(const DateProfile& profile, std::string& out);
void write_profile(const TimeProfile& profile, std::string& out);
void write_profile(const DateTimeProfile& profile, std::string& out);
void write_profile(const RelativeTimeProfile& profile, std::string& out);
void write_profile(const ListProfile& profile, std::string& out);
void write_profile(const UnitProfile& profile, std::string& out);

}  // namespace tolvo::i18n
