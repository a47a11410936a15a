// The locale bundles of a compiled catalog: the system's own Fluent
// functions TOLVO_TEXT, SLOT, NUMBER and TOLVO_PLURAL, registered on each.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_fluent/bundle.h"

namespace tolvo::i18n {

/// The text of a Fluent value: a string as it is, a number as its shortest
/// round-trip decimal; none for any other value.
std::optional<std::string> fluent_value_text(const vesk::fluent::FluentValue& value);

/// The value text of the named argument `name`; none when it is absent or
/// has no text.
std::optional<std::string> named_argument_text(std::span<const vesk::fluent::NamedValue> named,
                                               std::string_view name);

/// Loads plural rules for one locale; tests replace it to make loading fail
/// or to give other rules (the bundles and the compile read the same).
/// Returns the rules or ICU's description of the failure.
struct PluralRuleSet;
using PluralRulesLoader = std::expected<std::shared_ptr<const PluralRuleSet>, std::string> (*)(const LocaleId& locale,
                                                                                            bool ordinal);
/// Installs `loader` (ICU's data when null) and returns the one before.
PluralRulesLoader replace_plural_rules_loader(PluralRulesLoader loader);

/// The cardinal (`ordinal` false) or ordinal rules of `locale` from the
/// installed loader: those the bundles of `locale` select with, and those
/// the compile counts what a select can take by. ICU's data is loaded once
/// a process per locale and kind.
std::expected<std::shared_ptr<const PluralRuleSet>, std::string> load_plural_rules(const LocaleId& locale,
                                                                                bool ordinal);

/// Registers TOLVO_TEXT, SLOT, NUMBER (with a copy of `registry`'s number
/// profiles and `locale` written as BCP 47 text) and TOLVO_PLURAL (with the
/// locale's cardinal and ordinal rules) on `bundle`, in that order. Fails
/// with "I18N_PLURAL_DATA" when the rules cannot be loaded; a name the
/// bundle already holds is an internal stop ("TOLVO_TEXT registration
/// failed", ...).
std::expected<void, I18nError> build_locale_bundle(vesk::fluent::FluentBundle& bundle, const LocaleId& locale,
                                                   const FormatRegistrySpec& registry);

}  // namespace tolvo::i18n
