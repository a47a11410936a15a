// Typed numbers against symbol tables no locale of ICU has: a locale that
// does not group, and one whose signs are written after the digits.
#include "tolvo_i18n/format/number_input.h"

#include <gtest/gtest.h>

namespace tolvo::i18n {
namespace {

// Checks how typed text is scanned into a number and how decimal text is scaled by a power of ten.
// The scan tests start from the symbol table made by symbols, adjust the fields that matter, and
// pass each reading through graded, so that accepted text and refusal codes compare as plain
// strings. The scaling test needs no table.
NumberParserData symbols(uint32_t primary, uint32_t secondary) {
  NumberParserData data;
  data.decimal_separator = ".";
  data.grouping_separator = ",";
  data.minus_prefix = "-";
  data.plus_prefix = "+";
  data.numbering_system = "latn";
  data.digits = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};
  data.primary_grouping = primary;
  data.secondary_grouping = secondary;
  return data;
}

// Accepted text gets a leading "=", so an issue code can never be mistaken for a value.
std::string graded(const NumberReading& reading) {
  if (const auto* issue = std::get_if<InputIssue>(&reading)) return std::string(issue->code);
  return "=" + std::get<std::string>(reading);
}

TEST(NumberInput, LocaleWithoutGroupingRefusesGroupingSeparators) {
  const NumberParserData ungrouped = symbols(0, 0);
  EXPECT_EQ(graded(scan_number_input(ungrouped, "1,234")), "grouping_not_allowed");
  EXPECT_EQ(graded(scan_number_input(ungrouped, "1234")), "=1234");
  EXPECT_EQ(graded(scan_number_input(ungrouped, "1234,")), "unfinished_group");  // empty groups come first
  EXPECT_EQ(write_number_result(scan_number_input(ungrouped, "1,234")),
            R"({"state":"invalid","value":null,"error":"grouping_not_allowed"})");
}

TEST(NumberInput, SignsWrittenAfterTheDigits) {
  NumberParserData data = symbols(3, 3);
  data.minus_prefix = "";
  data.minus_suffix = "-";
  data.plus_prefix = "";
  data.plus_suffix = "+";
  EXPECT_EQ(graded(scan_number_input(data, "12-")), "=-12");
  EXPECT_EQ(graded(scan_number_input(data, "12+")), "=12");
  EXPECT_EQ(graded(scan_number_input(data, "-12")), "=-12");  // the ASCII sign is always read
  // A lone suffix sign is reported as a sign with no digits, not as empty input.
  EXPECT_EQ(graded(scan_number_input(data, "-")), "sign_without_digits");
}

TEST(NumberInput, ScalingKeepsEveryWrittenPosition) {
  // Each case is text, power of ten and expected text; nullptr means no result is expected.
  // "12.50" with -1 gives "1.250", keeping the trailing zero, and "00.5" with 1 gives "005",
  // keeping the leading ones. Zero at 32767 collapses to "-0", while 50 at the same scale is
  // refused.
  const std::pair<std::pair<const char*, int32_t>, const char*> cases[] = {
      {{"1.5", 3}, "1500"},  {{"15", -3}, "0.015"}, {{"12.50", -1}, "1.250"}, {{"00.5", 1}, "005"},
      {{"-7", -2}, "-0.07"}, {{"0", -2}, "0.00"},   {{"-00", 32767}, "-0"},     {{"50", 32767}, nullptr},
      {{"0.05", -32767}, nullptr},
  };
  for (const auto& [input, expected] : cases) {
    const auto scaled = scale_decimal_text(input.first, input.second);
    if (expected == nullptr) {
      EXPECT_FALSE(scaled.has_value()) << input.first;
    } else {
      // An empty result compares unequal to the text, so an unexpected refusal fails here without
      // being dereferenced.
      EXPECT_EQ(scaled, expected) << input.first << " e" << input.second;
    }
  }
}

}  // namespace
}  // namespace tolvo::i18n
