// Date, time and date-time formatting through the format registry's
// profiles, on ISO (proleptic Gregorian) fields.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// The profile `name` of its kind, or "I18N_FORMAT_PROFILE_UNKNOWN".
std::expected<const DateProfile*, I18nError> lookup_date_profile(const FormatRegistrySpec& registry,
                                                                 std::string_view name);
std::expected<const TimeProfile*, I18nError> lookup_time_profile(const FormatRegistrySpec& registry,
                                                                 std::string_view name);
std::expected<const DateTimeProfile*, I18nError> lookup_datetime_profile(const FormatRegistrySpec& registry,
                                                                         std::string_view name);

/// Days from 1970-01-01 to the proleptic Gregorian date (negative before).
/// Valid for the years -9999 to 9999 and beyond.
int64_t days_from_civil(int32_t year, uint32_t month, uint32_t day);

/// format_date: profile, locale, then the year, month and day ranges
/// ("I18N_DATE_VALUE"), then the locale's date style of the profile's length.
std::expected<std::string, I18nError> format_date_value(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, int32_t year, uint32_t month,
                                                        uint32_t day);

/// format_time: profile, locale, hour, minute, second and nanosecond
/// ("I18N_TIME_VALUE"), then the skeleton "jm" (short) or "jms".
std::expected<std::string, I18nError> format_time_value(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, uint32_t hour, uint32_t minute,
                                                        uint32_t second, uint32_t nanosecond);

/// format_datetime: profile, locale, the seven fields ("I18N_DATETIME_VALUE"),
/// then, when the profile names the zone, the zone ("I18N_TIME_ZONE_DATA")
/// and the offset ("I18N_TIME_ZONE_OFFSET"); the date and time joined by the
/// locale's date-time pattern, the zone written as its specific non-location
/// name at `epoch_seconds`, or as the localized GMT form of `offset_seconds`.
std::expected<std::string, I18nError> format_datetime_value(const FormatRegistrySpec& registry,
                                                            std::string_view locale, std::string_view profile,
                                                            int32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                                            uint32_t minute, uint32_t second, uint32_t nanosecond,
                                                            std::string_view time_zone, int32_t offset_seconds,
                                                            int64_t epoch_seconds);

}  // namespace tolvo::i18n
