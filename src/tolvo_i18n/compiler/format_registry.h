// The format registry: the named format profiles of a project, nine kinds
// of them, read from a compile request or an artifact, validated, written
// canonically and hashed into the formats revision.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_profiles.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_json/reader.h"

namespace tolvo::i18n {

/// Profiles of one kind by name, in byte-wise order of the names.
template <class Profile>
using ProfileMap = std::map<std::string, Profile, std::less<>>;

/// The nine kinds, in declared order: the order of reading arrays, of
/// writing and therefore of hashing.
struct FormatRegistrySpec {
  ProfileMap<NumberProfile> number;
  ProfileMap<PercentProfile> percent;
  ProfileMap<EmptyProfile> currency;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  ProfileMap<RelativeTimeProfile> relative_time;
  ProfileMap<ListProfile> list;
  ProfileMap<UnitProfile> unit;

  bool operator==(const FormatRegistrySpec&) const = default;
};

/// A validated registry and its formats revision.
struct ValidatedFormatRegistry {
  FormatRegistrySpec registry;
  std::string formats_revision;  // sha256_hex of the canonical JSON
};

/// Reads a registry at the reader's position: an object of kind key ->
/// object of profile name -> profile (keys in any order, unknown or
/// repeated kind keys refused, a repeated profile name keeping the later
/// profile), or an array of up to nine such objects in declared order.
/// Absent kinds are empty. Errors are the reader's, expecting
/// "struct FormatRegistrySpec" or "a map".
vesk::json::Result<FormatRegistrySpec> read_format_registry(vesk::json::Reader& reader);

/// Appends the canonical JSON of `registry`: all nine kinds in declared
/// order, profiles in name order, every field written.
void write_format_profiles(const FormatRegistrySpec& registry, std::string& out);

/// A deep copy of `registry`.
FormatRegistrySpec clone_format_registry(const FormatRegistrySpec& registry);

/// Checks the names of every kind ("I18N_FORMAT_PROFILE_NAME": non-empty,
/// only ASCII letters, digits, "-" and "_") and the two-digit year starts of
/// date and datetime profiles ("I18N_FORMAT_PROFILE": 1 through 9900), in
/// that order, and returns the registry with its formats revision. Errors
/// carry only code and message.
std::expected<ValidatedFormatRegistry, I18nError> validate_format_profiles(FormatRegistrySpec registry);

/// The profile named `name` in one kind's map (names compared byte for
/// byte), or nullptr. The one profile lookup of the package.
template <class Profile>
const Profile* find_profile(const ProfileMap<Profile>& profiles, std::string_view name) {
  const auto it = profiles.find(name);
  return it == profiles.end() ? nullptr : &it->second;
}

/// The number profile `name`, or "I18N_FORMAT_PROFILE_UNKNOWN" with the
/// message "unknown number format profile " + name (unquoted).
std::expected<const NumberProfile*, I18nError> lookup_number_profile(const ProfileMap<NumberProfile>& profiles,
                                                                     std::string_view name);

}  // namespace tolvo::i18n
