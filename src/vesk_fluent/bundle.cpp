// FluentBundle: resources, functions and plural rules.
#include "vesk_fluent/bundle.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace vesk::fluent {

struct FluentBundle::PluralRules {
  icu::Locale locale;
  std::unique_ptr<icu::PluralRules> cardinal;
};

FluentBundle::FluentBundle(std::string locale) : locale_(std::move(locale)) {
  auto rules = std::make_unique<PluralRules>();
  UErrorCode status = U_ZERO_ERROR;
  rules->locale = icu::Locale::forLanguageTag(locale_, status);
  status = U_ZERO_ERROR;
  rules->cardinal.reset(icu::PluralRules::forLocale(rules->locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status)) rules->cardinal.reset();
  plural_rules_ = std::move(rules);
}

FluentBundle::~FluentBundle() = default;
FluentBundle::FluentBundle(FluentBundle&&) noexcept = default;
FluentBundle& FluentBundle::operator=(FluentBundle&&) noexcept = default;

bool FluentBundle::add_function(std::string name, FluentFunction function) {
  return functions_.try_emplace(std::move(name), std::move(function)).second;
}

std::vector<std::string> FluentBundle::add_resource(const Resource& resource) {
  std::vector<std::string> conflicts;
  for (const Entry& entry : resource.entries) {
    if (const auto* message = std::get_if<Message>(&entry.value)) {
      std::string id(message->id.name.text());
      if (messages_.contains(id)) {
        conflicts.push_back("Attempt to override an existing message: \"" + id + "\"");
      } else {
        messages_.emplace(std::move(id), *message);
      }
    } else if (const auto* term = std::get_if<Term>(&entry.value)) {
      std::string id(term->id.name.text());
      if (terms_.contains(id)) {
        conflicts.push_back("Attempt to override an existing term: \"-" + id + "\"");
      } else {
        terms_.emplace(std::move(id), *term);
      }
    }
  }
  return conflicts;
}

const Message* FluentBundle::message(std::string_view id) const {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : &it->second;
}

const Term* FluentBundle::term(std::string_view id) const {
  auto it = terms_.find(id);
  return it == terms_.end() ? nullptr : &it->second;
}

const FluentFunction* FluentBundle::function(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

std::string FluentBundle::plural_category(const FluentNumber& number) const {
  if (!plural_rules_ || !plural_rules_->cardinal) return "other";
  icu::UnicodeString category;
  if (number.fraction_digits == 0) {
    category = plural_rules_->cardinal->select(number.value);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(plural_rules_->locale)
            .precision(icu::number::Precision::minFraction(static_cast<int32_t>(number.fraction_digits)))
            .formatDouble(number.value, status);
    if (U_FAILURE(status)) return "other";
    category = plural_rules_->cardinal->select(formatted, status);
    if (U_FAILURE(status)) return "other";
  }
  std::string out;
  category.toUTF8String(out);
  return out;
}

}  // namespace vesk::fluent
