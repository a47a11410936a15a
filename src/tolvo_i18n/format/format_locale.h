// The locale and profile arguments of every formatting method, and the one
// mapping from a parsed locale to the ICU locale that formats it.
#pragma once

#include <unicode/locid.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/exact_decimal.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_support/thread_kept.h"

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

/// The same, leaving the digits in `value`.
std::expected<DecimalDigits, I18nError> read_format_digits(std::string_view value);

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

/// A hash of texts that looks up string keys by string_view.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

/// Prepared formatting data kept by the locale text as the caller wrote it
/// and a variant (what else the data depends on: a kind, a width), so that
/// a locale seen before is neither parsed nor looked up in ICU again. Only
/// texts that parse get entries; entries live as long as the process, up to
/// kMaxEntries, past which (and for keys longer than kMaxKeySize) every call
/// prepares afresh. Safe to use from several threads; each thread also
/// remembers the entries it used lately, so that a repeated call takes
/// neither the lock nor the shared table.
template <class Entry>
class PreparedByLocale {
 public:
  using Result = std::expected<std::shared_ptr<const Entry>, I18nError>;

  /// The entry of `variant` and `locale`: the kept one, or, once `locale`
  /// parses (else its "I18N_FORMAT_LOCALE" error), `prepare(parsed)`, which
  /// is kept when it succeeds.
  template <class Prepare>
  Result get(std::string_view variant, std::string_view locale, Prepare&& prepare) {
    const size_t slot = recent_slot(variant, locale);
    // Null when the thread is ending: then the call keeps nothing of its own.
    ThreadMemo* memo = vesk::ThreadKept<ThreadMemo>::shared();
    if (memo != nullptr) {
      const Recent& seen = memo->recent[slot];
      if (seen.cache == this && seen.variant == variant && seen.locale == locale) return seen.entry;
    }
    std::string fresh_key;
    std::string& key = memo != nullptr ? memo->key : fresh_key;
    key.assign(variant);
    key += '\0';
    key.append(locale);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (auto it = entries_.find(std::string_view(key)); it != entries_.end()) {
        remember(memo, slot, variant, locale, it->second);
        return it->second;
      }
    }
    std::string owned = key;  // `prepare` may use another cache on this thread
    auto parsed = parse_format_locale(locale);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    Result made = prepare(*parsed);
    if (!made) return made;
    if (owned.size() <= kMaxKeySize) {
      std::lock_guard<std::mutex> guard(mutex_);
      if (entries_.size() < kMaxEntries) entries_.emplace(std::move(owned), *made);
    }
    remember(memo, slot, variant, locale, *made);
    return made;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxKeySize = 96;
  static constexpr size_t kRecentSlots = 32;

  // One entry a thread used lately, with the cache that holds it.
  struct Recent {
    const PreparedByLocale* cache = nullptr;
    std::string variant;
    std::string locale;
    std::shared_ptr<const Entry> entry;
  };

  // What a thread keeps for the caches of this type: the entries it used
  // lately, and the lookup key, reused so that a hit allocates nothing.
  struct ThreadMemo {
    std::array<Recent, kRecentSlots> recent;
    std::string key;
  };

  // FNV-1a over both texts.
  static size_t recent_slot(std::string_view variant, std::string_view locale) {
    uint64_t h = 14695981039346656037ull;
    for (char c : variant) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (char c : locale) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29)) % kRecentSlots;
  }

  void remember(ThreadMemo* memo, size_t slot, std::string_view variant, std::string_view locale,
                const std::shared_ptr<const Entry>& entry) {
    if (memo == nullptr || locale.size() > kMaxKeySize) return;
    Recent& seen = memo->recent[slot];
    seen.cache = this;
    seen.variant.assign(variant);
    seen.locale.assign(locale);
    seen.entry = entry;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Entry>, TextHash, std::equal_to<>> entries_;
};

}  // namespace tolvo::i18n
