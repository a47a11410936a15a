// The browser parser artifact writers: symbol records, percent entries,
// member order and the revision.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_i18n/compiler/browser_parser_artifact.h"
#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {
namespace {

// The minus and plus suffixes and the notation are left at their defaults, which kLatinText
// expects to be written as empty strings and "decimal".
NumberParseSymbols latin_symbols() {
  NumberParseSymbols s;
  s.decimal = ".";
  s.digits = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};
  s.grouping = ",";
  s.minus_prefix = "-";
  s.plus_prefix = "+";
  s.primary_group = 3;
  s.secondary_group = 3;
  return s;
}

// Members stand in byte order of their names with no whitespace between them, so comparing with
// this text checks order and spacing as well as values.
constexpr const char* kLatinText =
    R"({"decimal":".","digits":["0","1","2","3","4","5","6","7","8","9"],"grouping":",","minus_prefix":"-",)"
    R"("minus_suffix":"","notation":"decimal","plus_prefix":"+","plus_suffix":"","primary_group":3,)"
    R"("secondary_group":3})";

TEST(BrowserParserArtifact, NumberSymbols) {
  std::string out;
  write_number_symbols(latin_symbols(), out);
  EXPECT_EQ(out, kLatinText);

  NumberParseSymbols arabic = latin_symbols();
  // Code points U+0660 to U+0669 must come out as the raw UTF-8 pairs d9 a0 to d9 a9, not as JSON
  // escapes. Digit 3, for example, is U+0663 and is written as d9 a3.
  for (int i = 0; i < 10; ++i) arabic.digits[i] = U'\u0660' + i;
  arabic.decimal = "\xd9\xab";
  arabic.minus_prefix = "\xd8\x9c-";
  arabic.notation = NumberNotation::kDecimalOrScientific;
  arabic.primary_group = 0;
  arabic.secondary_group = 0;
  std::string text;
  write_number_symbols(arabic, text);
  EXPECT_EQ(text,
            "{\"decimal\":\"\xd9\xab\",\"digits\":[\"\xd9\xa0\",\"\xd9\xa1\",\"\xd9\xa2\",\"\xd9\xa3\",\"\xd9\xa4\","
            "\"\xd9\xa5\",\"\xd9\xa6\",\"\xd9\xa7\",\"\xd9\xa8\",\"\xd9\xa9\"],\"grouping\":\",\",\"minus_prefix\":"
            "\"\xd8\x9c-\",\"minus_suffix\":\"\",\"notation\":\"decimal_or_scientific\",\"plus_prefix\":\"+\","
            "\"plus_suffix\":\"\",\"primary_group\":0,\"secondary_group\":0}");
}

TEST(BrowserParserArtifact, Maps) {
  std::string empty;
  // Both writers append to the string they are given, so two calls on one string leave {}{} rather
  // than the last result alone.
  write_number_symbols_map({}, empty);
  write_percent_symbols_map({}, empty);
  EXPECT_EQ(empty, "{}{}");

  PercentSymbolsMap percent;
  percent["share"] = {PercentAffix::kRequired, latin_symbols(), {{false, "", "%"}}};
  // Added after share but expected before it, because entries are written in key order. The
  // patterns inside an entry stay in list order, here the negative one first.
  percent["loose"] = {PercentAffix::kOmit, latin_symbols(), {{true, "-", "%"}, {false, "+", " %"}}};
  std::string text;
  write_percent_symbols_map(percent, text);
  EXPECT_EQ(text, std::string(R"({"loose":{"affix":"omit","numbers":)") + kLatinText +
                      R"(,"patterns":[{"negative":true,"prefix":"-","suffix":"%"},)"
                      R"({"negative":false,"prefix":"+","suffix":" %"}]},"share":{"affix":"required","numbers":)" +
                      kLatinText + R"(,"patterns":[{"negative":false,"prefix":"","suffix":"%"}]}})");
}

TEST(BrowserParserArtifact, MemberOrderAndRevision) {
  NumberSymbolsMap number{{"default", latin_symbols()}, {"B", latin_symbols()}};
  PercentSymbolsMap percent{{"p", {PercentAffix::kRequired, latin_symbols(), {{false, "", "%"}}}}};
  const std::string revision = std::string(64, 'a');
  const std::string artifact = write_browser_parser_artifact("en-US", revision, number, percent);

  std::string number_text;
  write_number_symbols_map(number, number_text);
  std::string percent_text;
  write_percent_symbols_map(percent, percent_text);
  // The revision is the SHA-256 of this compact array, whose element order is fixed: 1, the
  // locale, the formats revision and the two maps. The artifact itself is an object ordered by
  // member name, so the two layouts are checked separately.
  const std::string array = "[1,\"en-US\",\"" + revision + "\"," + number_text + "," + percent_text + "]";
  EXPECT_EQ(artifact, "{\"formats_revision\":\"" + revision + "\",\"locale\":\"en-US\",\"number\":" + number_text +
                          ",\"percent\":" + percent_text + ",\"revision\":\"" + vesk::sha256_hex(array) +
                          "\",\"schema_version\":1}");
  // Offset 1 is just past the opening brace: B (0x42) sorts before default (d is 0x64), although
  // default is listed first above.
  EXPECT_EQ(number_text.find("\"B\""), 1u);

  // The locale is hashed as spelled, so a change of case alone gives another revision. Searching
  // with the opening quote skips formats_revision, where an underscore precedes the word.
  const std::string lower = write_browser_parser_artifact("en-us", revision, number, percent);
  EXPECT_NE(lower.substr(lower.find("\"revision\"")), artifact.substr(artifact.find("\"revision\"")));
  EXPECT_EQ(write_browser_parser_artifact("en-US", revision, number, percent), artifact);

  const std::string empty = write_browser_parser_artifact("de", revision, {}, {});
  EXPECT_EQ(empty, "{\"formats_revision\":\"" + revision + "\",\"locale\":\"de\",\"number\":{},\"percent\":{},"
                   "\"revision\":\"" + vesk::sha256_hex("[1,\"de\",\"" + revision + "\",{},{}]") +
                   "\",\"schema_version\":1}");
}

}  // namespace
}  // namespace tolvo::i18n
