// The system's own Fluent functions and the locale bundles that hold them.
#include "tolvo_i18n/compiler/locale_bundle.h"

#include <array>
#include <atomic>
#include <memory>

#include "tolvo_i18n/compiler/plural_rule_set.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/compiler/typed_arguments.h"
#include "tolvo_i18n/format/exact_decimal.h"
#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/number_format.h"
#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {

namespace fluent = vesk::fluent;

namespace {

// Supplies the four functions that compiled Fluent text calls at format time, and the plural rules
// behind one of them. build_locale_bundle registers them on a bundle; each callback takes its
// first positional value as text through fluent_value_text and answers a FluentError for arguments
// it does not accept. Text and number results come back wrapped in directional isolates, slot
// markers and plural categories without them. Plural rules come through a replaceable process-wide
// loader, whose default caches ICU's rule sets per locale and kind, so bundles of one locale can
// share them.
constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

std::string isolated(std::string_view text) {
  std::string out;
  // Each isolate character takes three bytes in UTF-8, hence six on top of the text.
  out.reserve(text.size() + 6);
  out += kFirstStrongIsolate;
  out += text;
  out += kPopDirectionalIsolate;
  return out;
}

using PluralRulesAnswer = std::expected<std::shared_ptr<const PluralRuleSet>, std::string>;

// Prepares the rules together with the formatters plural_category needs, so that selecting a
// category for up to eight fraction digits builds no formatter. A failure is returned as ICU's
// error name.
PluralRulesAnswer make_icu_plural_rules(const LocaleId& locale, bool ordinal) {
  const icu::Locale icu_locale = icu_format_locale(locale);
  UErrorCode status = U_ZERO_ERROR;
  auto set = std::make_shared<PluralRuleSet>();
  set->rules.reset(
      icu::PluralRules::forLocale(icu_locale, ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || set->rules == nullptr) return std::unexpected(std::string(u_errorName(status)));
  set->formatter = icu::number::NumberFormatter::withLocale(icu_locale).grouping(UNUM_GROUPING_OFF);
  // Entry digits - 1 holds the formatter with exactly that many fraction digits: two digits are
  // served by index 1. Longer fractions get a formatter made on demand in plural_category.
  for (int32_t digits = 1; digits <= 8; ++digits) {
    set->with_fraction_digits[static_cast<size_t>(digits - 1)] =
        set->formatter.precision(icu::number::Precision::minMaxFraction(digits, digits));
  }
  return set;
}

// A rule set never changes once made, and the bundles of its locale may
// all share it: it is made once a process (with its formatters, which take
// far longer to make than a small bundle), not once a bundle.
PluralRulesAnswer load_icu_plural_rules(const LocaleId& locale, bool ordinal) {
  static auto* made = new IcuAnswerCache<PluralRulesAnswer>();  // never destroyed
  // Cardinal and ordinal rules of one locale differ, so the kind is part of the key: "en cardinal"
  // and "en ordinal" are two entries.
  std::string key = write_canonical(locale);
  key += ordinal ? " ordinal" : " cardinal";
  return made->get(key, [&](const std::string&) { return make_icu_plural_rules(locale, ordinal); });
}

// Atomic because the loader can be replaced while other threads are loading rules.
std::atomic<PluralRulesLoader> plural_rules_loader{load_icu_plural_rules};

std::optional<std::string> plural_category(const PluralRuleSet& set, const ExactDecimal& value) {
  int32_t fraction_digits = 0;
  const std::string text = plural_operand_text(value, fraction_digits);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString category;
  // Whole numbers of at most 15 characters take the short way: they fit a long long, and since
  // 999999999999999 is below 2^53 the conversion to double is exact. Longer ones and fractions go
  // through a formatted decimal, which loses no digits.
  if (fraction_digits == 0 && text.size() <= 15) {
    category = set.rules->select(static_cast<double>(std::stoll(text)));
  } else {
    // Plural rules can depend on the visible fraction digits (in English "1" is one but "1.0" is
    // other), so the number is formatted with exactly `fraction_digits` of them, as both minimum
    // and maximum.
    const icu::number::FormattedNumber formatted =
        fraction_digits >= 1 && fraction_digits <= 8
            ? set.with_fraction_digits[static_cast<size_t>(fraction_digits - 1)].formatDecimal(icu::StringPiece(text),
                                                                                               status)
            : set.formatter.precision(icu::number::Precision::minMaxFraction(fraction_digits, fraction_digits))
                  .formatDecimal(icu::StringPiece(text), status);
    category = set.rules->select(formatted, status);
    // One check covers both calls: ICU functions do nothing when handed a status that already
    // failed, so a formatting error is still there after select.
    if (U_FAILURE(status)) return std::nullopt;
  }
  std::string out;
  category.toUTF8String(out);
  return out;
}

fluent::FluentValue tolvo_text(std::span<const fluent::FluentValue> positional,
                               std::span<const fluent::NamedValue> named) {
  if (!named.empty() || positional.empty()) return fluent::FluentError{};
  std::optional<std::string> text = fluent_value_text(positional[0]);
  // Text is refused rather than cleaned. A pop isolate inside it would close the wrapper early,
  // and a paragraph boundary ends every open isolate, so in both cases the value could affect the
  // order of the text around it.
  if (!text || contains_bidi_control(*text) || has_paragraph_boundary(*text)) return fluent::FluentError{};
  return isolated(*text);
}

// Lets through only text that begins and ends like a slot marker, and returns it unchanged,
// without the isolates TOLVO_TEXT adds.
fluent::FluentValue slot(std::span<const fluent::FluentValue> positional, std::span<const fluent::NamedValue> named) {
  if (!named.empty() || positional.empty()) return fluent::FluentError{};
  std::optional<std::string> text = fluent_value_text(positional[0]);
  if (!text || text->size() < 13 || !text->starts_with("__TOLVO_SLOT_") || !text->ends_with("__")) {
    return fluent::FluentError{};
  }
  return std::move(*text);
}

}  // namespace

std::optional<std::string> fluent_value_text(const fluent::FluentValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<fluent::FluentNumber>(&value)) return fluent::number_text(number->value);
  return std::nullopt;
}

// The first argument of that name decides; a later one of the same name is not looked at, even
// when the first has no text.
std::optional<std::string> named_argument_text(std::span<const fluent::NamedValue> named, std::string_view name) {
  for (const fluent::NamedValue& argument : named) {
    if (argument.name == name) return fluent_value_text(argument.value);
  }
  return std::nullopt;
}

// None means either that `value` is not a readable decimal or that ICU failed to select; callers
// cannot tell the two apart.
std::optional<std::string> plural_category_of(const PluralRuleSet& set, std::string_view value) {
  auto decimal = read_exact_decimal(value);
  if (!decimal) return std::nullopt;
  return plural_category(set, *decimal);
}

PluralRulesAnswer load_plural_rules(const LocaleId& locale, bool ordinal) {
  return plural_rules_loader.load()(locale, ordinal);
}

PluralRulesLoader replace_plural_rules_loader(PluralRulesLoader loader) {
  return plural_rules_loader.exchange(loader != nullptr ? loader : load_icu_plural_rules);
}

std::expected<void, I18nError> build_locale_bundle(fluent::FluentBundle& bundle, const LocaleId& locale,
                                                   const FormatRegistrySpec& registry) {
  if (!bundle.add_function("TOLVO_TEXT", tolvo_text)) vesk::stop("TOLVO_TEXT registration failed");
  if (!bundle.add_function("SLOT", slot)) vesk::stop("SLOT registration failed");

  // The callback may run long after this call, so it holds its own copy of the profiles. The
  // shared pointer keeps copies of the callback from copying the map again.
  auto number_profiles = std::make_shared<const ProfileMap<NumberProfile>>(registry.number);
  const std::string locale_text = write_canonical(locale);
  auto number = [number_profiles, locale_text](std::span<const fluent::FluentValue> positional,
                                                std::span<const fluent::NamedValue> named) -> fluent::FluentValue {
    if (positional.empty()) return fluent::FluentError{};
    std::optional<std::string> value = fluent_value_text(positional[0]);
    if (!value) return fluent::FluentError{};
    std::optional<std::string> profile = named_argument_text(named, "profile");
    // With "profile" found, a second named argument can only be an extra option or a repeat, and
    // both are refused.
    if (!profile || named.size() > 1) return fluent::FluentError{};
    auto text = number_formatter_for_profile(*number_profiles, locale_text, *profile, *value);
    if (!text) return fluent::FluentError{};
    return isolated(*text);
  };
  if (!bundle.add_function("NUMBER", number)) vesk::stop("NUMBER registration failed");

  // Both kinds are loaded before TOLVO_PLURAL is registered, so a failure here leaves the bundle
  // with the first three functions only.
  auto cardinal = load_plural_rules(locale, false);
  if (!cardinal) {
    return std::unexpected(I18nError("I18N_PLURAL_DATA", "could not load cardinal plural rules for " + locale_text +
                                                             ": " + cardinal.error()));
  }
  auto ordinal = load_plural_rules(locale, true);
  if (!ordinal) {
    return std::unexpected(I18nError("I18N_PLURAL_DATA", "could not load ordinal plural rules for " + locale_text +
                                                             ": " + ordinal.error()));
  }
  // The rule sets are captured as shared pointers, which keeps them alive for as long as the
  // bundle holds the callback.
  auto plural = [cardinal = *cardinal, ordinal = *ordinal](
                    std::span<const fluent::FluentValue> positional,
                    std::span<const fluent::NamedValue> named) -> fluent::FluentValue {
    for (const fluent::NamedValue& argument : named) {
      if (argument.name != "exact" && argument.name != "mode") return fluent::FluentError{};
    }
    if (positional.empty()) return fluent::FluentError{};
    std::optional<std::string> value = fluent_value_text(positional[0]);
    if (!value) return fluent::FluentError{};
    const std::optional<std::string> exact = named_argument_text(named, "exact");
    const std::string mode = named_argument_text(named, "mode").value_or("cardinal");
    // The value and the numbers of the exact list are compared in canonical form, not by their
    // spelling.
    const std::optional<std::string> canonical = canonical_decimal_text(*value);
    if (!canonical) return fluent::FluentError{};
    if (exact) {
      std::string_view rest = *exact;
      // Walks a list of number:result entries. With "0:none,1:single" and the value 1, the first
      // entry does not match, `rest` becomes "1:single" and the answer is "single". An entry
      // without a colon is an error, also for an empty list; one whose number cannot be read is
      // passed over. A result may hold colons but no comma.
      for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view entry = rest.substr(0, comma);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) return fluent::FluentError{};
        const std::optional<std::string> number = canonical_decimal_text(entry.substr(0, colon));
        if (number && *number == *canonical) return std::string(entry.substr(colon + 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    // Reached only when no exact entry matched, so an exact result takes precedence over the
    // plural category.
    if (mode != "ordinal" && mode != "cardinal") return fluent::FluentError{};
    std::optional<std::string> category = plural_category_of(mode == "ordinal" ? *ordinal : *cardinal, *value);
    if (!category) return fluent::FluentError{};
    return std::move(*category);
  };
  if (!bundle.add_function("TOLVO_PLURAL", plural)) vesk::stop("TOLVO_PLURAL registration failed");
  return {};
}

}  // namespace tolvo::i18n
