// Date, time and date-time formatting: our own range checks and calendar
// arithmetic around ICU's formatters, which are prepared once per locale,
// length and zone style. Where our own pattern writer writes what the
// prepared formatter writes (the Gregorian calendar, decimal digits, the
// common fields), the writer formats each call instead of ICU.
//
// The fields are ISO dates whatever the locale's calendar: they become a day
// number by proleptic Gregorian arithmetic, then the UTC instant handed to
// the formatter, whose Gregorian-based calendars get their Julian switch
// moved to the earliest date (ICU writes dates before 15 October 1582 in the
// Julian calendar otherwise).
#include "tolvo_i18n/format/date_time_format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fpositer.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tolvo_i18n/format/date_formatters.h"
#include "tolvo_i18n/format/date_pattern.h"
#include "tolvo_i18n/format/format_locale.h"

namespace tolvo::i18n {
namespace {

constexpr int64_t kMillisPerDay = 86'400'000;

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_leap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

uint32_t month_length(int32_t year, uint32_t month) {
  static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// "The {field} = {value} argument is out of range {min}..={max}".
std::expected<void, I18nError> check_range(const char* code, const char* field, int64_t value, int64_t min,
                                           int64_t max) {
  if (value >= min && value <= max) return {};
  return std::unexpected(I18nError(code, "The " + std::string(field) + " = " + std::to_string(value) +
                                             " argument is out of range " + std::to_string(min) + "..=" +
                                             std::to_string(max)));
}

std::expected<void, I18nError> check_date(const char* code, int32_t year, uint32_t month, uint32_t day) {
  if (auto r = check_range(code, "year", year, -9999, 9999); !r) return r;
  if (auto r = check_range(code, "month", month, 1, 12); !r) return r;
  return check_range(code, "day", day, 1, month_length(year, month));
}

std::expected<void, I18nError> check_time(const char* code, uint32_t hour, uint32_t minute, uint32_t second,
                                          uint32_t nanosecond) {
  if (auto r = check_range(code, "Hour", hour, 0, 23); !r) return r;
  if (auto r = check_range(code, "Minute", minute, 0, 59); !r) return r;
  if (auto r = check_range(code, "Second", second, 0, 60); !r) return r;
  return check_range(code, "Nanosecond", nanosecond, 0, 999'999'999);
}

I18nError data_error(std::string_view kind, std::string_view profile, std::string_view why) {
  return I18nError("I18N_FORMAT_DATA", "could not construct " + std::string(kind) + " profile " + quoted_form(profile) +
                                           ": " + std::string(why));
}

// Formats in UTC with the Julian switch moved to the earliest date.
void prepare_calendar(icu::DateFormat& format) {
  std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
  calendar->setTimeZone(*icu::TimeZone::getGMT());
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setGregorianChange(U_DATE_MIN, status);
  }
  format.adoptCalendar(calendar.release());
  format.setTimeZone(*icu::TimeZone::getGMT());
}

icu::UnicodeString time_skeleton(FormatLength length) { return length == FormatLength::kShort ? u"jm" : u"jms"; }

UDateFormatStyle date_style(FormatLength length) {
  return length == FormatLength::kShort ? UDAT_SHORT : length == FormatLength::kMedium ? UDAT_MEDIUM : UDAT_LONG;
}

// A formatter of `pattern` for `locale`, prepared; an error text when ICU
// cannot build it.
std::expected<std::unique_ptr<icu::SimpleDateFormat>, std::string> pattern_format(const icu::UnicodeString& pattern,
                                                                                 const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  prepare_calendar(*format);
  return format;
}

std::expected<icu::UnicodeString, std::string> best_pattern(const icu::Locale& locale,
                                                            const icu::UnicodeString& skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  return pattern;
}

// A prepared formatter, or why ICU could not make it.
using Prepared = PreparedDateFormat;

// The locale's own date formatter of `length`, prepared.
Prepared own_date_format(const icu::Locale& locale, FormatLength length) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(static_cast<icu::DateFormat::EStyle>(date_style(length)), locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) return std::unexpected(std::string("no date pattern in the locale data"));
  format.release();
  std::unique_ptr<icu::SimpleDateFormat> prepared(simple);
  prepare_calendar(*prepared);
  return prepared;
}

// Milliseconds from 1970-01-01T00:00:00 UTC to the fields.
int64_t instant(int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                uint32_t nanosecond) {
  return days_from_civil(year, month, day) * kMillisPerDay +
         ((hour * 60 + minute) * 60 + static_cast<int64_t>(second)) * 1000 + nanosecond / 1'000'000;
}

// The zone's specific non-location name at `at`, or the localized GMT form
// of `offset_seconds` when the locale has none.
std::string zone_text(const icu::Locale& locale, const icu::UnicodeString& zone_id, TimeZoneNameStyle style,
                      int32_t offset_seconds, double at) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(zone_id));
  int32_t raw = 0;
  int32_t dst = 0;
  zone->getOffset(at, false, raw, dst, status);
  const bool daylight = U_SUCCESS(status) && dst != 0;
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(locale, status));
  icu::UnicodeString name;
  if (U_SUCCESS(status)) {
    const UTimeZoneNameType type = style == TimeZoneNameStyle::kShort
                                       ? (daylight ? UTZNM_SHORT_DAYLIGHT : UTZNM_SHORT_STANDARD)
                                       : (daylight ? UTZNM_LONG_DAYLIGHT : UTZNM_LONG_STANDARD);
    names->getDisplayName(zone_id, type, at, name);
  }
  if (name.isEmpty()) {
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneFormat> format(icu::TimeZoneFormat::createInstance(locale, status));
    if (U_SUCCESS(status)) {
      if (style == TimeZoneNameStyle::kShort) {
        format->formatOffsetShortLocalizedGMT(offset_seconds * 1000, name, status);
      } else {
        format->formatOffsetLocalizedGMT(offset_seconds * 1000, name, status);
      }
    }
  }
  return utf8(name);
}

// `format` of `at`, its zone field replaced by `zone` when given.
std::string format_text(icu::SimpleDateFormat& format, double at, const std::string* zone) {
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  if (zone == nullptr) {
    format.format(at, out, nullptr, status);
    return utf8(out);
  }
  icu::FieldPositionIterator fields;
  format.format(at, out, &fields, status);
  {
    icu::FieldPosition field;
    while (fields.next(field)) {
      if (field.getField() == UDAT_TIMEZONE_FIELD || field.getField() == UDAT_TIMEZONE_GENERIC_FIELD ||
          field.getField() == UDAT_TIMEZONE_SPECIAL_FIELD) {
        out.replace(field.getBeginIndex(), field.getEndIndex() - field.getBeginIndex(),
                    icu::UnicodeString::fromUTF8(*zone));
        break;
      }
    }
  }
  return utf8(out);
}

// Instants at which a prepared writer must write what ICU writes: every
// month, every weekday, days of one and two digits, years of one to four
// digits on both sides of year 1, and the hours around noon and midnight.
struct Probe {
  int32_t year;
  uint32_t month, day, hour, minute, second;
};
constexpr Probe kProbes[] = {
    {2024, 1, 1, 0, 0, 0},     {2024, 2, 9, 1, 2, 3},    {2024, 3, 10, 11, 59, 59}, {2024, 4, 17, 12, 0, 0},
    {2024, 5, 25, 12, 30, 5},  {2024, 6, 30, 13, 47, 59}, {2024, 7, 4, 23, 5, 9},   {2024, 8, 31, 9, 9, 9},
    {2024, 9, 2, 10, 10, 10},  {2024, 10, 13, 21, 0, 0}, {2024, 11, 21, 22, 45, 0}, {2024, 12, 28, 23, 59, 60},
    {2023, 1, 1, 0, 5, 0},     {2023, 1, 2, 6, 0, 0},    {2023, 1, 3, 7, 1, 0},     {2023, 1, 4, 8, 0, 1},
    {2023, 1, 5, 15, 15, 15},  {2023, 1, 6, 16, 0, 0},   {2023, 1, 7, 17, 0, 0},    {1, 1, 1, 0, 0, 0},
    {5, 6, 7, 4, 0, 0},        {10, 6, 7, 4, 0, 0},      {99, 12, 31, 0, 0, 0},     {100, 1, 1, 0, 0, 0},
    {999, 6, 15, 0, 0, 0},     {1000, 1, 1, 0, 0, 0},    {1582, 10, 10, 0, 0, 0},   {1987, 11, 23, 13, 47, 59},
    {9999, 12, 31, 23, 59, 59}, {0, 12, 31, 0, 0, 0},    {-1, 3, 1, 0, 0, 0},       {-99, 1, 1, 0, 0, 0},
    {-9999, 1, 1, 0, 0, 0},
};

// A prepared formatter of one locale, kind, length and zone style: our own
// writer when it writes every probe as ICU does, else ICU's formatter,
// which is not safe for concurrent use and so is used under the entry's
// lock.
struct DateEntry {
  icu::Locale locale;  // the ICU locale that formats, for zone names
  std::string error;   // why ICU could not make the formatter; empty otherwise
  std::optional<DatePatternWriter> writer;
  std::unique_ptr<icu::SimpleDateFormat> icu;
  mutable std::mutex mutex;

  /// The text of `millis`, its zone field (if any) written as `zone`.
  std::string write(int64_t millis, const std::string* zone) const {
    if (writer) {
      std::string out;
      out.reserve(64);
      writer->write(civil_fields(millis), zone != nullptr ? std::string_view(*zone) : std::string_view(), out);
      return out;
    }
    std::lock_guard<std::mutex> guard(mutex);
    return format_text(*icu, static_cast<double>(millis), zone);
  }
};

// The entry of `built` for `locale`: our writer when it agrees with ICU on
// every probe (with a stand-in zone text when the pattern names a zone).
std::shared_ptr<const DateEntry> date_entry(const icu::Locale& locale, Prepared built, bool zone) {
  auto entry = std::make_shared<DateEntry>();
  entry->locale = locale;
  if (!built) {
    entry->error = std::move(built.error());
    return entry;
  }
  entry->icu = std::move(*built);
  entry->writer = DatePatternWriter::compile(*entry->icu);
  const std::string stand_in = "\uE000";
  for (const Probe& probe : kProbes) {
    if (!entry->writer) break;
    const int64_t millis = instant(probe.year, probe.month, probe.day, probe.hour, probe.minute, probe.second, 0);
    std::string ours;
    entry->writer->write(civil_fields(millis), stand_in, ours);
    if (ours != format_text(*entry->icu, static_cast<double>(millis), zone ? &stand_in : nullptr)) {
      entry->writer.reset();
    }
  }
  if (entry->writer) entry->icu.reset();
  return entry;
}

enum class DateKind : uint8_t { kDate, kTime, kDateTime };

// The prepared entries of one kind (each kind in its own cache) by locale
// text, length and zone style.
std::expected<std::shared_ptr<const DateEntry>, I18nError> cached_entry(
    DateKind kind, std::string_view locale, FormatLength length, TimeZoneNameStyle zone,
    const std::function<Prepared(const LocaleId&)>& build) {
  static auto* caches = new std::array<PreparedByLocale<DateEntry>, 3>();  // never destroyed: usable during exit
  const char variant[] = {static_cast<char>('0' + static_cast<int>(length)),
                          static_cast<char>('0' + static_cast<int>(zone))};
  return (*caches)[static_cast<size_t>(kind)].get(std::string_view(variant, 2), locale, [&](const LocaleId& parsed) {
    return std::expected<std::shared_ptr<const DateEntry>, I18nError>(
        date_entry(date_format_locale(parsed), build(parsed), zone != TimeZoneNameStyle::kNone));
  });
}

}  // namespace

icu::Locale date_format_locale(const LocaleId& locale) {
  icu::Locale out = icu_format_locale(locale);
  for (const UnicodeKeyword& keyword : locale.extensions.unicode_keywords) {
    if (keyword.key != "ca" && keyword.key != "hc") continue;
    std::string value = keyword.type == "japanext" ? "japanese" : keyword.type;
    UErrorCode status = U_ZERO_ERROR;
    out.setUnicodeKeywordValue(keyword.key, value, status);
  }
  return out;
}

PreparedDateFormat build_date_format(const LocaleId& locale, FormatLength length) {
  // The locale's own date formatter: it keeps the numbering its calendar's
  // patterns ask for (Hebrew years, Chinese days).
  return own_date_format(date_format_locale(locale), length);
}

PreparedDateFormat build_time_format(const LocaleId& locale, FormatLength length) {
  const icu::Locale icu_locale = date_format_locale(locale);
  auto pattern = best_pattern(icu_locale, time_skeleton(length));
  if (!pattern) return std::unexpected(pattern.error());
  return pattern_format(*pattern, icu_locale);
}

PreparedDateFormat build_datetime_format(const LocaleId& locale, FormatLength length, TimeZoneNameStyle zone) {
  const icu::Locale icu_locale = date_format_locale(locale);
  // The locale's own date formatter takes the joined pattern: it keeps the
  // numbering its calendar asks for in the date fields (Hebrew years,
  // Chinese days), which a formatter built from the pattern alone loses.
  auto format = own_date_format(icu_locale, length);
  if (!format) return format;
  icu::UnicodeString dates;
  (*format)->toPattern(dates);
  icu::UnicodeString skeleton = time_skeleton(length);
  if (zone == TimeZoneNameStyle::kShort) skeleton += u"z";
  if (zone == TimeZoneNameStyle::kLong) skeleton += u"zzzz";
  auto times = best_pattern(icu_locale, skeleton);
  if (!times) return std::unexpected(times.error());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icu_locale, status));
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  icu::UnicodeString joined = generator->getDateTimeFormat(date_style(length), status);
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  joined.findAndReplace(u"{1}", dates);
  joined.findAndReplace(u"{0}", *times);
  (*format)->applyPattern(joined);
  return format;
}

int64_t days_from_civil(int32_t year, uint32_t month, uint32_t day) {
  // Days of whole 400-year eras, with years starting in March.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::expected<const DateProfile*, I18nError> lookup_date_profile(const FormatRegistrySpec& registry,
                                                                 std::string_view name) {
  return lookup_format_profile(registry.date, "date", name);
}

std::expected<const TimeProfile*, I18nError> lookup_time_profile(const FormatRegistrySpec& registry,
                                                                 std::string_view name) {
  return lookup_format_profile(registry.time, "time", name);
}

std::expected<const DateTimeProfile*, I18nError> lookup_datetime_profile(const FormatRegistrySpec& registry,
                                                                         std::string_view name) {
  return lookup_format_profile(registry.datetime, "datetime", name);
}

std::expected<std::string, I18nError> format_date_value(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, int32_t year, uint32_t month,
                                                        uint32_t day) {
  auto found = lookup_date_profile(registry, profile);
  if (!found) return std::unexpected(std::move(found.error()));
  const FormatLength length = (*found)->length;
  auto entry = cached_entry(DateKind::kDate, locale, length, TimeZoneNameStyle::kNone,
                            [&](const LocaleId& parsed) { return build_date_format(parsed, length); });
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto checked = check_date("I18N_DATE_VALUE", year, month, day); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!(*entry)->error.empty()) return std::unexpected(data_error("date", profile, (*entry)->error));
  return (*entry)->write(instant(year, month, day, 0, 0, 0, 0), nullptr);
}

std::expected<std::string, I18nError> format_time_value(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, uint32_t hour, uint32_t minute,
                                                        uint32_t second, uint32_t nanosecond) {
  auto found = lookup_time_profile(registry, profile);
  if (!found) return std::unexpected(std::move(found.error()));
  const FormatLength length = (*found)->length;
  auto entry = cached_entry(DateKind::kTime, locale, length, TimeZoneNameStyle::kNone,
                            [&](const LocaleId& parsed) { return build_time_format(parsed, length); });
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto checked = check_time("I18N_TIME_VALUE", hour, minute, second, nanosecond); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!(*entry)->error.empty()) return std::unexpected(data_error("time", profile, (*entry)->error));
  return (*entry)->write(instant(1970, 1, 1, hour, minute, second, nanosecond), nullptr);
}

std::expected<std::string, I18nError> format_datetime_value(const FormatRegistrySpec& registry,
                                                            std::string_view locale, std::string_view profile,
                                                            int32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                                            uint32_t minute, uint32_t second, uint32_t nanosecond,
                                                            std::string_view time_zone, int32_t offset_seconds,
                                                            int64_t epoch_seconds) {
  auto found = lookup_datetime_profile(registry, profile);
  if (!found) return std::unexpected(std::move(found.error()));
  const DateTimeProfile& p = **found;
  auto entry = cached_entry(DateKind::kDateTime, locale, p.length, p.time_zone_name, [&](const LocaleId& parsed) {
    return build_datetime_format(parsed, p.length, p.time_zone_name);
  });
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto checked = check_date("I18N_DATETIME_VALUE", year, month, day); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = check_time("I18N_DATETIME_VALUE", hour, minute, second, nanosecond); !checked) {
    return std::unexpected(std::move(checked.error()));
  }

  icu::UnicodeString zone_id;
  if (p.time_zone_name != TimeZoneNameStyle::kNone) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(time_zone)));
    icu::UnicodeString id;
    zone->getID(id);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool is_system = false;
    icu::TimeZone::getCanonicalID(id, canonical, is_system, status);
    if (U_FAILURE(status) || !is_system || id == UNICODE_STRING_SIMPLE("Etc/Unknown") ||
        canonical == UNICODE_STRING_SIMPLE("Etc/Unknown")) {
      return std::unexpected(I18nError("I18N_TIME_ZONE_DATA",
                                       "the time-zone data does not recognise the IANA time-zone identifier " +
                                           quoted_form(time_zone)));
    }
    if (std::abs(static_cast<int64_t>(offset_seconds)) > 64800) {
      return std::unexpected(I18nError(
          "I18N_TIME_ZONE_OFFSET", "invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00."));
    }
    zone_id = canonical;
  }
  if (!(*entry)->error.empty()) return std::unexpected(data_error("datetime", profile, (*entry)->error));

  const int64_t at = instant(year, month, day, hour, minute, second, nanosecond);
  if (p.time_zone_name == TimeZoneNameStyle::kNone) return (*entry)->write(at, nullptr);
  // Names follow the instant, clamped to what the zone rules can take.
  const int64_t clamped = std::clamp<int64_t>(epoch_seconds, -(int64_t{1} << 45), int64_t{1} << 45);
  const std::string zone =
      zone_text((*entry)->locale, zone_id, p.time_zone_name, offset_seconds, static_cast<double>(clamped) * 1000.0);
  return (*entry)->write(at, &zone);
}

}  // namespace tolvo::i18n
