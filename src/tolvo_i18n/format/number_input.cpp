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
#include "vesk_support/same_bytes.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::i18n {
namespace {

// Turns typed text into a canonical decimal of ASCII digits, "-" and ".", or into an issue code.
// append_number_input strips the sign, splits at the decimal separator and writes the digits
// straight into the output while the groups are tallied, then judges them. Scientific input sends
// its mantissa through that same scan and shifts the result by the exponent; a percentage loses
// its affixes by one of three patterns taken from ICU, then shifts by two places. The JSON entry
// points look up the profile before the locale data and wrap the reading. Prepared locale data is
// kept in process-wide caches.
constexpr bool is_typed_space(char32_t cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x202F; }

// The code point of `text` when it is exactly one character, else 0.
char32_t single_character(std::string_view text) {
  if (text.empty()) return 0;
  const vesk::Utf8Char c = vesk::decode_utf8_at(text, 0, text.size());
  // Only a text used up by one character counts: U+202F decodes with length 3 of 3 and is
  // returned. A separator of two characters answers 0, which is_typed_space rejects, so
  // GroupingSeparator then compares bytes.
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
    // An empty separator means no grouping. Without this test the search for "" would succeed at
    // `from`, and occurs_in would find a separator in every fraction.
    if (text_.empty()) return {std::string_view::npos, 0};
    if (!spaced_) return {text.find(text_, from), text_.size()};
    // U+0020, U+00A0 and U+202F by their bytes: a lead byte never occurs
    // inside another character.
    for (size_t pos = from; pos < text.size(); ++pos) {
      switch (static_cast<unsigned char>(text[pos])) {
        case 0x20: return {pos, 1};
        case 0xC2:
          // substr clamps its length and pos + 1 is at most text.size(), so a lead byte at the
          // very end compares unequal instead of throwing.
          if (text.substr(pos + 1, 1) == "\xA0") return {pos, 2};
          break;
        case 0xE2:
          if (text.substr(pos + 1, 2) == "\x80\xAF") return {pos, 3};
          break;
        default: break;
      }
    }
    return {std::string_view::npos, 0};
  }
  bool occurs_in(std::string_view text) const { return find(text, 0).first != std::string_view::npos; }

  // The byte length of the separator that starts at `pos` of `text`, or 0.
  size_t length_at(std::string_view text, size_t pos) const {
    // Zero tells read_integer_part to read a digit here instead. `pos` must lie inside `text`,
    // because text[pos] is read unchecked.
    if (text_.empty()) return 0;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (spaced_) {
      if (byte == 0x20) return 1;
      if (byte == 0xC2) return text.substr(pos + 1, 1) == "\xA0" ? 2 : 0;
      if (byte == 0xE2) return text.substr(pos + 1, 2) == "\x80\xAF" ? 3 : 0;
      return 0;
    }
    // Comparing one byte first spares the longer comparison at characters that cannot start the
    // separator; a separator of one byte is settled by it alone.
    if (byte != static_cast<unsigned char>(text_[0])) return 0;
    return text_.size() == 1 || text.substr(pos).starts_with(text_) ? text_.size() : 0;
  }

 private:
  // A view of the caller's string, which must outlive this object.
  std::string_view text_;
  bool spaced_;
};

// The ASCII digit of the locale digit `c`, or 0.
char ascii_digit(char32_t c, const std::array<char32_t, 10>& digits) {
  const auto* found = std::find(digits.begin(), digits.end(), c);
  // The offset in the array is the digit's value, so `digits` must run from zero to nine in order:
  // U+0663 sits at index 3 of the Arabic-Indic digits and gives '3'.
  return found == digits.end() ? '\0' : static_cast<char>('0' + (found - digits.begin()));
}

// One character read as a locale digit: its ASCII digit ('\0' when it is
// none of the ten) and its length in bytes.
struct DigitRead {
  char digit;
  size_t length;
};

class DigitSet {
 public:
  // Judges the set by its first and last digit. When they are '0' and '9', at() takes the byte
  // range between them and skips the array search.
  explicit DigitSet(const std::array<char32_t, 10>& digits)
      : digits_(digits), ascii_(digits[0] == U'0' && digits[9] == U'9') {}

  // The length is given for foreign characters too, so that read_integer_part can step over them
  // and go on tallying. `pos` must lie inside `text`.
  DigitRead at(std::string_view text, size_t pos) const {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (ascii_) return {byte >= '0' && byte <= '9' ? static_cast<char>(byte) : '\0', 1};
      return {ascii_digit(byte, digits_), 1};
    }
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
    // With ASCII digits nothing beyond ASCII can be a digit, so U+0663 is refused there, yet still
    // reported with its length.
    return {ascii_ ? '\0' : ascii_digit(c.code_point, digits_), c.length};
  }

  // Writes the ASCII digits of `text` at `at`; the end, or nullptr at the
  // first character that is not a locale digit.
  char* write_all(std::string_view text, char* at) const {
    // There is no bound on `at`: the caller must have room for one byte per character of `text`,
    // which append_number_input provides by its resize.
    for (size_t pos = 0; pos < text.size();) {
      const DigitRead read = this->at(text, pos);
      if (read.digit == '\0') return nullptr;
      *at++ = read.digit;
      pos += read.length;
    }
    return at;
  }

 private:
  // A reference to the caller's array, so a DigitSet must not outlive the symbols it was made
  // from.
  const std::array<char32_t, 10>& digits_;
  bool ascii_;
};

bool has_affix_pair(std::string_view text, std::string_view prefix, std::string_view suffix) {
  // The sum of both lengths is tested first, so that prefix and suffix cannot share bytes and the
  // offset of the suffix cannot wrap: prefix "-" with suffix "-" does not fit the text "-".
  return text.size() >= prefix.size() + suffix.size() && vesk::same_bytes(text.data(), prefix.data(), prefix.size()) &&
         vesk::same_bytes(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size());
}

constexpr bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether `text` (not empty) begins or ends with a White_Space character.
bool has_edge_white_space(std::string_view text) {
  const auto first = static_cast<unsigned char>(text.front());
  const auto last = static_cast<unsigned char>(text.back());
  // Two ASCII ends are settled without decoding. A single non-ASCII end, such as a trailing
  // U+3000, sends the whole text to the Unicode checks.
  if (first < 0x80 && last < 0x80) return is_ascii_white_space(first) || is_ascii_white_space(last);
  return vesk::leading_white_space(text) != 0 || vesk::trailing_white_space(text) != 0;
}

// The lengths of the groups of an integer part, in scalar values, as far
// as the grouping rules look at them: the first, the last, whether one is
// empty and whether a middle one differs from the secondary size.
class GroupTally {
 public:
  explicit GroupTally(uint32_t secondary) : secondary_(secondary) {}

  // Called at each separator and once more after the last group. That a group sat in the middle
  // shows only when a later one closes: for "1,23,456" with a secondary size of 2, the third call
  // finds count_ 2 and last_ 2, and the middle group passes.
  void close(size_t length) {
    if (length == 0) empty_ = true;
    if (count_ == 0) {
      first_ = length;
    } else if (count_ >= 2 && last_ != secondary_) {
      middle_wrong_ = true;  // the previous group sat between two others
    }
    last_ = length;
    ++count_;
  }

  std::optional<InputIssue> verdict(uint32_t primary) const {
    // An empty group at the end may still be filled, so "1,234," is incomplete, while "1,,234"
    // stays wrong whatever is typed after it.
    if (empty_) return last_ == 0 ? incomplete("unfinished_group") : invalid("empty_group");
    if (count_ == 1) return std::nullopt;
    // Reached only with two or more groups, so a separator was typed where a size of 0 says the
    // locale groups nothing.
    if (primary == 0 || secondary_ == 0) return invalid("grouping_not_allowed");
    // Only a short last group can still grow: with a primary size of 3, "1,23" has last_ 2 and is
    // incomplete, while "1,2345" has last_ 4 and is invalid.
    if (last_ < primary) return incomplete("unfinished_group");
    if (last_ > primary) return invalid("wrong_primary_group");
    if (middle_wrong_) return invalid("wrong_secondary_group");
    // The leading group may be shorter than the secondary size but not longer: under sizes 3 and
    // 2, "12,345" passes and "123,456" does not.
    if (first_ < 1 || first_ > secondary_) return invalid("wrong_leading_group");
    return std::nullopt;
  }

 private:
  size_t secondary_;
  size_t count_ = 0;
  size_t first_ = 0;
  size_t last_ = 0;
  bool empty_ = false;
  bool middle_wrong_ = false;
};

// Converts the integer part in one pass: groups are tallied and their
// digits written at `at` (moved past them); `foreign` tells whether a
// character was not a locale digit. The grouping is judged before the
// digits.
GroupTally read_integer_part(std::string_view integer, const DigitSet& digits, uint32_t secondary,
                             const GroupingSeparator& separator, char*& at, bool& foreign) {
  GroupTally tally(secondary);
  size_t group_length = 0;
  size_t pos = 0;
  while (pos < integer.size()) {
    // A separator closes the current group and is skipped as a whole, so the three bytes of U+202F
    // end one group, not three.
    if (const size_t separator_length = separator.length_at(integer, pos)) {
      tally.close(group_length);
      group_length = 0;
      pos += separator_length;
      continue;
    }
    const DigitRead read = digits.at(integer, pos);
    // Foreign characters count towards the group's length, so the grouping is judged on what was
    // typed: "1,2x4" passes the verdict and is then refused for its digit.
    ++group_length;
    if (read.digit == '\0') {
      foreign = true;
    } else {
      *at++ = read.digit;
    }
    pos += read.length;
  }
  tally.close(group_length);
  return tally;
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
  // Without a dot, npos as the length takes the whole rest and the fraction stays empty. "-12.5"
  // gives negative, "12" and "5"; both parts are views of `canonical`, which must outlive the
  // shape.
  shape.integer = canonical.substr(0, dot);
  if (dot != std::string_view::npos) shape.fraction = canonical.substr(dot + 1);
  return shape;
}

bool in_decimal_range(std::string_view canonical) {
  const DecimalShape shape = decimal_shape(canonical);
  // 32768 integer digits fill the positions 0 to 32767, and 32768 fraction digits the positions -1
  // to -32768.
  return shape.integer.size() <= 32768 && shape.fraction.size() <= 32768;
}

}  // namespace

std::optional<InputIssue> append_number_input(const NumberParserData& symbols, std::string_view text,
                                              std::string& out) {
  if (text.empty()) return incomplete("empty");
  if (has_edge_white_space(text)) return invalid("whitespace");

  bool negative = false;
  bool signed_text = true;
  std::string_view body = text;
  // The locale's own affixes are tried before a bare ASCII sign. An empty pair must be left out,
  // because has_affix_pair fits it to any text and every number would then read as negative.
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
  // Caught here so that a lone sign gets its own code; further down it would be reported as
  // missing integer digits.
  if (signed_text && body.empty()) return incomplete("sign_without_digits");

  std::string_view integer = body;
  // The optional tells "12", which has no fraction, from "12.", whose fraction is present but
  // empty and so incomplete.
  std::optional<std::string_view> fraction;
  // An empty separator would be found at offset 0 and leave the integer part empty.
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

  // The canonical text is never longer than the body and a sign: every
  // character gives at most one byte.
  const size_t start = out.size();
  // The resize may move the buffer, so out.data() is read only after it. From here on the writes
  // through `at` are unchecked and rely on this size.
  out.resize(start + 1 + body.size());
  char* at = out.data() + start;
  if (negative) *at++ = '-';
  char* const integer_start = at;
  const DigitSet digits(symbols.digits);
  const GroupingSeparator grouping(symbols.grouping_separator);
  bool foreign = false;
  const GroupTally groups = read_integer_part(integer, digits, symbols.secondary_grouping, grouping, at, foreign);
  if (auto issue = groups.verdict(symbols.primary_grouping)) return issue;
  if (foreign) return invalid("foreign_or_invalid_digit");
  // Taken before the point and the fraction move `at`; separators and the sign are not in this
  // count.
  const auto integer_digits = static_cast<size_t>(at - integer_start);
  if (fraction) {
    // Looked for before write_all, which would stop at the separator as well but report it as a
    // foreign digit.
    if (grouping.occurs_in(*fraction)) return invalid("grouping_in_fraction");
    *at++ = '.';
    char* const fraction_start = at;
    at = digits.write_all(*fraction, at);
    if (at == nullptr) return invalid("foreign_or_invalid_digit");
    if (static_cast<size_t>(at - fraction_start) > 32768) return invalid("number_out_of_range");
  }
  if (integer_digits > 32768) return invalid("number_out_of_range");
  // Cuts the bytes that separators left unused: "1,234" was given six bytes and fills four.
  out.resize(static_cast<size_t>(at - out.data()));
  return std::nullopt;
}

NumberReading scan_number_input(const NumberParserData& symbols, std::string_view text) {
  std::string canonical;
  if (auto issue = append_number_input(symbols, text, canonical)) return *issue;
  return canonical;
}

std::optional<std::string> scale_decimal_text(std::string_view canonical, int32_t exponent) {
  const DecimalShape shape = decimal_shape(canonical);
  // Positions are powers of ten: the units digit is at 0 and the first fraction digit at -1, so
  // "12.5" runs from high 1 to low -1.
  const int64_t high = static_cast<int64_t>(shape.integer.size()) - 1;
  const int64_t low = -static_cast<int64_t>(shape.fraction.size());
  int64_t new_high = high;
  int64_t new_low = low;
  if (exponent > 0) {
    new_high = high + exponent;
    // The result must reach down to the units digit: "1.5" by 3 moves low from -1 to 2, min brings
    // it back to 0, and the positions 3 to 0 spell "1500".
    new_low = std::min<int64_t>(low + exponent, 0);
  } else if (exponent < 0) {
    new_low = low + exponent;
    // Keeps a units digit before the point: "15" by -3 moves high from 1 to -2, max raises it to
    // 0, and the positions 0 to -3 spell "0.015".
    new_high = std::max<int64_t>(high + exponent, 0);
  }
  // Tested before any output is built. "1" by 32767 just fits, "10" by 32767 would reach position
  // 32768 and does not. A zero has no digit to lose, so it collapses instead of failing.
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
    // Integer digits are stored highest first, so position `from` is at index high - from;
    // fraction position -1 is at index 0.
    return from >= 0 ? shape.integer[static_cast<size_t>(high - from)]
                     : shape.fraction[static_cast<size_t>(-from - 1)];
  };
  std::string out;
  // One byte per position, which is the difference plus one, and two more for the sign and the
  // point.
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
  // The mantissa is graded before the exponent is looked at, so its issue wins: with groups of
  // three, "1,2e" reports the unfinished group, not the missing exponent.
  NumberReading mantissa = scan_number_input(symbols, text.substr(0, marker));
  if (std::holds_alternative<InputIssue>(mantissa)) return mantissa;

  std::string_view exponent_text = text.substr(marker + 1);
  if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  const bool negative = exponent_text.front() == '-';
  if (exponent_text.front() == '-' || exponent_text.front() == '+') exponent_text.remove_prefix(1);
  // The second test is for a sign with nothing after it: "1e-" is as unfinished as "1e".
  if (exponent_text.empty()) return incomplete("missing_exponent_digits");
  const DigitSet digits(symbols.digits);
  int32_t exponent = 0;
  bool too_large = false;
  for (size_t pos = 0; pos < exponent_text.size();) {
    const DigitRead read = digits.at(exponent_text, pos);
    if (read.digit == '\0') return invalid("foreign_or_invalid_exponent_digit");
    // The value stops growing once it passes 32767, so it peaks at 327679 and cannot overflow
    // int32_t. The remaining characters are still read, so "1e99999x" reports the foreign digit
    // rather than the range.
    if (!too_large) {
      exponent = exponent * 10 + (read.digit - '0');
      too_large = exponent > 32767;
    }
    pos += read.length;
  }
  if (too_large) return invalid("exponent_out_of_range");
  auto scaled = scale_decimal_text(std::get<std::string>(mantissa), negative ? -exponent : exponent);
  if (!scaled) return invalid("number_out_of_range");
  return std::move(*scaled);
}

namespace {

// A valid result around its value. A canonical decimal holds only ASCII
// digits, "-" and ".", which JSON writes as they are.
constexpr std::string_view kValidHead = R"({"state":"valid","value":")";
constexpr std::string_view kValidTail = R"(","error":null})";

std::string write_issue_result(const InputIssue& issue) {
  std::string out;
  out.reserve(64);
  vesk::json::ObjectWriter object(out);
  object.begin();
  write_parse_state(object, state_of(issue.grade));
  write_json_optional_string_field(object, "value", std::nullopt);
  write_error_field(object, issue.code);
  object.end();
  return out;
}

}  // namespace

std::string write_number_result(NumberReading reading) {
  if (auto* issue = std::get_if<InputIssue>(&reading)) return write_issue_result(*issue);
  const std::string& value = std::get<std::string>(reading);
  std::string out;
  out.reserve(kValidHead.size() + value.size() + kValidTail.size());
  out += kValidHead;
  out += value;
  out += kValidTail;
  return out;
}

namespace {

// The number symbols of the locale text `locale`.
std::expected<std::shared_ptr<const NumberParserData>, I18nError> locale_symbols(std::string_view locale,
                                                                                std::string_view profile) {
  // The profile is used only in error texts; the symbols depend on the locale, so one entry can
  // serve several profiles.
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
  // ICU calls do nothing once `status` holds a failure, so the single test below covers both the
  // formatting and this conversion.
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
  // A copy, because the cached style is shared and const. Without affixes the sample is laid out
  // as the bare number, which can then be searched for inside ICU's full percent text.
  NumberStyle bare = **percent_style;
  bare.unsigned_affixes = {};
  // Seven integer digits show two separators under both 3 and 3 and 3 and 2 grouping, and the
  // fraction shows the decimal separator, so a difference from ICU in any of them makes the search
  // for `core` fail.
  auto sample = read_format_value("1234567.89");
  if (!sample) return std::unexpected(std::move(sample.error()));
  const std::string core = layout_number(*sample, bare);
  // Replaces the sizes of the decimal pattern, which number_parser_data filled in.
  symbols->primary_grouping = bare.primary_grouping;
  symbols->secondary_grouping = bare.secondary_grouping;

  const auto percent = icu::number::NumberFormatter::withLocale(icu_locale).unit(icu::NoUnit::percent());
  const auto explicit_sign = percent.sign(UNUM_SIGN_ALWAYS);
  // The order matters twice: index 0 becomes the negative pattern below, and grade_percent_input
  // takes the first pattern that fits. The unsigned one, whose prefix may be empty and then fits
  // signed texts too, has to come last.
  std::expected<std::string, std::string> texts[] = {format_icu(percent, "-1234567.89"),
                                                     format_icu(explicit_sign, "1234567.89"),
                                                     format_icu(percent, "1234567.89")};
  auto parser = std::make_shared<PercentParser>();
  const bool arabic_sign = symbols->numbering_system == "arab" || symbols->numbering_system == "arabext";
  for (size_t i = 0; i < 3; ++i) {
    if (!texts[i]) return std::unexpected(failed(texts[i].error()));
    std::string& text = *texts[i];
    if (arabic_sign) {
      // Each round resumes at the sign just written, which no longer matches '%', so the loop
      // ends.
      for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
        text.replace(at, 1, "\u066a");
      }
    }
    const size_t at = text.find(core);
    if (at == std::string::npos) {
      return std::unexpected(I18nError("I18N_PERCENT_PARSE_DATA", "percent profile " + quoted_form(profile) +
                                                                      " did not preserve its localized number"));
    }
    // Marks are stripped from the affixes because grade_percent_input strips them from the input
    // before matching. It happens after the search, since `at` is an offset into the unstripped
    // text.
    parser->patterns[i] = PercentPattern{i == 0, strip_bidi_marks(std::string_view(text).substr(0, at)),
                                         strip_bidi_marks(std::string_view(text).substr(at + core.size()))};
  }
  parser->symbols = std::move(*symbols);
  return parser;
}

// The bytes at the end of `text` that match `suffix` (a typed space
// matching a space of any kind), or none.
std::optional<size_t> typed_suffix_length(std::string_view suffix, std::string_view text) {
  // Walks both texts backwards, one character at a time. The answer counts bytes of `text`, which
  // can differ from the suffix's own: the suffix U+00A0 and "%" has three bytes, and a typed " %"
  // matches it with two.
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
  // Moves the point two places without rounding: "12.5" becomes "0.125" and "5" becomes "0.05".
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
    // Prefix and suffix are matched independently, so a short text could lend the same bytes to
    // both; the sum test keeps the length of `body` from wrapping around.
    if (!suffix || prefix.consumed + *suffix > input.size()) continue;
    const std::string_view body = input.substr(prefix.consumed, input.size() - prefix.consumed - *suffix);
    return to_ratio(scan_number_input(parser.symbols, body), pattern.negative);
  }
  // No pattern fitted. A percent sign somewhere in the text is then misplaced, as in "%5" where
  // the locale writes "5%"; without one the sign may still be typed.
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
  // The canonical text is written straight into the result.
  std::string out;
  // Room for the whole input plus a sign, the most append_number_input asks for, so its resize
  // does not reallocate.
  out.reserve(kValidHead.size() + input.size() + 1 + kValidTail.size());
  out += kValidHead;
  // The head already says "valid", so on an issue the partly written `out` is dropped and a new
  // result is built.
  if (auto issue = append_number_input(**symbols, input, out)) return write_issue_result(*issue);
  out += kValidTail;
  return out;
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
  // Parsed first and once for the number profiles, so a bad locale fails even when the registry
  // holds no profiles.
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
    // Percent grading goes through scan_number_input, which knows no exponent, so the artifact
    // states decimal notation for the same grammar. The group sizes in these symbols are those of
    // the percent pattern.
    entry.numbers = parse_symbols((*parser)->symbols, NumberNotation::kDecimal);
    entry.patterns.assign((*parser)->patterns.begin(), (*parser)->patterns.end());
    percents.emplace(name, std::move(entry));
  }
  // Writing into memory cannot fail, so "I18N_BROWSER_PARSER_JSON" never
  // arises here.
  return write_browser_parser_artifact(locale, formats_revision, numbers, percents);
}

}  // namespace tolvo::i18n
