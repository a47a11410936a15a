// Test helpers for the tree builder: a stand-in expression language, a
// build with it, and a compact outline of a built template.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/ast_debug.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/template_builder.h"

namespace tolvo::template_parser {

// Test failures print tokens and comments in their nested form.
inline void PrintTo(const Token& token, std::ostream* out) {
  std::string text;
  write_debug(text, token);
  *out << text;
}
inline void PrintTo(const Comment& comment, std::ostream* out) {
  std::string text;
  write_debug(text, comment);
  *out << text;
}

}  // namespace tolvo::template_parser

namespace tolvo::template_parser::testing {

/// A stand-in for the Python handler with the same contract on simple
/// text: every run of ASCII letters, digits and "_" that starts with a
/// letter or "_", stands outside quotes and follows no "." is a used
/// variable; "#" outside
/// quotes starts a comment up to the next LF or CR; lines end at LF, CR or
/// CR LF. A text holding "!" is refused with "refused: " + the text.
class ScanningLanguage final : public ExpressionLanguage {
 public:
  std::expected<ParsedExpression, std::string> parse_expression(std::string_view text) const override {
    if (text.find('!') != std::string_view::npos) return std::unexpected("refused: " + std::string(text));
    ParsedExpression out;
    uint64_t line = 1, line_start = 0;
    auto at = [&](size_t offset) {
      uint64_t column = 1;
      for (size_t i = line_start; i < offset; ++i) column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      return LineCol{line, column};
    };
    char quote = 0;
    for (size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '\n' || c == '\r') {
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        ++line;
        line_start = i;
      } else if (quote != 0) {
        quote = c == quote ? 0 : quote;
        ++i;
      } else if (c == '"' || c == '\'') {
        quote = c;
        ++i;
      } else if (c == '#') {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        Token token{std::string(text.substr(i, end - i)), i, end, at(i)};
        Token value{std::string(text.substr(i + 1, end - i - 1)), i + 1, end, at(i + 1)};
        out.comments.push_back(Comment{std::move(token), std::move(value)});
        i = end;
      } else if (is_name_start(c)) {
        size_t end = i + 1;
        while (end < text.size() && (is_name_start(text[end]) || (text[end] >= '0' && text[end] <= '9'))) ++end;
        if (i == 0 || text[i - 1] != '.')
          out.used_variables.push_back(Token{std::string(text.substr(i, end - i)), i, end, at(i)});
        i = end;
      } else {
        ++i;
      }
    }
    return out;
  }
  /// "a, b in rest": the comma-separated names before the first " in " are
  /// the loop variables (blanks around them skipped), and `parse_expression`
  /// of the rest gives the used ones; on one line only. A text without
  /// " in " is refused with "no loop in: " + the text.
  std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view each) const override {
    const size_t in = each.find(" in ");
    if (in == std::string_view::npos) return std::unexpected("no loop in: " + std::string(each));
    LoopVariables out;
    for (size_t i = 0; i < in;) {
      if (!is_name_start(each[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < in && each[end] != ',' && each[end] != ' ') ++end;
      out.loop_variables.push_back(Token{std::string(each.substr(i, end - i)), i, end, LineCol{1, 1 + i}});
      i = end;
    }
    auto used = parse_expression(each.substr(in + 4));
    if (!used) return std::unexpected(used.error());
    for (Token& token : used->used_variables) {
      token.start_index += in + 4;
      token.end_index += in + 4;
      token.line_col.column += in + 4;
      out.used_variables.push_back(std::move(token));
    }
    return out;
  }
  std::expected<std::string, std::string> generate_code(std::vector<CodeNode>) const override {
    return std::unexpected(std::string("no code here"));
  }

 private:
  static bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
};

inline std::shared_ptr<const ExpressionLanguage> scanning_language() {
  return std::make_shared<const ScanningLanguage>();
}

/// The tokens of `tokens` as "content start..end line:column", joined by ", ".
inline std::string spans(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens)
    out += (out.empty() ? "" : ", ") + t.content + " " + std::to_string(t.start_index) + ".." +
           std::to_string(t.end_index) + " " + std::to_string(t.line_col.line) + ":" +
           std::to_string(t.line_col.column);
  return out;
}

/// `build_template` of `text` in a top-level context with `language` and
/// the caller's `rules`.
inline std::expected<Template, TemplateParseError> build(
    std::string_view text, std::shared_ptr<const ExpressionLanguage> language = scanning_language(),
    TagRulesMap rules = {}) {
  const ParserContext context =
      ParserContext::top_level(text, std::move(language), std::make_shared<const TagRulesMap>(std::move(rules)));
  return build_template(*context.source, context);
}

/// The error of building `text` (with `rules`), which must fail; a Value
/// error "(built)" when it does not.
inline TemplateParseError build_failure(std::string_view text, TagRulesMap rules = {},
                                        std::shared_ptr<const ExpressionLanguage> language = scanning_language()) {
  auto result = build(text, std::move(language), std::move(rules));
  EXPECT_FALSE(result.has_value()) << text;
  return result ? TemplateParseError::value("(built)") : result.error();
}

/// Checks that building `text` fails with `message`, a Syntax error over
/// [start, end) of the text.
inline void expect_syntax_error(std::string_view text, std::string_view message, uint32_t start, uint32_t end) {
  auto result = build(text);
  ASSERT_FALSE(result.has_value()) << text;
  ASSERT_TRUE(result.error().is_syntax()) << text;
  EXPECT_EQ(result.error().message(), message) << text;
  EXPECT_EQ(result.error().report().start, start) << text;
  EXPECT_EQ(result.error().report().end, end) << text;
}

/// One expected failure of a build: the message, and the text the error's
/// span covers, which is the first occurrence of `at` from byte `from` of the
/// template text.
struct ExpectedError {
  std::string_view text;
  std::string message;
  std::string_view at;
  size_t from = 0;
};

/// Checks that building `e.text` with `rules` fails as `e` says.
inline void expect_error(const ExpectedError& e, TagRulesMap rules = {},
                         std::shared_ptr<const ExpressionLanguage> language = scanning_language()) {
  auto result = build(e.text, std::move(language), std::move(rules));
  ASSERT_FALSE(result.has_value()) << e.text;
  ASSERT_TRUE(result.error().is_syntax()) << e.text << ": " << result.error().message();
  EXPECT_EQ(result.error().message(), e.message) << e.text;
  const size_t start = e.text.find(e.at, e.from);
  EXPECT_EQ(result.error().report().start, start) << e.text;
  EXPECT_EQ(result.error().report().end, start + e.at.size()) << e.text;
}

/// Checks that each of `texts` builds with `rules` and `language`.
inline void expect_builds(std::initializer_list<const char*> texts, const TagRulesMap& rules = {},
                          const std::shared_ptr<const ExpressionLanguage>& language = scanning_language()) {
  for (const char* text : texts) {
    auto result = build(text, language, rules);
    EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().message());
  }
}

/// The elements of `elements` in a short form: a text as its quoted
/// content, an expression as "{{value}}", a node with a body as
/// "name[...]", a self-closing tag as "name/", a void start tag as "name";
/// items separated by one space.
inline std::string outline(const std::vector<TemplateElement>& elements) {
  std::string out;
  for (const TemplateElement& element : elements) {
    if (!out.empty()) out += ' ';
    if (const Text* text = std::get_if<Text>(&element.value)) {
      out += '"' + text->token.content + '"';
    } else if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      out += "{{" + expr->value.content + "}}";
    } else {
      const Node& node = element.as_node();
      out += node.start_tag().name.content;
      if (const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value))
        out += '[' + outline(with_body->body.elements) + ']';
      else if (node.start_tag().is_self_closing)
        out += '/';
    }
  }
  return out;
}

/// The contents of `tokens`, joined by spaces.
inline std::string contents(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) out += (out.empty() ? "" : " ") + token.content;
  return out;
}

/// The whole-comment contents of `comments`, joined by spaces.
inline std::string contents(const std::vector<Comment>& comments) {
  std::string out;
  for (const Comment& comment : comments) out += (out.empty() ? "" : " ") + comment.token.content;
  return out;
}

}  // namespace tolvo::template_parser::testing
