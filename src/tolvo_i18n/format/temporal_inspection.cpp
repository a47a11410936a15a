// Inspection of formatted samples through ICU: the formatter's field
// positions (UTF-16 indexes) become byte ranges of the UTF-8 text and get
// the part names a browser's formatToParts uses; the calendar that resolves
// typed dates comes from the same formatter.
#include "tolvo_i18n/format/temporal_inspection.h"

#include <unicode/fpositer.h>
#include <unicode/udat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/date_formatters.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/number_style.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

// ICU's UDate counts milliseconds from the start of 1970, so dividing by this gives a day number
// that civil_from_days can take.
constexpr double kMillisPerDay = 86'400'000.0;

// The part name of an ICU date field; "literal" for the time separator,
// which ICU reports as a field although it is punctuation.
std::string_view field_part_name(int32_t field) {
  // Several pattern letters share one part name: all four hour fields, for instance, count as
  // "hour" whether the clock runs to 12 or 24. The name picked here decides whether
  // inspect_temporal_parts accepts, skips or refuses the field.
  switch (field) {
    case UDAT_ERA_FIELD: return "era";
    case UDAT_YEAR_FIELD:
    case UDAT_EXTENDED_YEAR_FIELD:
    case UDAT_YEAR_WOY_FIELD: return "year";
    case UDAT_MONTH_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD: return "month";
    case UDAT_DATE_FIELD: return "day";
    case UDAT_HOUR_OF_DAY1_FIELD:
    case UDAT_HOUR_OF_DAY0_FIELD:
    case UDAT_HOUR1_FIELD:
    case UDAT_HOUR0_FIELD: return "hour";
    case UDAT_MINUTE_FIELD: return "minute";
    case UDAT_SECOND_FIELD: return "second";
    case UDAT_AM_PM_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD: return "dayPeriod";
    case UDAT_FRACTIONAL_SECOND_FIELD: return "fractionalSecond";
    case UDAT_DAY_OF_WEEK_FIELD:
    case UDAT_DOW_LOCAL_FIELD:
    case UDAT_STANDALONE_DAY_FIELD: return "weekday";
    case UDAT_TIMEZONE_FIELD:
    case UDAT_TIMEZONE_RFC_FIELD:
    case UDAT_TIMEZONE_GENERIC_FIELD:
    case UDAT_TIMEZONE_SPECIAL_FIELD:
    case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD:
    case UDAT_TIMEZONE_ISO_FIELD:
    case UDAT_TIMEZONE_ISO_LOCAL_FIELD: return "timeZoneName";
    case UDAT_RELATED_YEAR_FIELD: return "relatedYear";
    case UDAT_YEAR_NAME_FIELD: return "yearName";
    // format_to_parts turns this name into the category "literal", so the separator is not taken
    // for a field and its text ends up in the literals.
    case UDAT_TIME_SEPARATOR_FIELD: return "literal";
    // A field without a case keeps the category "datetime", and since field_kind has no entry for
    // "unknown", the whole profile is refused rather than the field being dropped silently.
    default: return "unknown";
  }
}

// Only fields that a user can type have a kind. Names such as "weekday" or "timeZoneName" give
// none, which inspect_temporal_parts reports as an unsupported field.
std::optional<TemporalFieldKind> field_kind(std::string_view name) {
  static constexpr std::pair<std::string_view, TemporalFieldKind> kNames[] = {
      {"year", TemporalFieldKind::kYear},     {"month", TemporalFieldKind::kMonth},
      {"day", TemporalFieldKind::kDay},       {"hour", TemporalFieldKind::kHour},
      {"minute", TemporalFieldKind::kMinute}, {"second", TemporalFieldKind::kSecond},
      {"dayPeriod", TemporalFieldKind::kDayPeriod}};
  for (const auto& [text, kind] : kNames) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

// Shared by the ICU failures met while formatting a sample or reading the month of a day.
I18nError parts_error() { return I18nError("I18N_TEMPORAL_INPUT_DATA", "could not inspect temporal parts"); }

// `what` continues the sentence after the quoted profile name, so it has to start with a verb, as
// in "resolved no editable fields".
I18nError unsupported(std::string_view profile, std::string_view what) {
  return I18nError("I18N_TEMPORAL_INPUT_UNSUPPORTED", "temporal profile " + quoted_form(profile) + " " +
                                                          std::string(what));
}

// Compares whole code points, because a locale digit may take several UTF-8 bytes. With ASCII
// digits "11" passes and "Nov" fails at its first letter. An empty text passes, but
// inspect_temporal_parts has refused empty fields before it asks.
bool is_locale_digits(std::string_view text, const LocaleDigits& digits) {
  size_t pos = 0;
  while (pos < text.size()) {
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
    if (std::find(digits.begin(), digits.end(), c.code_point) == digits.end()) return false;
    pos += c.length;
  }
  return true;
}

// The calendars whose ICU extended year counts from another epoch than the
// year their patterns write, with the difference.
int32_t written_year_offset(std::string_view calendar_type) {
  // The offset is subtracted before the year is handed to ICU: a typed Amete Alem year 7516
  // becomes extended year 7516 - 5500 = 2016.
  if (calendar_type == "buddhist") return 543;
  if (calendar_type == "ethiopic-amete-alem") return 5500;
  return 0;
}

// Dates of an ICU calendar: not lenient, so a month or day the year does
// not have is refused. ICU calendars are not safe for concurrent use; this
// one is used under its own lock.
class IcuDateCalendar final : public DateCalendar {
 public:
  // Takes ownership of the calendar, which must not be null, and changes its leniency. Callers
  // therefore pass a clone, not the calendar of a live formatter.
  IcuDateCalendar(std::unique_ptr<icu::Calendar> calendar, int32_t year_offset)
      : calendar_(std::move(calendar)), year_offset_(year_offset) {
    calendar_->setLenient(false);
  }

  std::optional<IsoDate> to_iso(int32_t year, uint32_t month, uint32_t day) const override {
    std::lock_guard lock(mutex_);
    // Drops the fields of the previous call and the time of day. Without this, leftovers could
    // take part in resolving the new date.
    calendar_->clear();
    // The extended year is a single running count, so no era has to be set beside it.
    calendar_->set(UCAL_EXTENDED_YEAR, year - year_offset_);
    // ICU numbers months from 0, so the ordinal month 1 is passed as 0.
    calendar_->set(UCAL_MONTH, static_cast<int32_t>(month) - 1);
    calendar_->set(UCAL_DATE, static_cast<int32_t>(day));
    UErrorCode status = U_ZERO_ERROR;
    // The setters only record values; the date is worked out here. This is where a non-lenient
    // calendar reports a month or day that does not exist, so the status must be checked before
    // `at` is used.
    const UDate at = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // Rounding has to go down, not toward zero: an instant of -43,200,000 ms is -0.5 days and
    // belongs to day -1, 1969-12-31, where a plain cast would give day 0. The day is counted in
    // UTC, so the calendar's zone has to be UTC for the result to be the date that was set.
    return civil_from_days(static_cast<int64_t>(std::floor(at / kMillisPerDay)));
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<icu::Calendar> calendar_;
  int32_t year_offset_;
};

}  // namespace

// Works on a clone, so the caller's calendar is neither changed nor needed afterwards.
std::unique_ptr<const DateCalendar> icu_date_calendar(const icu::Calendar& calendar) {
  return std::make_unique<IcuDateCalendar>(std::unique_ptr<icu::Calendar>(calendar.clone()),
                                           written_year_offset(calendar.getType()));
}

std::unique_ptr<const DateCalendar> date_calendar(const icu::Calendar& calendar) {
  const std::string_view type = calendar.getType();
  // ICU's own Gregorian calendar switches to Julian dates before October 1582, while IsoDate is
  // proleptic throughout. Plain arithmetic avoids that switch, and needs no lock. The Buddhist
  // calendar differs only in its year count, so 2567 is 2024.
  if (type == "gregorian" || type == "iso8601") return std::make_unique<GregorianDateCalendar>(0);
  if (type == "buddhist") return std::make_unique<GregorianDateCalendar>(543);
  return icu_date_calendar(calendar);
}

// Treats the fields as UTC and gives milliseconds, the unit ICU formats. For 1987-11-23 13:47:59
// that is 6535 days and 49,679 seconds, so 564,673,679,000.
double sample_instant(const IsoDate& date, const TimeOfDay& time) {
  const int64_t seconds = days_from_civil(date.year, date.month, date.day) * 86'400 +
                          (time.hour * 60 + time.minute) * 60 + static_cast<int64_t>(time.second);
  return static_cast<double>(seconds) * 1000.0;
}

std::expected<FormattedSample, I18nError> format_to_parts(const icu::SimpleDateFormat& format, double instant) {
  icu::UnicodeString text;
  icu::FieldPositionIterator positions;
  UErrorCode status = U_ZERO_ERROR;
  format.format(instant, text, &positions, status);
  if (U_FAILURE(status)) return std::unexpected(parts_error());

  // Byte offset of every UTF-16 index, the end included.
  FormattedSample out;
  // ICU gives the end of a field as the index after its last unit, which may equal the text
  // length, hence the extra entry. In "5 août" the month covers UTF-16 indexes 2 to 6; "û" takes
  // two bytes, so the byte range is 2 to 7.
  std::vector<uint32_t> offsets(static_cast<size_t>(text.length()) + 1);
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const int32_t units = U16_LENGTH(c);
    // Both halves of a surrogate pair get the offset where the character starts, so no position
    // can cut a UTF-8 sequence in two.
    for (int32_t k = 0; k < units && i + k < text.length(); ++k) offsets[static_cast<size_t>(i + k)] = static_cast<uint32_t>(out.text.size());
    // char32At joins a proper pair, so a surrogate seen here stands alone. It has no UTF-8 form
    // and is replaced by U+FFFD, which keeps the output well formed.
    const UChar32 cp = U_IS_SURROGATE(c) ? 0xFFFD : c;
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, cp);
    out.text.append(bytes, static_cast<size_t>(length));
    i += units;
  }
  offsets.back() = static_cast<uint32_t>(out.text.size());

  icu::FieldPosition position;
  while (positions.next(position)) {
    const std::string_view name = field_part_name(position.getField());
    // Keeps the index inside `offsets` whatever position ICU reports.
    const int32_t begin = std::clamp(position.getBeginIndex(), 0, text.length());
    const int32_t end = std::clamp(position.getEndIndex(), 0, text.length());
    out.parts.push_back(SamplePart{offsets[static_cast<size_t>(begin)], offsets[static_cast<size_t>(end)],
                                   name == "literal" ? "literal" : "datetime", name});
  }
  return out;
}

std::expected<TemporalParts, I18nError> inspect_temporal_parts(const FormattedSample& sample,
                                                               const LocaleDigits& digits, std::string_view profile) {
  struct Field {
    uint32_t start;
    uint32_t end;
    TemporalFieldKind kind;
  };
  std::vector<Field> fields;
  for (const SamplePart& part : sample.parts) {
    // Skipped parts are not lost: their text lies between the kept fields, so it becomes part of a
    // literal. An era is handled this way too, as fixed text around the fields.
    if (part.category != "datetime" || part.name == "era") continue;
    const auto kind = field_kind(part.name);
    if (!kind) return std::unexpected(unsupported(profile, "needs the unsupported field " + quoted_form(part.name)));
    fields.push_back(Field{part.start, part.end, *kind});
  }
  if (fields.empty()) return std::unexpected(unsupported(profile, "resolved no editable fields"));
  // The cutting below walks the text once from left to right and relies on ascending starts.
  std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });

  TemporalParts parts;
  const std::string_view text = sample.text;
  uint32_t previous_end = 0;
  for (const Field& field : fields) {
    // Fields must be non-empty, disjoint and inside the text. This also keeps the unsigned
    // subtraction below from wrapping around.
    if (field.start < previous_end || field.start >= field.end || field.end > text.size()) {
      return std::unexpected(
          I18nError("I18N_TEMPORAL_INPUT_DATA", "temporal profile " + quoted_form(profile) +
                                                    " returned overlapping or invalid parts"));
    }
    // The text since the previous field becomes the literal before this one. "11/23/87" gives the
    // kinds month, day, year and the literals "", "/", "/" and, after the loop, "".
    parts.literals.push_back(strip_bidi_marks(text.substr(previous_end, field.start - previous_end)));
    parts.kinds.push_back(field.kind);
    if (field.kind == TemporalFieldKind::kMonth) {
      // Without a month field the default true stays, and inspect then builds no name table.
      parts.numeric_month = is_locale_digits(text.substr(field.start, field.end - field.start), digits);
    }
    previous_end = field.end;
  }
  parts.literals.push_back(strip_bidi_marks(text.substr(previous_end)));
  // Only literals between two fields are checked; the first and last may be empty. With nothing
  // between them, adjacent digit fields could not be told apart in typed input. Marks are already
  // stripped, so a separator made only of marks counts as empty.
  for (size_t i = 1; i + 1 < parts.literals.size(); ++i) {
    if (parts.literals[i].empty()) return std::unexpected(unsupported(profile, "has no visible separator between fields"));
  }
  return parts;
}

// Order does not matter and extra kinds are allowed; only a required kind that is absent fails.
std::expected<void, I18nError> require_temporal_fields(const std::vector<TemporalFieldKind>& kinds,
                                                       std::initializer_list<TemporalFieldKind> required,
                                                       std::string_view profile) {
  size_t checked = 0;
  for (TemporalFieldKind kind : required) {
    if (checked++ == 5) break;
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      return std::unexpected(unsupported(profile, "did not resolve the required fields"));
    }
  }
  return {};
}

// The first matching part wins. Marks are stripped so that the text compares equal to typed input,
// from which they are removed as well.
std::optional<std::string> sample_part_text(const FormattedSample& sample, std::string_view category,
                                            std::string_view name) {
  for (const SamplePart& part : sample.parts) {
    if (part.category == category && part.name == name) {
      return strip_bidi_marks(std::string_view(sample.text).substr(part.start, part.end - part.start));
    }
  }
  return std::nullopt;
}

std::expected<void, I18nError> check_date_calendar(std::string_view calendar_type, std::string_view profile) {
  static constexpr std::string_view kAccepted[] = {
      "buddhist",      "coptic",       "ethiopic",         "ethiopic-amete-alem", "gregorian", "islamic-civil",
      "islamic-tbla", "islamic-umalqura", "indian", "iso8601", "persian"};
  static constexpr std::pair<std::string_view, std::string_view> kRefused[] = {
      {"chinese", "Chinese"}, {"dangi", "Dangi"},       {"hebrew", "Hebrew"},
      {"islamic", "HijriSimulatedMecca"}, {"japanese", "Japanese"}, {"roc", "Roc"}};
  if (std::find(std::begin(kAccepted), std::end(kAccepted), calendar_type) != std::end(kAccepted)) return {};
  std::string_view name = calendar_type;
  // This table only changes the name shown in the message. A calendar in neither list is refused
  // too, under its ICU type.
  for (const auto& [type, refused] : kRefused) {
    if (type == calendar_type) name = refused;
  }
  return std::unexpected(I18nError("I18N_DATE_INPUT_CALENDAR", "date profile " + quoted_form(profile) +
                                                                   " needs explicit era or leap-month fields for "
                                                                   "calendar " +
                                                                   std::string(name)));
}

std::expected<MonthNameTable, I18nError> build_month_names(const icu::SimpleDateFormat& format,
                                                           const TimeOfDay& time) {
  // The formatter is const and setTime needs a calendar that can change. A clone keeps the type
  // and zone, so its month agrees with the one the formatter writes.
  std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
  std::map<std::string, std::vector<uint8_t>, std::less<>> names;
  const int64_t first = days_from_civil(2024, 1, 1);
  // Visits each day of the leap year 2024 instead of one day per month, since months of other
  // calendars start on other days. Formatting the full pattern gives each name in the form it has
  // inside a date.
  for (int64_t day = first; day < first + 366; ++day) {
    const double at = sample_instant(civil_from_days(day), time);
    auto sample = format_to_parts(format, at);
    if (!sample) return std::unexpected(std::move(sample.error()));
    std::optional<std::string> text = sample_part_text(*sample, "datetime", "month");
    if (!text) continue;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(at, status);
    const int32_t month = calendar->get(UCAL_MONTH, status) + 1;
    if (U_FAILURE(status)) return std::unexpected(parts_error());
    std::vector<uint8_t>& ordinals = names[*text];
    // Keeps the ordinal to two digits, which fits both uint8_t and the short text of a
    // MatchedName.
    const auto ordinal = static_cast<uint8_t>(std::clamp(month, 1, 99));
    // Later days of a month add nothing new. A text shared by several months collects them all: a
    // narrow "J" in English ends with 1, 6 and 7, which a reading reports as ambiguous.
    if (std::find(ordinals.begin(), ordinals.end(), ordinal) == ordinals.end()) ordinals.push_back(ordinal);
  }
  MonthNameTable table;
  table.reserve(names.size());
  // The map iterates in bytewise order of its keys, which gives the table the sorting and distinct
  // texts it promises.
  for (auto& [text, ordinals] : names) table.push_back(MonthNameEntry{text, std::move(ordinals)});
  return table;
}

std::expected<DayPeriodTable, I18nError> build_day_periods(const icu::SimpleDateFormat& format, const IsoDate& day) {
  DayPeriodTable table;
  // The samples are twelve hours apart, so on a 12-hour clock only the day period differs between
  // them.
  const TimeOfDay samples[] = {{1, 5, 9}, {13, 5, 9}};
  for (const TimeOfDay& time : samples) {
    auto sample = format_to_parts(format, sample_instant(day, time));
    if (!sample) return std::unexpected(std::move(sample.error()));
    std::optional<std::string> text = sample_part_text(*sample, "datetime", "dayPeriod");
    if (!text) continue;
    const bool is_pm = time.hour == 13;
    if (is_pm && !table.empty() && table.front().text == *text) continue;
    table.push_back(DayPeriodEntry{std::move(*text), is_pm});
  }
  return table;
}

namespace {

constexpr IsoDate kSampleDate{1987, 11, 23};
constexpr TimeOfDay kSampleTime{13, 47, 59};
constexpr IsoDate kTimeDay{1970, 1, 1};
constexpr IsoDate kDayPeriodDay{2026, 8, 10};

std::expected<std::shared_ptr<const TemporalInspection>, I18nError> inspect(TemporalPattern pattern,
                                                                            const LocaleId& parsed,
                                                                            std::string_view profile,
                                                                            FormatLength length) {
  // Comes first because the locale's digits are needed to tell a numeric month from a written one.
  auto symbols = number_parser_data(parsed, profile);
  if (!symbols) return std::unexpected(std::move(symbols.error()));

  PreparedDateFormat format;
  std::string_view kind;
  switch (pattern) {
    case TemporalPattern::kDate:
      format = build_date_format(parsed, length);
      kind = "date parser";
      break;
    case TemporalPattern::kTime:
      format = build_time_format(parsed, length);
      kind = "time parser";
      break;
    case TemporalPattern::kDateTime:
      format = build_datetime_format(parsed, length, TimeZoneNameStyle::kNone);
      kind = "datetime parser";
      break;
  }
  if (!format) return std::unexpected(format_data_error(kind, profile, format.error()));
  const icu::SimpleDateFormat& formatter = **format;
  const bool has_date = pattern != TemporalPattern::kTime;
  if (has_date) {
    // Runs before any sample is formatted, so an unsupported calendar is reported as such and not
    // as a problem with its fields.
    if (auto checked = check_date_calendar(formatter.getCalendar()->getType(), profile); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }

  auto inspection = std::make_shared<TemporalInspection>();
  inspection->digits = symbols->digits;
  // A date pattern is sampled at midnight and a time pattern on 1970-01-01; only a date-time uses
  // both sample values.
  const double at = pattern == TemporalPattern::kTime ? sample_instant(kTimeDay, kSampleTime)
                    : pattern == TemporalPattern::kDate ? sample_instant(kSampleDate, {})
                                                        : sample_instant(kSampleDate, kSampleTime);
  auto sample = format_to_parts(formatter, at);
  if (!sample) return std::unexpected(std::move(sample.error()));
  auto parts = inspect_temporal_parts(*sample, inspection->digits, profile);
  if (!parts) return std::unexpected(std::move(parts.error()));
  inspection->parts = std::move(*parts);

  // Formatting 366 samples is only worth it when names are written. They use the same time of day
  // as the sample above.
  if (has_date && !inspection->parts.numeric_month) {
    auto months = build_month_names(formatter, pattern == TemporalPattern::kDate ? TimeOfDay{} : kSampleTime);
    if (!months) return std::unexpected(std::move(months.error()));
    inspection->parts.month_names = std::move(*months);
  }
  if (inspection->parts.has(TemporalFieldKind::kDayPeriod)) {
    auto periods = build_day_periods(formatter, pattern == TemporalPattern::kTime ? kTimeDay : kDayPeriodDay);
    if (!periods) return std::unexpected(std::move(periods.error()));
    inspection->parts.day_periods = std::move(*periods);
  }
  // A time pattern has no date to resolve, so no calendar is set for it.
  if (has_date) inspection->calendar = date_calendar(*formatter.getCalendar());
  return inspection;
}

}  // namespace

std::expected<std::shared_ptr<const TemporalInspection>, I18nError> temporal_inspection(TemporalPattern pattern,
                                                                                        std::string_view locale,
                                                                                        std::string_view profile,
                                                                                        FormatLength length) {
  static auto* cache = new PreparedByLocale<TemporalInspection>();  // never freed: usable during exit
  // One character each for pattern and length keeps their cache entries apart, which holds while
  // the enum values stay below 10. The profile is not included, so a result that came to depend on
  // it would need a longer variant.
  const char variant[] = {static_cast<char>('0' + static_cast<int>(pattern)),
                          static_cast<char>('0' + static_cast<int>(length))};
  // The builder refers to this call's arguments, so it must not be kept to run after the call
  // returns.
  return cache->get(std::string_view(variant, 2), locale,
                    [&](const LocaleId& parsed) { return inspect(pattern, parsed, profile, length); });
}

}  // namespace tolvo::i18n
