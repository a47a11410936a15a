// Formatting lists of texts, quantities of measurement units and numbers of
// days before or after now.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Joins `values` with the locale's "and" or "or" list patterns of the
/// profile's width; items are inserted as they are.
std::expected<std::string, I18nError> format_list(const ProfileMap<ListProfile>& profiles, std::string_view locale,
                                                  std::string_view profile, std::span<const std::string_view> values);

/// Test observer: whether lists of `list`'s kind and length in `locale` are
/// handed to ICU rather than joined with patterns kept from it (ICU's
/// patterns of the locale depend on the items in a way not known here), so
/// that tests know which path a locale takes.
std::expected<bool, I18nError> list_joined_by_icu(const ListProfile& list, std::string_view locale);

/// Writes the exact decimal `value` with the unit pattern (of its plural
/// category and the profile's width) of `unit`, one of ICU's built-in units.
std::expected<std::string, I18nError> format_unit(const ProfileMap<UnitProfile>& profiles, std::string_view locale,
                                                  std::string_view profile, std::string_view value,
                                                  std::string_view unit);

/// Writes the exact decimal `value` as a number of days in the future (no
/// sign or "+") or the past ("-"), always numerically, with CLDR's long day
/// patterns.
std::expected<std::string, I18nError> format_relative_time(const ProfileMap<RelativeTimeProfile>& profiles,
                                                           std::string_view locale, std::string_view profile,
                                                           std::string_view value, std::string_view unit);

}  // namespace tolvo::i18n
