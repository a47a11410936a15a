// The locale argument of formatting methods and its ICU locale.
#include "tolvo_i18n/format/format_locale.h"

#include <unicode/numsys.h>
#include <unicode/ures.h>

#include <memory>

#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "tolvo_i18n/locale/icu_locale_name.h"

namespace tolvo::i18n {

std::expected<LocaleId, I18nError> parse_format_locale(std::string_view locale) {
  auto parsed = parse_locale_strict(locale);
  if (parsed) return std::move(*parsed);
  return std::unexpected(I18nError("I18N_FORMAT_LOCALE", "invalid format locale " + quoted_form(locale) + ": " +
                                                             std::string(describe(parsed.error()))));
}

namespace {

I18nError format_value_error(std::string_view value, DecimalError error) {
  return I18nError("I18N_FORMAT_NUMBER_VALUE",
                   "invalid exact decimal " + quoted_form(value) + ": " + std::string(describe(error)));
}

}  // namespace

std::expected<ExactDecimal, I18nError> read_format_value(std::string_view value) {
  auto decimal = read_exact_decimal(value);
  if (decimal) return std::move(*decimal);
  return std::unexpected(format_value_error(value, decimal.error()));
}

std::expected<DecimalDigits, I18nError> read_format_digits(std::string_view value) {
  auto digits = read_decimal_digits(value);
  if (digits) return *digits;
  return std::unexpected(format_value_error(value, digits.error()));
}

I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view description) {
  return I18nError("I18N_FORMAT_DATA", "could not construct " + std::string(kind) + " profile " + quoted_form(profile) +
                                           ": " + std::string(description));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

// The `nu` type of `locale` when it names a decimal numbering system of ICU.
std::string decimal_numbering_system(const LocaleId& locale) {
  for (const UnicodeKeyword& keyword : locale.extensions.unicode_keywords) {
    if (keyword.key != "nu") continue;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstanceByName(keyword.type.c_str(), status));
    if (U_FAILURE(status) || system == nullptr || system->isAlgorithmic() || system->getRadix() != 10) return {};
    return keyword.type;
  }
  return {};
}

// Whether ICU's locale data has an entry for the ICU locale `name` (or one
// of its parents short of the root), rather than only the process default.
bool icu_has_locale_data(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, name.c_str(), &status);
  const bool found = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
  ures_close(bundle);
  return found;
}

}  // namespace

icu::Locale icu_format_locale(const LocaleId& locale) {
  static auto* has_data = new IcuAnswerCache<bool>();  // never destroyed: usable during exit
  std::string name = icu_locale_name(locale.id);
  if (!has_data->get(name, icu_has_locale_data)) name = "und";
  const std::string numbers = decimal_numbering_system(locale);
  if (!numbers.empty()) name += "@numbers=" + numbers;
  return icu::Locale::createFromName(name.c_str());
}

}  // namespace tolvo::i18n
