// The text forms of producible_text.h against the parser: every short text
// over an alphabet of the characters that matter, put where the form says,
// parses back as exactly that text when the form says so, and fails to
// when it does not (texts of patterns: whenever the scan accepts).
#include "vesk_fluent/producible_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "test_util.h"

namespace vesk::fluent {
namespace {

using testing::parse;

// Every text of at most `longest` characters of `alphabet`.
void for_each_text(std::string_view alphabet, size_t longest, const std::function<void(const std::string&)>& visit) {
  std::vector<std::string> texts = {""};
  for (size_t length = 0; length <= longest; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : texts) {
      visit(text);
      if (length < longest) {
        for (const char c : alphabet) next.push_back(text + c);
      }
    }
    texts = std::move(next);
  }
}

// The single inline expression of the value of `m` in `source`, or null
// when the source does not parse as exactly that.
const InlineExpression* only_expression(const ParseResult& parsed) {
  if (!parsed.errors.empty() || parsed.resource.entries.size() != 1) return nullptr;
  const auto* message = std::get_if<Message>(&parsed.resource.entries[0].value);
  if (message == nullptr || !message->value || !message->attributes.empty()) return nullptr;
  const auto& elements = message->value->elements;
  if (elements.size() != 1) return nullptr;
  const auto* placeable = std::get_if<Placeable>(&elements[0].value);
  if (placeable == nullptr) return nullptr;
  return std::get_if<InlineExpression>(&placeable->expression->value);
}

TEST(ProducibleText, StringLiteralsAreWhatTheParserCutsBetweenQuotes) {
  size_t accepted = 0;
  for_each_text("a\"\\u0\n{", 4, [&](const std::string& raw) {
    const ParseResult parsed = parse("m = { \"" + raw + "\" }\n");
    const InlineExpression* expression = only_expression(parsed);
    const auto* literal = expression != nullptr ? std::get_if<StringLiteral>(&expression->value) : nullptr;
    const bool parses = literal != nullptr && literal->value.text() == raw;
    EXPECT_EQ(is_string_literal_text(raw), parses) << raw;
    accepted += parses;
  });
  EXPECT_GT(accepted, 100u);
  EXPECT_TRUE(is_string_literal_text("\\u00e9 \\U01F600 \\\\ \\\""));
  EXPECT_FALSE(is_string_literal_text("\\U01F60"));
}

TEST(ProducibleText, NumbersAreWhatTheParserReadsAsNumbers) {
  for_each_text("-1.0a ", 4, [&](const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return;  // blanks around an expression
    const ParseResult parsed = parse("m = { " + text + " }\n");
    const InlineExpression* expression = only_expression(parsed);
    const auto* number = expression != nullptr ? std::get_if<NumberLiteral>(&expression->value) : nullptr;
    EXPECT_EQ(is_number_literal_text(text), number != nullptr && number->value.text() == text) << text;
  });
}

TEST(ProducibleText, NamesAndCalleesAreWhatTheParserReadsAsThem) {
  for_each_text("aZ1_-. ", 4, [&](const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return;
    const InlineExpression* variable_expression = nullptr;
    const ParseResult variable = parse("m = { $" + text + " }\n");
    variable_expression = only_expression(variable);
    const auto* reference =
        variable_expression != nullptr ? std::get_if<VariableReference>(&variable_expression->value) : nullptr;
    EXPECT_EQ(is_identifier_name(text), reference != nullptr && reference->id.name.text() == text) << text;
    const ParseResult call = parse("m = { " + text + "() }\n");
    const InlineExpression* call_expression = only_expression(call);
    const auto* function = call_expression != nullptr ? std::get_if<FunctionReference>(&call_expression->value) : nullptr;
    EXPECT_EQ(is_callee_name(text), function != nullptr && function->id.name.text() == text) << text;
  });
}

// A pattern's texts as lowering writes them: one after another, the lines
// after the first indented.
std::string lowered(std::string_view text) {
  std::string out = "m = x";
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size()) out += "    ";
  }
  return out + "\n";
}

TEST(ProducibleText, PatternTextsTheScanAcceptsStayText) {
  size_t refused = 0;
  for_each_text("a {}\n.[*", 5, [&](const std::string& text) {
    PatternTextScan scan;
    if (!scan.text(text)) {
      ++refused;
      return;
    }
    const ParseResult parsed = parse(lowered(text));
    ASSERT_TRUE(parsed.errors.empty()) << text;
    ASSERT_EQ(parsed.resource.entries.size(), 1u) << text;
    const auto& message = std::get<Message>(parsed.resource.entries[0].value);
    EXPECT_TRUE(message.attributes.empty()) << text;
    for (const PatternElement& element : message.value->elements) {
      EXPECT_TRUE(std::holds_alternative<TextElement>(element.value)) << text;
    }
  });
  EXPECT_GT(refused, 1000u);
}

TEST(ProducibleText, PatternTextScanReadsAcrossElements) {
  // A line started in one text element and ended in the next.
  PatternTextScan split;
  EXPECT_TRUE(split.text("x\n"));
  EXPECT_TRUE(split.text("   "));
  EXPECT_FALSE(split.text(".a = b"));
  // A placeable ends the line's start; a pattern starts mid-line.
  PatternTextScan after_placeable;
  EXPECT_TRUE(after_placeable.text("x\n"));
  after_placeable.placeable();
  EXPECT_TRUE(after_placeable.text(".a [b] *c"));
  EXPECT_TRUE(PatternTextScan().text(".a"));
  for (std::string_view line : {"x\n[a]", "x\n*[b]", "x\n  .a = b", "x\r\n.a", "{", "}"}) {
    EXPECT_FALSE(PatternTextScan().text(line)) << line;
  }
  EXPECT_TRUE(PatternTextScan().text(std::string_view("a\0b\rc\t.d", 9)));
}

}  // namespace
}  // namespace vesk::fluent
