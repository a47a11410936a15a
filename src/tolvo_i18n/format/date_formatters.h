// The ICU formatters behind date, time and date-time formatting, shared by
// the formatting methods and the input graders so that both read the same
// patterns: built once per call site, prepared to format in UTC on a
// proleptic Gregorian calendar.
#pragma once

#include <unicode/smpdtfmt.h>

#include <expected>
#include <memory>
#include <string>

#include "tolvo_i18n/compiler/format_profiles.h"
#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

using PreparedDateFormat = std::expected<std::unique_ptr<icu::SimpleDateFormat>, std::string>;

/// The ICU locale of a date, time or date-time formatter: the number
/// formatting locale with the calendar (`japanext` read as `japanese`) and
/// hour-cycle keywords of `locale`.
icu::Locale date_format_locale(const LocaleId& locale);

/// The locale's own date formatter at `length`; ICU's error text otherwise.
PreparedDateFormat build_date_format(const LocaleId& locale, FormatLength length);
/// The time formatter of the skeleton "jm" (short) or "jms".
PreparedDateFormat build_time_format(const LocaleId& locale, FormatLength length);
/// The date pattern at `length` and the time skeleton (with "z" or "zzzz"
/// for a zone) joined by the locale's date-time pattern.
PreparedDateFormat build_datetime_format(const LocaleId& locale, FormatLength length, TimeZoneNameStyle zone);

}  // namespace tolvo::i18n
