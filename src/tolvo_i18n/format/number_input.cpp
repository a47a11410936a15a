// Number and percent grading: the scanner of plain and scientific numbers,
// exact decimal scaling, the percent parser built from ICU's percent
// formatting, and the browser parser artifact made from the same records.
#include "tolvo_i18n/format/number_input.h"

#include <unicode/numberformatter.h>

#include <algorithm>

#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/number_format.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::i18n {
namespace {

constexpr bool is_typed_space(char32_t cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x202F; }

// The code point of `text` when it is exactly one character, else 0.
char32_t single_character(std::string_view text) {
  if (text.empty()) return 0;
  const vesk::Utf8Char c = vesk::decode_utf8_at(text, 0, text.size());
  return c.length == text.size() ? c.code_point : 0;
}

// Finds the grouping separator in a text: bytewise, except that a
// separator written as a space of any kind is found as any typed space.
class GroupingSeparator {
 public:
  explicit GroupingSeparator(std::string_view separator)
      : text_(separator), spaced_(is_typed_space(single_character(separator))) {}

  // The next occurrence at or after `from`: offset and byte length, or
  // {npos, 0}.
  std::pair<size_t, size_t> find(std::string_view text, size_t from) const {
    if (text_.empty()) return {std::string_view::npos, 0};
    if (!spaced_) return {text.find(text_, from), text_.size()};
    for (size_t pos = from; pos < text.size();) {
      const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
      if (is_typed_space(c.code_point)) return {pos, c.length};
      pos += c.length;
    }
    return {std::string_view::npos, 0};
  }
  bool occurs_in(std::string_view text) const { return find(text, 0).first != std::string_view::npos; }

 private:
  std::string_view text_;
  bool spaced_;
};

size_t scalar_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Appends the ASCII digits of the locale digits of `text`; false at the
// first character that is not one.
bool append_ascii_digits(std::string_view text, const std::array<char32_t, 10>& digits, std::string& out) {
  const bool ascii = digits[0] == U'0' && digits[9] == U'9';
  size_t pos = 0;
  while (pos < text.size()) {
    if (ascii) {
      const char c = text[pos];
      if (c < '0' || c > '9') return false;
      out += c;
      ++pos;
      continue;
    }
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
    const auto* found = std::find(digits.begin(), digits.end(), c.code_point);
    if (found == digits.end()) return false;
    out += static_cast<char>('0' + (found - digits.begin()));
    pos += c.length;
  }
  return true;
}

bool has_affix_pair(std::string_view text, std::string_view prefix, std::string_view suffix) {
  return text.size() >= prefix.size() + suffix.size() && text.starts_with(prefix) && text.ends_with(suffix);
}

// The groups of the integer part checked against the locale's sizes.
std::optional<InputIssue> check_grouping(std::string_view integer, const GroupingSeparator& separator,
                                         uint32_t primary, uint32_t secondary) {
  // Group lengths in scalar values; at most the first, the current and the
  // last are needed, so nothing is collected.
  size_t group_count = 0;
  bool empty_group = false;
  size_t first = 0;
  size_t last = 0;
  bool middle_wrong = false;
  size_t start = 0;
  while (true) {
    const auto [at, length] = separator.find(integer, start);
    const std::string_view group = integer.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    const size_t count = scalar_count(group);
    if (count == 0) empty_group = true;
    if (group_count == 0) {
      first = count;
    } else if (group_count >= 2 && last != secondary) {
      middle_wrong = true;  // the previous group sat between two others
    }
    if (group_count >= 1) last = count;
    ++group_count;
    if (at == std::string_view::npos) break;
    start = at + length;
  }
  if (group_count == 1) last = first;
  if (empty_group) return last == 0 ? incomplete("unfinished_group") : invalid("empty_group");
  if (group_count == 1) return std::nullopt;
  if (primary == 0 || secondary == 0) return invalid("grouping_not_allowed");
  if (last < primary) return incomplete("unfinished_group");
  if (last > primary) return invalid("wrong_primary_group");
  if (middle_wrong) return invalid("wrong_secondary_group");
  if (first < 1 || first > secondary) return invalid("wrong_leading_group");
  return std::nullopt;
}

// The written positions of a canonical decimal text.
struct DecimalShape {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
};

DecimalShape decimal_shape(std::string_view canonical) {
  DecimalShape shape;
  if (canonical.starts_with('-')) {
    shape.negative = true;
    canonical.remove_prefix(1);
  }
  const size_t dot = canonical.find('.');
  shape.integer = canonical.substr(0, dot);
  if (dot != std::string_view::npos) shape.fraction = canonical.substr(dot + 1);
  return shape;
}

bool in_decimal_range(std::string_view canonical) {
  const DecimalShape shape = decimal_shape(canonical);
  return shape.integer.size() <= 32768 && shape.fraction.size() <= 32768;
}

}  // namespace

NumberReading scan_number_input(const NumberParserData& symbols, std::string_view text) {
  if (text.empty()) return incomplete("empty");
  if (vesk::leading_white_space(text) != 0 || vesk::trailing_white_space(text) != 0) return invalid("whitespace");

  bool negative = false;
  bool signed_text = true;
  std::string_view body = text;
  if ((!symbols.minus_prefix.empty() || !symbols.minus_suffix.empty()) &&
      has_affix_pair(text, symbols.minus_prefix, symbols.minus_suffix)) {
    negative = true;
    body = text.substr(symbols.minus_prefix.size(), text.size() - symbols.minus_prefix.size() - symbols.minus_suffix.size());
  } else if ((!symbols.plus_prefix.empty() || !symbols.plus_suffix.empty()) &&
             has_affix_pair(text, symbols.plus_prefix, symbols.plus_suffix)) {
    body = text.substr(symbols.plus_prefix.size(), text.size() - symbols.plus_prefix.size() - symbols.plus_suffix.size());
  } else if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    body = text.substr(1);
  } else {
    signed_text = false;
  }
  if (signed_text && body.empty()) return incomplete("sign_without_digits");

  std::string_view integer = body;
  std::optional<std::string_view> fraction;
  if (!symbols.decimal_separator.empty()) {
    const size_t first = body.find(symbols.decimal_separator);
    if (first != std::string_view::npos) {
      integer = body.substr(0, first);
      fraction = body.substr(first + symbols.decimal_separator.size());
      if (fraction->find(symbols.decimal_separator) != std::string_view::npos) {
        return invalid("multiple_decimal_separators");
      }
    }
  }
  if (integer.empty()) return incomplete("missing_integer_digits");
  if (fraction && fraction->empty()) return incomplete("missing_fraction_digits");

  const GroupingSeparator grouping(symbols.grouping_separator);
  if (auto issue = check_grouping(integer, grouping, symbols.primary_grouping, symbols.secondary_grouping)) {
    return *issue;
  }

  std::string canonical;
  canonical.reserve(body.size() + 1);
  if (negative) canonical += '-';
  size_t start = 0;
  while (true) {
    const auto [at, length] = grouping.find(integer, start);
    const std::string_view group =
        integer.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!append_ascii_digits(group, symbols.digits, canonical)) return invalid("foreign_or_invalid_digit");
    if (at == std::string_view::npos) break;
    start = at + length;
  }
  if (fraction) {
    if (grouping.occurs_in(*fraction)) return invalid("grouping_in_fraction");
    canonical += '.';
    if (!append_ascii_digits(*fraction, symbols.digits, canonical)) return invalid("foreign_or_invalid_digit");
  }
  if (!in_decimal_range(canonical)) return invalid("number_out_of_range");
  return canonical;
}

std::optional<std::string> scale_decimal_text(std::string_view canonical, int32_t exponent) {
  const DecimalShape shape = decimal_shape(canonical);
  const int64_t high = static_cast<int64_t>(shape.integer.size()) - 1;
  const int64_t low = -static_cast<int64_t>(shape.fraction.size());
  int64_t new_high = high;
  int64_t new_low = low;
  if (exponent > 0) {
    new_high = high + exponent;
    new_low = std::min<int64_t>(low + exponent, 0);
  } else if (exponent < 0) {
    new_low = low + exponent;
    new_high = std::max<int64_t>(high + exponent, 0);
  }
  if (new_high > 32767 || new_low < -32768) {
    const bool zero = shape.integer.find_first_not_of('0') == std::string_view::npos &&
                      shape.fraction.find_first_not_of('0') == std::string_view::npos;
    if (!zero) return std::nullopt;
    return std::string(shape.negative ? "-0" : "0");
  }
  // The digit that lands at `position`: the written one at position -
  // exponent, or "0".
  auto digit_at = [&](int64_t position) {
    const int64_t from = position - exponent;
    if (from > high || from < low) return '0';
    return from >= 0 ? shape.integer[static_cast<size_t>(high - from)]
                     : shape.fraction[static_cast<size_t>(-from - 1)];
  };
  std::string out;
  out.reserve(static_cast<size_t>(new_high - new_low + 3));
  if (shape.negative) out += '-';
  for (int64_t position = new_high; position >= new_low; --position) {
    if (position == -1) out += '.';
    out += digit_at(position);
  }
  return out;
}

NumberReading scan_scientific_input(const NumberParserData& symbols, std::string_view text) {
  const size_t marker = text.find_first_of("Ee");
  if (marker == std::string_view::npos) return scan_number_input(symbols, text);
  if (text.find_first_of("Ee", marker + 1) != std::string_view::npos) return invalid("multiple_exponents");
  NumberReading mantissa = scan_number_input(symbols, text.substr(0, marker));
  if (std::holds_alternative<InputIssue>(mantissa)) return mantissa;

  std::string_view exponent_text = text.substr(marker + 1);
  if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  const bool negative = exponent_text.front() == '-';
  if (exponent_text.front() == '-' || exponent_text.front() == '+') exponent_text.remove_prefix(1);
  if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  std::string ascii;
  if (!append_ascii_digits(exponent_text, symbols.digits, ascii)) return invalid("foreign_or_invalid_exponent_digit");
  int32_t exponent = 0;
  for (char c : ascii) {
    exponent = exponent * 10 + (c - '0');
    if (exponent > 32767) return invalid("exponent_out_of_range");
  }
  auto scaled = scale_decimal_text(std::get<std::string>(mantissa), negative ? -exponent : exponent);
  if (!scaled) return invalid("number_out_of_range");
  return std::move(*scaled);
}

std::string write_number_result(NumberReading reading) {
  std::string out;
  out.reserve(64);
  vesk::json::ObjectWriter object(out);
  object.begin();
  auto* issue = std::get_if<InputIssue>(&reading);
  write_parse_state(object, issue == nullptr ? ParseState::kValid : state_of(issue->grade));
  std::optional<std::string> value;
  if (issue == nullptr) value = std::move(std::get<std::string>(reading));
  write_json_optional_string_field(object, "value", value);
  write_error_field(object, issue == nullptr ? std::nullopt : std::optional<std::string_view>(issue->code));
  object.end();
  return out;
}

namespace {

// The number symbols of the locale text `locale`.
std::expected<std::shared_ptr<const NumberParserData>, I18nError> locale_symbols(std::string_view locale,
                                                                                std::string_view profile) {
  static auto* cache = new PreparedByLocale<NumberParserData>();  // never freed: usable during exit
  return cache->get("", locale, [&](const LocaleId& parsed) -> PreparedByLocale<NumberParserData>::Result {
    auto symbols = number_parser_data(parsed, profile);
    if (!symbols) return std::unexpected(std::move(symbols.error()));
    return std::make_shared<const NumberParserData>(std::move(*symbols));
  });
}

std::expected<std::string, std::string> format_icu(const icu::number::LocalizedNumberFormatter& formatter,
                                                   std::string_view decimal) {
  UErrorCode status = U_ZERO_ERROR;
  icu::number::FormattedNumber formatted = formatter.formatDecimal(icu::StringPiece(decimal.data(),
                                                                                   static_cast<int32_t>(decimal.size())),
                                                                   status);
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  return to_utf8(text);
}

std::expected<std::shared_ptr<const PercentParser>, I18nError> make_percent_parser(const LocaleId& parsed,
                                                                                   std::string_view profile) {
  auto symbols = number_parser_data(parsed, profile);
  if (!symbols) return std::unexpected(std::move(symbols.error()));
  const icu::Locale icu_locale = icu_format_locale(parsed);
  auto failed = [&](const std::string& why) { return format_data_error("percent parser", profile, why); };

  // The number as the percent formatter writes it: the locale's digits and
  // separators grouped as its percent pattern groups, which need not be as
  // its decimal pattern does (3 and 3 against the Indian 3 and 2). Typed
  // percentages are graded by the same grouping.
  auto percent_style = number_style(parsed, NumberKind::kPercent);
  if (!percent_style) return std::unexpected(failed(percent_style.error()));
  NumberStyle bare = **percent_style;
  bare.unsigned_affixes = {};
  auto sample = read_format_value("1234567.89");
  if (!sample) return std::unexpected(std::move(sample.error()));
  const std::string core = layout_number(*sample, bare);
  symbols->primary_grouping = bare.primary_grouping;
  symbols->secondary_grouping = bare.secondary_grouping;

  const auto percent = icu::number::NumberFormatter::withLocale(icu_locale).unit(icu::NoUnit::percent());
  const auto explicit_sign = percent.sign(UNUM_SIGN_ALWAYS);
  std::expected<std::string, std::string> texts[] = {format_icu(percent, "-1234567.89"),
                                                     format_icu(explicit_sign, "1234567.89"),
                                                     format_icu(percent, "1234567.89")};
  auto parser = std::make_shared<PercentParser>();
  const bool arabic_sign = symbols->numbering_system == "arab" || symbols->numbering_system == "arabext";
  for (size_t i = 0; i < 3; ++i) {
    if (!texts[i]) return std::unexpected(failed(texts[i].error()));
    std::string& text = *texts[i];
    if (arabic_sign) {
      for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
        text.replace(at, 1, "\u066a");
      }
    }
    const size_t at = text.find(core);
    if (at == std::string::npos) {
      return std::unexpected(I18nError("I18N_PERCENT_PARSE_DATA", "percent profile " + quoted_form(profile) +
                                                                      " did not preserve its localized number"));
    }
    parser->patterns[i] = PercentPattern{i == 0, strip_bidi_marks(std::string_view(text).substr(0, at)),
                                         strip_bidi_marks(std::string_view(text).substr(at + core.size()))};
  }
  parser->symbols = std::move(*symbols);
  return parser;
}

// The bytes at the end of `text` that match `suffix` (a typed space
// matching a space of any kind), or none.
std::optional<size_t> typed_suffix_length(std::string_view suffix, std::string_view text) {
  size_t s = suffix.size();
  size_t t = text.size();
  while (s > 0) {
    if (t == 0) return std::nullopt;
    const vesk::Utf8Char want = vesk::decode_utf8_before(suffix, 0, s);
    const vesk::Utf8Char got = vesk::decode_utf8_before(text, 0, t);
    if (is_typed_space(want.code_point) && is_typed_space(got.code_point)) {
      s -= want.length;
      t -= got.length;
      continue;
    }
    if (want.length != got.length || suffix.substr(s - want.length, want.length) != text.substr(t - got.length, got.length)) {
      return std::nullopt;
    }
    s -= want.length;
    t -= got.length;
  }
  return text.size() - t;
}

NumberReading to_ratio(NumberReading reading, bool negative) {
  if (std::holds_alternative<InputIssue>(reading)) return reading;
  std::string& value = std::get<std::string>(reading);
  if (negative && !value.starts_with('-')) value.insert(value.begin(), '-');
  if (!in_decimal_range(value)) return invalid("number_out_of_range");
  auto scaled = scale_decimal_text(value, -2);
  if (!scaled) return invalid("number_out_of_range");
  return std::move(*scaled);
}

}  // namespace

std::expected<std::shared_ptr<const PercentParser>, I18nError> build_percent_parser(std::string_view locale,
                                                                                    std::string_view profile) {
  static auto* cache = new PreparedByLocale<PercentParser>();  // never freed: usable during exit
  return cache->get("", locale, [&](const LocaleId& parsed) { return make_percent_parser(parsed, profile); });
}

NumberReading grade_percent_input(const PercentParser& parser, PercentAffix affix, std::string_view text) {
  if (affix == PercentAffix::kOmit) return to_ratio(scan_number_input(parser.symbols, text), false);
  if (has_bidi_control(text)) return invalid("bidi_control");
  const std::string unmarked = strip_bidi_marks(text);
  const std::string_view input = unmarked;
  for (const PercentPattern& pattern : parser.patterns) {
    const PrefixMatch prefix = match_typed_prefix(pattern.prefix, input);
    if (prefix.kind != PrefixMatch::kFull) continue;
    const auto suffix = typed_suffix_length(pattern.suffix, input);
    if (!suffix || prefix.consumed + *suffix > input.size()) continue;
    const std::string_view body = input.substr(prefix.consumed, input.size() - prefix.consumed - *suffix);
    return to_ratio(scan_number_input(parser.symbols, body), pattern.negative);
  }
  if (input.find('%') != std::string_view::npos || input.find("\u066a") != std::string_view::npos) {
    return invalid("wrong_percent_affix");
  }
  return incomplete("missing_percent_affix");
}

std::expected<std::string, I18nError> parse_number_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, std::string_view input) {
  auto found = lookup_format_profile(registry.number, "number", profile);
  if (!found) return std::unexpected(std::move(found.error()));
  auto symbols = locale_symbols(locale, profile);
  if (!symbols) return std::unexpected(std::move(symbols.error()));
  if ((*found)->input.notation == NumberNotation::kDecimalOrScientific) {
    return write_number_result(scan_scientific_input(**symbols, input));
  }
  return write_number_result(scan_number_input(**symbols, input));
}

std::expected<std::string, I18nError> parse_percent_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                         std::string_view profile, std::string_view input) {
  auto found = lookup_format_profile(registry.percent, "percent", profile);
  if (!found) return std::unexpected(std::move(found.error()));
  auto parser = build_percent_parser(locale, profile);
  if (!parser) return std::unexpected(std::move(parser.error()));
  return write_number_result(grade_percent_input(**parser, (*found)->input.affix, input));
}

namespace {

NumberParseSymbols parse_symbols(const NumberParserData& data, NumberNotation notation) {
  NumberParseSymbols out;
  out.decimal = data.decimal_separator;
  out.digits = data.digits;
  out.grouping = data.grouping_separator;
  out.minus_prefix = data.minus_prefix;
  out.minus_suffix = data.minus_suffix;
  out.notation = notation;
  out.plus_prefix = data.plus_prefix;
  out.plus_suffix = data.plus_suffix;
  out.primary_group = data.primary_grouping;
  out.secondary_group = data.secondary_grouping;
  return out;
}

}  // namespace

std::expected<std::string, I18nError> browser_parser_artifact_json(const FormatRegistrySpec& registry,
                                                                   std::string_view formats_revision,
                                                                   std::string_view locale) {
  auto parsed = parse_format_locale(locale);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  NumberSymbolsMap numbers;
  for (const auto& [name, profile] : registry.number) {
    auto symbols = number_parser_data(*parsed, name);
    if (!symbols) return std::unexpected(std::move(symbols.error()));
    numbers.emplace(name, parse_symbols(*symbols, profile.input.notation));
  }
  PercentSymbolsMap percents;
  for (const auto& [name, profile] : registry.percent) {
    auto parser = build_percent_parser(locale, name);
    if (!parser) return std::unexpected(std::move(parser.error()));
    PercentParseSymbols entry;
    entry.affix = profile.input.affix;
    entry.numbers = parse_symbols((*parser)->symbols, NumberNotation::kDecimal);
    entry.patterns.assign((*parser)->patterns.begin(), (*parser)->patterns.end());
    percents.emplace(name, std::move(entry));
  }
  // Writing into memory cannot fail, so "I18N_BROWSER_PARSER_JSON" never
  // arises here.
  return write_browser_parser_artifact(locale, formats_revision, numbers, percents);
}

}  // namespace tolvo::i18n
