// Reading, writing, validating and hashing the format registry.
#include "tolvo_i18n/compiler/format_registry.h"

#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/try.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;

// Turns the JSON format registry into nine name-to-profile maps, checks it and derives its
// revision. Reading goes from read_format_registry through read_kind to the reader of the matching
// profile type; writing takes the same route back through write_kind. Validation is a separate
// step: reading alone accepts bad names and out-of-range years, and validate_format_profiles
// reports the first one found. It then hashes the canonical text, so the order of kinds and fields
// in that text is part of the revision.
constexpr json::Field kKindFields[] = {{"number", false},   {"percent", false},       {"currency", false},
                                       {"date", false},     {"time", false},          {"datetime", false},
                                       {"relative_time", false}, {"list", false},     {"unit", false}};

// The profile is read before the map is touched, so a failed read adds no entry. insert_or_assign
// rather than insert is what makes a repeated name keep its later profile.
template <class Profile, class Read>
json::Result<void> read_kind(json::Reader& reader, ProfileMap<Profile>& profiles, Read read) {
  return json::read_map(reader, [&](std::string&& name) -> json::Result<void> {
    profiles.insert_or_assign(std::move(name), TOLVO_TRY(read(reader)));
    return {};
  });
}

template <class Profile>
void write_kind(json::ObjectWriter& registry, std::string_view key, const ProfileMap<Profile>& profiles) {
  json::ObjectWriter object(registry.key(key));
  object.begin();
  // The map iterates in name order, so the text does not depend on the order in which profiles
  // were read. A kind without profiles is written as {}.
  for (const auto& [name, profile] : profiles) write_profile(profile, object.key(name));
  object.end();
}

// Explicit ranges keep the test independent of the locale, and bytes outside ASCII fail it.
// "short-date_2" passes; "short date" and the empty name do not.
bool is_valid_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The first bad name of one kind, as its error.
template <class Profile>
std::expected<void, I18nError> check_names(std::string_view kind, const ProfileMap<Profile>& profiles) {
  // Entries are visited in map order, so with several bad names the one that sorts first is
  // reported.
  for (const auto& entry : profiles) {
    if (!is_valid_profile_name(entry.first)) {
      std::string message(kind);
      message += " format profile name ";
      message += quoted_form(entry.first);
      message += " must use only ASCII letters, digits, '-' and '_'";
      return std::unexpected(I18nError("I18N_FORMAT_PROFILE_NAME", std::move(message)));
    }
  }
  return {};
}

// The first date or datetime profile whose year start is out of range.
template <class Profile>
std::expected<void, I18nError> check_year_starts(std::string_view kind, const ProfileMap<Profile>& profiles) {
  for (const auto& [name, profile] : profiles) {
    // A profile without input, or with input but no year, has nothing to check. The first test
    // must come first, since the second dereferences input.
    if (!profile.input || !profile.input->two_digit_year_start) continue;
    const int32_t year = *profile.input->two_digit_year_start;
    // Both ends are allowed: 1 and 9900 pass, 0 and 9901 fail.
    if (year < 1 || year > 9900) {
      std::string message(kind);
      message += " format profile ";
      message += quoted_form(name);
      message += " has two_digit_year_start outside 1 through 9900";
      return std::unexpected(I18nError("I18N_FORMAT_PROFILE", std::move(message)));
    }
  }
  return {};
}

}  // namespace

json::Result<FormatRegistrySpec> read_format_registry(json::Reader& reader) {
  FormatRegistrySpec r;
  TOLVO_TRY_VOID(json::read_record(reader, {"FormatRegistrySpec", kKindFields}, [&](size_t i) -> json::Result<void> {
    // The case numbers are positions in kKindFields and must move together with it. The default
    // branch handles index 8, unit.
    switch (i) {
      case 0: return read_kind(reader, r.number, read_number_profile);
      case 1: return read_kind(reader, r.percent, read_percent_profile);
      case 2: return read_kind(reader, r.currency, read_empty_profile);
      case 3: return read_kind(reader, r.date, read_date_profile);
      case 4: return read_kind(reader, r.time, read_time_profile);
      case 5: return read_kind(reader, r.datetime, read_date_time_profile);
      case 6: return read_kind(reader, r.relative_time, read_relative_time_profile);
      case 7: return read_kind(reader, r.list, read_list_profile);
      default: return read_kind(reader, r.unit, read_unit_profile);
    }
  }));
  return r;
}

// Changing the order of these calls changes the hash of every registry, even if its profiles stay
// the same.
void write_format_profiles(const FormatRegistrySpec& registry, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  write_kind(object, "number", registry.number);
  write_kind(object, "percent", registry.percent);
  write_kind(object, "currency", registry.currency);
  write_kind(object, "date", registry.date);
  write_kind(object, "time", registry.time);
  write_kind(object, "datetime", registry.datetime);
  write_kind(object, "relative_time", registry.relative_time);
  write_kind(object, "list", registry.list);
  write_kind(object, "unit", registry.unit);
  object.end();
}

FormatRegistrySpec clone_format_registry(const FormatRegistrySpec& registry) { return registry; }

std::expected<ValidatedFormatRegistry, I18nError> validate_format_profiles(FormatRegistrySpec registry) {
  // All names are checked before any year, so a registry with a bad unit name and a bad date year
  // reports the name.
  TOLVO_TRY_VOID(check_names("number", registry.number));
  TOLVO_TRY_VOID(check_names("percent", registry.percent));
  TOLVO_TRY_VOID(check_names("currency", registry.currency));
  TOLVO_TRY_VOID(check_names("date", registry.date));
  TOLVO_TRY_VOID(check_names("time", registry.time));
  TOLVO_TRY_VOID(check_names("datetime", registry.datetime));
  TOLVO_TRY_VOID(check_names("relative_time", registry.relative_time));
  TOLVO_TRY_VOID(check_names("list", registry.list));
  TOLVO_TRY_VOID(check_names("unit", registry.unit));
  TOLVO_TRY_VOID(check_year_starts("date", registry.date));
  TOLVO_TRY_VOID(check_year_starts("datetime", registry.datetime));
  // Writing into memory cannot fail, so I18N_FORMAT_PROFILE_JSON never arises.
  std::string text;
  // Enough for a registry with no profiles, whose nine empty kinds take 113 bytes; longer text
  // makes the string grow.
  text.reserve(128);
  write_format_profiles(registry, text);
  // The hash must be taken before registry is moved into the result below.
  std::string revision = vesk::sha256_hex(text);
  return ValidatedFormatRegistry{std::move(registry), std::move(revision)};
}

// The returned pointer refers to the entry inside profiles, so it is valid only while that map
// still holds the entry.
std::expected<const NumberProfile*, I18nError> lookup_number_profile(const ProfileMap<NumberProfile>& profiles,
                                                                     std::string_view name) {
  if (const NumberProfile* profile = find_profile(profiles, name)) return profile;
  std::string message = "unknown number format profile ";
  vesk::append_bounded_quote(message, name);
  return std::unexpected(I18nError("I18N_FORMAT_PROFILE_UNKNOWN", std::move(message)));
}

}  // namespace tolvo::i18n
