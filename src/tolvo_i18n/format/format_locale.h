// The locale and profile arguments of every formatting method, and the one
// mapping from a parsed locale to the ICU locale that formats it.
#pragma once

#include <unicode/locid.h>

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/exact_decimal.h"
#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

/// The profile `name` of one kind (`kind` is the word messages use:
/// "number", "percent", "currency", "list", "unit", "relative_time"), or
/// "I18N_FORMAT_PROFILE_UNKNOWN" "unknown <kind> format profile <name>" with
/// the name in quoted form.
template <class Profile>
std::expected<const Profile*, I18nError> lookup_format_profile(const ProfileMap<Profile>& profiles,
                                                               std::string_view kind, std::string_view name) {
  if (const Profile* profile = find_profile(profiles, name)) return profile;
  return std::unexpected(I18nError("I18N_FORMAT_PROFILE_UNKNOWN", "unknown " + std::string(kind) +
                                                                      " format profile " + quoted_form(name)));
}

/// The value argument: an exact decimal, or "I18N_FORMAT_NUMBER_VALUE"
/// "invalid exact decimal <value>: <reason>" with the value in quoted form.
std::expected<ExactDecimal, I18nError> read_format_value(std::string_view value);

/// "I18N_FORMAT_DATA" "could not construct <kind> profile <profile>:
/// <description>" with the profile in quoted form.
I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view description);

/// `text` as UTF-8.
std::string to_utf8(const icu::UnicodeString& text);

/// The locale argument: parsed strictly, without alias replacement, or
/// "I18N_FORMAT_LOCALE" "invalid format locale <locale>: <reason>" with the
/// locale in quoted form.
std::expected<LocaleId, I18nError> parse_format_locale(std::string_view locale);

/// The ICU locale that formats `locale`: its language, script, region and
/// variants, and its `nu` keyword when that names a decimal numbering system
/// ICU has. When ICU has no data for the language, script and region, the
/// root locale with the same keyword: ICU would otherwise fall back to the
/// process's default locale, which depends on the environment.
icu::Locale icu_format_locale(const LocaleId& locale);

}  // namespace tolvo::i18n
