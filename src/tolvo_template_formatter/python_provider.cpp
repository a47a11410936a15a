// The Python expression provider: wrap, format, unwrap, prove.
#include "tolvo_template_formatter/python_provider.h"

#include <algorithm>
#include <limits>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/flat_expression.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/template_expression.h"
#include "vesk_formatter/format_error.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_parser/lexer.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_trivia/suppression.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {
namespace {

using vesk::PyTokenKind;

bool is_skipped_neighbour(PyTokenKind kind) {
  return kind == PyTokenKind::Comment || kind == PyTokenKind::Newline || kind == PyTokenKind::NonLogicalNewline ||
         kind == PyTokenKind::Indent || kind == PyTokenKind::Dedent || kind == PyTokenKind::EndOfFile;
}

std::string neighbour_text(std::string_view text, const vesk::PyToken& token) {
  std::string out(vesk::debug_name(token.kind));
  out.push_back(':');
  out.append(text.substr(token.start(), token.end() - token.start()));
  return out;
}

std::string parse_failure_text(const vesk::PyParseError& error) { return vesk::to_string(error); }

// The offset of the first character of `text` other than a space or a tab
// (the size when there is none). A plain loop: `find_first_not_of` with a
// set searches the set once per character.
size_t indentation_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

// The columns of `line`, the printed wrapper without its newline, when it is
// one line of printable ASCII (one column per byte, as the printer counts
// them) no wider than `line_width`; otherwise `kExactWidth`. The printer
// keeps every group flat whose flat text fits the rest of its line, so a
// layout printed on one line that fits is the flat one, and every line width
// at least as wide prints the same line.
uint64_t one_line_width(std::string_view line, uint64_t line_width) {
  for (const char c : line)
    if (static_cast<unsigned char>(c - 0x20) >= 0x5F) return FormattedExpression::kExactWidth;
  return line.size() <= line_width ? line.size() : FormattedExpression::kExactWidth;
}

constexpr std::string_view kChangedComments = "Python expression provider changed Python comments";

// The proof of a result `result` parsed as `output` (its expression and
// tokens): the input's tree and comments, unchanged.
std::expected<FormattedExpression, TemplateFormatFailure> prove_output(std::string_view text,
                                                                       const TemplateExpressionParse& input,
                                                                       std::string result, const vesk::PyExpr& output,
                                                                       std::span<const vesk::PyToken> output_tokens,
                                                                       uint64_t same_from) {
  const vesk::ComparableExpr before = vesk::comparable_expr_from(input.expression());
  const vesk::ComparableExpr after = vesk::comparable_expr_from(output);
  if (!vesk::comparable_expr_eq(before, after))
    return std::unexpected(TemplateFormatFailure::invariant("Python expression provider changed the expression syntax tree"));
  if (!python_comments_eq(python_comment_records(text, input.tokens()), python_comment_records(result, output_tokens)))
    return std::unexpected(TemplateFormatFailure::invariant(std::string(kChangedComments)));
  return FormattedExpression{std::move(result), same_from};
}

std::expected<FormattedExpression, TemplateFormatFailure> prove_output(std::string_view text,
                                                                       const TemplateExpressionParse& input,
                                                                       std::string result,
                                                                       const vesk::PyParsedExpression& output,
                                                                       uint64_t same_from) {
  return prove_output(text, input, std::move(result), *output.syntax.body, output.tokens, same_from);
}

bool has_comment(std::span<const vesk::PyToken> tokens) {
  return std::ranges::any_of(tokens, [](const vesk::PyToken& token) { return token.kind == PyTokenKind::Comment; });
}

// Whether `result`, lexed as `tokens`, keeps the comments of the input `text`.
bool same_comments(std::string_view text, const TemplateExpressionParse& input, std::string_view result,
                   std::span<const vesk::PyToken> tokens) {
  return python_comments_eq(python_comment_records(text, input.tokens()), python_comment_records(result, tokens));
}

// Whether every line break of `text` (which has no "\r") is a line-break
// token of `tokens` outside f- and t-strings: then the blanks that open its
// lines stand between tokens, where the lexer skips them.
bool breaks_lines_between_tokens(std::string_view text, std::span<const vesk::PyToken> tokens) {
  size_t breaks = 0;   // line-break tokens seen outside strings
  size_t strings = 0;  // f- and t-strings open
  for (const vesk::PyToken& token : tokens) {
    switch (token.kind) {
      case PyTokenKind::NonLogicalNewline: case PyTokenKind::Newline:
        if (strings == 0 && token.end() == token.start() + 1 && text[token.start()] == '\n') ++breaks;
        break;
      case PyTokenKind::FStringStart: case PyTokenKind::TStringStart:
        ++strings;
        break;
      case PyTokenKind::FStringEnd: case PyTokenKind::TStringEnd:
        if (strings > 0) --strings;
        break;
      default:
        break;
    }
  }
  // The line breaks of the text, found a block at a time.
  size_t all = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++all;
  return breaks == all;
}

// The provider's answer for `text`, parsed as `input`, once the texts that
// come back as written are answered: the flat layout when it applies, else
// the printed document, proved.
std::expected<FormattedExpression, TemplateFormatFailure> lay_out(std::string_view text,
                                                                  const TemplateExpressionParse& input,
                                                                  uint64_t width, std::string_view newline,
                                                                  ProviderPath path) {
  auto fail = [](std::string message) { return std::unexpected(TemplateFormatFailure::invariant(std::move(message))); };

  // The result must parse alone and have the input's tree and comments.
  auto prove = [&](std::string result, uint64_t same_from) -> std::expected<FormattedExpression, TemplateFormatFailure> {
    auto output = vesk::parse_python_expression(result);
    if (!output)
      return fail("Python expression provider returned invalid syntax: " + parse_failure_text(output.error()));
    return prove_output(text, input, std::move(result), *output, same_from);
  };

  // A simple expression that fits its line is printed flat: its tokens,
  // respaced; a name or an attribute chain of names whatever the width.
  // The text alone, trimmed, is already that layout most of the time, which
  // needs no proof.
  if (path == ProviderPath::Any) {
    std::string flat;
    bool unbreakable = false;
    if (flat_expression_layout(text, input.tokens(), flat, &unbreakable) &&
        (unbreakable || flat.size() + kFlatWrapperColumns <= provider_line_width(width))) {
      const uint64_t same_from = unbreakable ? 0 : flat.size() + kFlatWrapperColumns;
      if (input.alone && flat == vesk::trim_white_space(text)) return FormattedExpression{std::move(flat), same_from};
      return prove(std::move(flat), same_from);
    }
  }

  std::string wrapper;
  wrapper.reserve(text.size() + 6 + 3 * newline.size());
  wrapper.append("x((").append(newline).append(text).append(newline).append("))").append(newline);
  vesk::ParseOptions options;
  options.target_version = vesk::kPy310;
  options.nesting_budget = 202;
  options.mode = vesk::Mode::Module;
  auto wrapped = vesk::parse_with_options(wrapper, options);
  if (!wrapped) return std::unexpected(provider_parse_failure("Python expression wrapper failed to parse: ", wrapped.error()));

  std::string printed;
  {
    const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(wrapped->tokens);
    vesk::SharedComments comments = vesk::build_comments_map(vesk::NodeRef(wrapped->syntax), wrapper, ranges);
    const uint16_t allowed =
        width > std::numeric_limits<uint16_t>::max() ? std::numeric_limits<uint16_t>::max() : uint16_t(width);
    vesk::PythonFormatContext context = vesk::PythonFormatContext::for_expression_provider(
        wrapper, allowed, newline, std::move(comments), ranges, wrapped->tokens);
    auto formatted = vesk::format_module_source(std::move(context), wrapped->syntax);
    if (!formatted) return fail("Python provider failed: " + vesk::display_text(formatted.error()));
    auto text_out = vesk::print_formatted_document(std::move(*formatted));
    if (!text_out) return fail("Python provider failed: " + vesk::display_text(text_out.error()));
    printed = std::move(*text_out);
  }

  const size_t tail = 1 + newline.size();
  if (printed.size() < 2 + tail || !printed.starts_with("x(") ||
      std::string_view(printed).substr(printed.size() - tail, 1) != ")" ||
      std::string_view(printed).substr(printed.size() - newline.size()) != newline)
    return fail("Python expression provider changed its wrapper structure");
  std::string_view middle = std::string_view(printed).substr(2, printed.size() - 2 - tail);
  const uint64_t same_from = one_line_width(std::string_view(printed).substr(0, printed.size() - newline.size()),
                                            provider_line_width(width));

  const std::string unindented = unindent_block(middle);
  std::string_view trimmed = vesk::trim_white_space(unindented);
  // The result parses alone: the inside of one pair of outer parentheses
  // when that parses alone, else the whole text. A text that parsed alone
  // and comes back unchanged needs no proof: same tree, same comments in the
  // same places.
  //
  // Comments can decide otherwise, each text still proved: the parentheses
  // stay when a comment hangs on them (without them it would follow another
  // token); they go when they were added around an expression whose last
  // comment now comes before them, and the inside is then read as the
  // template parser reads it, as if inside brackets.
  if (trimmed.size() > 1 && trimmed.front() == '(' && trimmed.back() == ')') {
    std::string result(vesk::trim_white_space(unindent_block(trimmed.substr(1, trimmed.size() - 2))));
    if (input.alone && result == text) return FormattedExpression{std::move(result), same_from};
    const bool commented = has_comment(input.tokens());
    auto inner = vesk::parse_python_expression(result);
    if (inner && (!commented || same_comments(text, input, result, inner->tokens)))
      return prove_output(text, input, std::move(result), *inner, same_from);
    if (commented) {
      auto whole = vesk::parse_python_expression(trimmed);
      if (whole && !same_comments(text, input, trimmed, whole->tokens)) {
        auto bracketed = parse_template_expression(result);
        if (bracketed && !bracketed->empty && same_comments(text, input, result, bracketed->tokens()))
          return prove_output(text, input, std::move(result), bracketed->expression(), bracketed->tokens(),
                              same_from);
      }
    }
  }
  std::string result(trimmed);
  if (input.alone && result == text) return FormattedExpression{std::move(result), same_from};
  auto proved = prove(std::move(result), same_from);
  // A layout that moves a comment is refused; the expression stays as it
  // was written, which keeps its tree and comments.
  if (!proved && proved.error().message == kChangedComments) {
    FormattedExpression kept{std::string(text), FormattedExpression::kExactWidth};
    kept.as_written = true;
    return kept;
  }
  return proved;
}

// `text` followed by the two line breaks that let a backslash at its end, or
// at the end of its last line, continue as inside the template parser's
// brackets.
std::string closed_text(std::string_view text) {
  std::string closed;
  closed.reserve(text.size() + 2);
  closed.append(text).append("\n\n");
  return closed;
}

}  // namespace

std::expected<TemplateExpressionParse, vesk::PyParseError> parse_template_expression(std::string_view text) {
  auto alone = vesk::parse_python_expression(text);
  if (alone) return TemplateExpressionParse{std::move(*alone), std::nullopt};
  vesk::ParseOptions options = vesk::kDefaultExpressionOptions;
  options.mode = vesk::Mode::ParenthesizedExpression;
  auto bracketed = vesk::parse_with_options(text, options);
  if (bracketed) return TemplateExpressionParse{std::nullopt, std::move(*bracketed), false};
  // The template parser reads the text between "(" and a line break and a
  // line break and ")": a backslash at the end of the text continues onto
  // that line break, and one at the end of its last line onto the line of
  // ")". Followed by two line breaks the text reads the same here. The
  // tokens kept are those of the text alone.
  auto trimmed_to_text = [&](vesk::PyParsed parsed) {
    std::erase_if(parsed.tokens, [&](const vesk::PyToken& token) { return token.end() > text.size(); });
    return parsed;
  };
  if (text.find('\\') != std::string_view::npos) {
    if (auto parsed = vesk::parse_with_options(closed_text(text), options))
      return TemplateExpressionParse{std::nullopt, trimmed_to_text(std::move(*parsed)), false};
  }
  if (holds_no_expression(text)) {
    // Inside the template's own parentheses nothing at all is the empty
    // tuple; the comments keep their neighbours in the text alone.
    std::string padded;
    padded.reserve(text.size() + 3);
    padded.append(text).append("\n()");
    auto empty = vesk::parse_with_options(padded, options);
    if (!empty) vesk::stop("blanks, comments and continuations followed by an empty tuple parse");
    return TemplateExpressionParse{std::nullopt, trimmed_to_text(std::move(*empty)), true};
  }
  // The template parser's own reading, "(" LF text LF ")": the tokens kept
  // are those of the text, moved back by the two bytes before it.
  constexpr uint32_t kOpening = 2;
  std::string read;
  read.reserve(text.size() + 2 * kOpening);
  read.append("(\n").append(text).append("\n)");
  auto reading = vesk::parse_with_options(read, vesk::kDefaultExpressionOptions);
  if (!reading) return std::unexpected(std::move(bracketed.error()));
  std::erase_if(reading->tokens, [&](const vesk::PyToken& token) {
    return token.start() < kOpening || token.end() > kOpening + text.size();
  });
  for (vesk::PyToken& token : reading->tokens)
    token.range = vesk::TextRange(token.start() - kOpening, token.end() - kOpening);
  TemplateExpressionParse parse{std::nullopt, std::move(*reading), false};
  parse.needs_reading_parentheses = true;
  return parse;
}


TemplateFormatFailure provider_parse_failure(std::string_view what, const vesk::PyParseError& error) {
  TemplateFormatFailure failure = TemplateFormatFailure::invariant(std::string(what) + parse_failure_text(error));
  if (error.error.tag() == vesk::PyParseErrorType::Tag::TooDeeplyNested) failure.kind = TemplateFormatErrorKind::Unsupported;
  return failure;
}

bool holds_no_expression(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\r\f");
  if (first == std::string_view::npos) return true;
  if (text[first] != '#' && text[first] != '\\') return false;
  // Lexed as the template parser reads it, so that a backslash at the end
  // continues onto the line break after the text.
  const std::string closed = closed_text(text);
  vesk::Lexer lexer(closed, 0, vesk::Mode::ParenthesizedExpression);
  while (true) {
    const PyTokenKind kind = lexer.next_token();
    if (kind == PyTokenKind::EndOfFile) return lexer.errors().empty();
    // The end of the text closes the logical line with a `Newline`.
    if (kind != PyTokenKind::Comment && kind != PyTokenKind::NonLogicalNewline && kind != PyTokenKind::Newline)
      return false;
  }
}

bool has_suppression_comment(std::string_view text, std::span<const vesk::PyToken> tokens) {
  for (const vesk::PyToken& token : tokens) {
    if (token.kind != PyTokenKind::Comment) continue;
    if (!is_char_boundary(text, token.start()) || !is_char_boundary(text, token.end()) || token.end() > text.size())
      vesk::stop("comment token off the character boundaries of its text");
    if (vesk::suppression_kind(text.substr(token.start(), token.end() - token.start()))) return true;
  }
  return false;
}

bool is_expression_suppressed(std::string_view text) {
  auto parsed = parse_template_expression(text);
  return parsed && has_suppression_comment(text, parsed->tokens());
}

std::vector<PythonCommentRecord> python_comment_records(std::string_view text,
                                                        std::span<const vesk::PyToken> tokens) {
  // One pass: the last significant token seen precedes every comment after
  // it; the comments waiting for their following token are filled in when the
  // next significant token arrives.
  std::vector<PythonCommentRecord> records;
  const vesk::PyToken* preceding = nullptr;
  size_t waiting = 0;  // first record without its following token
  for (const vesk::PyToken& token : tokens) {
    if (token.kind == PyTokenKind::Comment) {
      PythonCommentRecord record;
      std::string_view comment = text.substr(token.start(), token.end() - token.start());
      if (!comment.empty() && comment.front() == '#') comment.remove_prefix(1);
      record.text = std::string(vesk::trim_white_space(comment));
      if (preceding != nullptr) {
        record.preceding_token = neighbour_text(text, *preceding);
        std::string_view between = text.substr(preceding->end(), token.start() - preceding->end());
        record.same_line = !has_line_break(between);
      }
      records.push_back(std::move(record));
      continue;
    }
    if (is_skipped_neighbour(token.kind)) continue;
    for (; waiting < records.size(); ++waiting) records[waiting].following_token = neighbour_text(text, token);
    preceding = &token;
  }
  return records;
}

bool python_comments_eq(const std::vector<PythonCommentRecord>& a, const std::vector<PythonCommentRecord>& b) {
  return a == b;
}

std::string unindent_block(std::string_view text) {
  // One line (most expressions): its indentation goes unless it is blank.
  if (!has_line_break(text)) {
    if (vesk::is_blank(text)) return std::string(text);
    return std::string(text.substr(indentation_length(text)));
  }
  std::string storage;
  std::string_view normal = normalize_newlines(text, storage);
  while (!normal.empty() && normal.front() == '\n') normal.remove_prefix(1);
  while (!normal.empty() && normal.back() == '\n') normal.remove_suffix(1);

  struct Line {
    size_t start;
    size_t length;
    bool in_string;
  };
  std::vector<Line> lines;
  lines.reserve(8);  // room for most printed expressions at once
  // Only a line after the first can begin inside a string literal.
  const std::vector<StringSpan> spans =
      normal.find('\n') == std::string_view::npos ? std::vector<StringSpan>{} : string_literal_spans(normal);
  StringLineFilter filter(spans);
  for (size_t start = 0;;) {
    size_t end = normal.find('\n', start);
    size_t length = (end == std::string_view::npos ? normal.size() : end) - start;
    lines.push_back({start, length, start > 0 && filter.inside(start)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  size_t indent = std::numeric_limits<size_t>::max();
  for (const Line& line : lines) {
    std::string_view body = normal.substr(line.start, line.length);
    if (line.in_string || vesk::is_blank(body)) continue;
    indent = std::min(indent, indentation_length(body));
  }
  if (indent == std::numeric_limits<size_t>::max()) indent = 0;

  std::string out;
  out.reserve(normal.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    std::string_view body = normal.substr(lines[i].start, lines[i].length);
    if (!lines[i].in_string && body.size() >= indent && is_char_boundary(body, indent)) body.remove_prefix(indent);
    out.append(body);
  }
  return out;
}

uint64_t provider_line_width(uint64_t width) {
  const uint64_t allowed = std::min<uint64_t>(width, std::numeric_limits<uint16_t>::max());
  return std::min<uint64_t>(allowed + 2, std::numeric_limits<uint16_t>::max());
}

std::expected<std::string, TemplateFormatFailure> format_python_expression(std::string_view text, uint64_t width,
                                                                           std::string_view newline) {
  auto formatted = format_python_expression_measured(text, width, newline);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  return std::move(formatted->text);
}

std::expected<FormattedExpression, TemplateFormatFailure> format_python_expression_measured(std::string_view text,
                                                                                            uint64_t width,
                                                                                            std::string_view newline,
                                                                                            ProviderPath path) {

  // Line breaks are read as "\n" throughout, inside string literals too, as
  // Python reads source text: the formatted text comes back with "\n", and a
  // string written over "\r\n" lines keeps its value when it is proved.
  const std::string_view original = text;
  std::string normalized;
  text = normalize_newlines(text, normalized);

  auto input = parse_template_expression(text);
  if (!input)
    return std::unexpected(
        provider_parse_failure("Tolvo accepted a Python expression that the formatter provider rejected: ", input.error()));
  // Blanks and comments alone have nothing to lay out.
  if (input->empty || has_suppression_comment(text, input->tokens()))
    return FormattedExpression{std::string(original), 0};
  // An expression only inside the template parser's own parentheses has no
  // layout of its own: every layout is read alone, or inside the provider's
  // brackets, where its parentheses pair differently. It stays as written,
  // at every width.
  if (input->needs_reading_parentheses) {
    FormattedExpression kept{std::string(original), 0};
    kept.as_written = true;
    return kept;
  }

  auto formatted = lay_out(text, *input, width, newline, path);
  if (formatted && formatted->as_written) {
    formatted->text = std::string(original);
    return formatted;
  }
  // Read as `text` is: a "\r\n" is one line break, as a "\n" is.
  if (formatted && has_line_break(original))
    formatted->same_when_reindented = breaks_lines_between_tokens(text, input->tokens());
  return formatted;
}

}  // namespace tolvo::template_formatter
