// Token invariants of built templates, over generated templates and the
// machine's HTML files: every token's text is the source between its
// offsets, its line and column count as the source says, and the top-level
// elements together with the template comments between them tile the
// source.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tolvo_template_parser/html_corpus.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::build;

/// Lines (1 + the LF before an offset) and columns (1 + the characters
/// since the last LF) of one source, each lookup in logarithmic time.
class LfLines {
 public:
  explicit LfLines(std::string_view source) : chars_before_(source.size() + 1) {
    uint32_t chars = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      chars_before_[i] = chars;
      const auto byte = static_cast<unsigned char>(source[i]);
      chars += (byte & 0xC0) != 0x80;
      if (byte == '\n') line_starts_.push_back(i + 1);
    }
    chars_before_[source.size()] = chars;
  }

  LineCol at(uint64_t offset) const {
    const auto line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - line_starts_.begin();
    const uint64_t line_start = line_starts_[line - 1];
    return LineCol{static_cast<uint64_t>(line), 1u + chars_before_[offset] - chars_before_[line_start]};
  }

 private:
  std::vector<uint64_t> line_starts_{0};
  std::vector<uint32_t> chars_before_;
};

/// Checks the invariants of `t`, built from `source`; `where` names the
/// input in failures. Returns the number of tokens checked.
size_t check_tokens(std::string_view source, const Template& t, const std::string& where) {
  const LfLines lines(source);
  size_t checked = 0;
  // `region` is where the text the token was read from begins: the
  // expression or attribute value a handler read. Handlers also end lines
  // at CR; where a CR stands between the region and the token, only the
  // token's text and offsets are checked.
  auto check = [&](const Token& token, uint64_t region) {
    ++checked;
    ASSERT_LE(token.start_index, token.end_index) << where;
    ASSERT_LE(token.end_index, source.size()) << where;
    EXPECT_EQ(token.content, source.substr(token.start_index, token.end_index - token.start_index)) << where;
    const uint64_t from = std::min(region, token.start_index);
    if (source.substr(from, token.start_index - from).find('\r') == std::string_view::npos) {
      EXPECT_EQ(token.line_col, lines.at(token.start_index)) << where << " at " << token.start_index;
    }
  };
  auto check_comment = [&](const Comment& comment, uint64_t region) {
    check(comment.token, region);
    check(comment.value, region);
    EXPECT_TRUE(comment.token.start_index <= comment.value.start_index &&
                comment.value.end_index <= comment.token.end_index)
        << where;
  };
  auto check_start_tag = [&](const HtmlStartTag& tag) {
    check(tag.token, tag.token.start_index);
    check(tag.name, tag.name.start_index);
    for (const Comment& comment : tag.comments) check_comment(comment, comment.token.start_index);
    for (const HtmlAttr& attr : tag.attrs) {
      check(attr.token, attr.token.start_index);
      check(attr.key, attr.key.start_index);
      if (attr.value) check(*attr.value, attr.value->start_index);
      if (attr.inner_value) check(*attr.inner_value, attr.inner_value->start_index);
      for (const Token& used : attr.used_variables) check(used, attr.token.start_index);
      for (const Comment& comment : attr.comments) check_comment(comment, attr.token.start_index);
    }
  };
  std::vector<const Template*> pending{&t};
  while (!pending.empty()) {
    const Template& current = *pending.back();
    pending.pop_back();
    // The comments of a template are copies; those a handler found ("#")
    // are checked where their expression stands.
    for (const StaticNamedSlot& slot : current.slots) {
      if (slot.token.content == "default" &&
          source.substr(slot.token.start_index).starts_with("<c-slot")) {
        EXPECT_LE(slot.token.end_index, source.size()) << where;
        EXPECT_EQ(slot.token.line_col, lines.at(slot.token.start_index)) << where;
      } else {
        check(slot.token, slot.token.start_index);
      }
    }
    for (const Comment& comment : current.comments)
      if (!comment.token.content.starts_with("#")) check_comment(comment, comment.token.start_index);
    for (const TemplateElement& element : current.elements) {
      if (const Text* text = std::get_if<Text>(&element.value)) {
        check(text->token, text->token.start_index);
      } else if (const Expr* expr = std::get_if<Expr>(&element.value)) {
        check(expr->token, expr->token.start_index);
        check(expr->value, expr->value.start_index);
        for (const Token& used : expr->used_variables) check(used, expr->value.start_index);
        for (const Comment& comment : expr->comments) check_comment(comment, expr->value.start_index);
      } else if (const Node& node = element.as_node();
                 const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value)) {
        check_start_tag(with_body->start_tag);
        check(with_body->end_tag.token, with_body->end_tag.token.start_index);
        check(with_body->end_tag.name, with_body->end_tag.name.start_index);
        pending.push_back(&with_body->body);
      } else {
        check_start_tag(node.start_tag());
      }
    }
  }

  // The top-level elements and the template comments outside them tile the
  // source; every other comment lies inside a top-level element.
  std::vector<std::pair<uint64_t, uint64_t>> elements;
  for (const TemplateElement& element : t.elements) {
    std::visit(
        [&](const auto& item) {
          if constexpr (std::is_same_v<std::decay_t<decltype(item)>, NodeBox>) {
            const uint64_t start = item->start_tag().token.start_index;
            const NodeWithBody* with_body = std::get_if<NodeWithBody>(&item->value);
            elements.emplace_back(start, with_body ? with_body->end_tag.token.end_index
                                                   : item->start_tag().token.end_index);
          } else {
            elements.emplace_back(item.token.start_index, item.token.end_index);
          }
        },
        element.value);
  }
  std::vector<std::pair<uint64_t, uint64_t>> pieces = elements;
  for (const Comment& comment : t.comments) {
    const auto [start, end] = std::pair(comment.token.start_index, comment.token.end_index);
    const bool inside = std::any_of(elements.begin(), elements.end(),
                                    [&](const auto& e) { return e.first <= start && end <= e.second; });
    if (inside) continue;
    EXPECT_TRUE(comment.token.content.starts_with("{#")) << where << " at " << start;
    pieces.emplace_back(start, end);
  }
  std::sort(pieces.begin(), pieces.end());
  uint64_t at = 0;
  for (const auto& [start, end] : pieces) {
    EXPECT_EQ(start, at) << where;
    at = end;
  }
  EXPECT_EQ(at, source.size()) << where;
  return checked;
}

/// Random templates the grammar accepts, with every construct the builder
/// reads: text with CR, LF and non-ASCII characters, expressions with
/// comments, template and HTML comments, nested, void and self-closing
/// elements, raw elements, text containers, and attributes of every kind,
/// template values holding templates of their own.
class TemplateGenerator {
 public:
  /// With `python`, expressions are Python that the Python handler reads;
  /// otherwise they are any text the grammar takes as an expression.
  TemplateGenerator(uint32_t seed, bool python) : random_(seed), python_(python) {}

  std::string generate() {
    std::string out;
    elements(out, 3, "", true);
    return out;
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  template <size_t N>
  const char* pick_of(const char* const (&items)[N]) {
    return items[pick(N)];
  }

  /// Elements into `out`; `quotes` are the quote characters the text must
  /// not hold (those of the attribute values it stands in); `top` allows
  /// raw elements and containers, which hold double quotes.
  void elements(std::string& out, int depth, const std::string& quotes, bool top) {
    const size_t count = pick(6);
    for (size_t i = 0; i < count; ++i) {
      switch (pick(depth > 0 ? 10 : 5)) {
        case 0: text(out, quotes); break;
        case 1: out += "{{ " + expression(quotes) + " }}"; break;
        case 2: out += "{# " + std::string(pick_of({"note", "a {{ b", "x\ny", "<p>", "\xC3\xA9"})) + " #}"; break;
        case 3: out += "<!-- " + std::string(pick_of({"c", "{{ x }}", "a\r\nb", ""})) + " -->"; break;
        case 4: out += pick_of({"<br>", "<img src=x>", "<hr/>", "<x-item/>", "<Input>"}); break;
        case 5:
        case 6: {
          const char* name = pick_of({"div", "p", "section", "c-card", "d\xC3\xA9"});
          out += "<" + std::string(name);
          attributes(out, depth, quotes);
          out += ">";
          elements(out, depth - 1, quotes, top);
          out += "</" + std::string(name) + (pick(4) == 0 ? " {# e #}" : "") + ">";
          break;
        }
        case 7:
          if (!top) break;
          out += "<c-raw>{{ raw }}<b>\r\n</c-raw>";
          break;
        case 8: {
          if (!top) break;
          const char* name = pick_of({"script", "style", "textarea", "title"});
          out += "<" + std::string(name) + " type=\"t\">a < b";
          if (pick(2) == 0) out += "{{ " + expression("") + " }}";
          if (pick(2) == 0) out += "{# c #}";
          out += " \xE6\x97\xA5</" + std::string(name) + ">";
          break;
        }
        case 9:
          // Slots, named and default; a default slot's name token stands
          // over its start tag.
          out += pick_of({"<c-slot/>", "<c-slot name=s1 required/>", "<c-slot name=\xC3\xA9>x</c-slot>"});
          break;
      }
    }
  }

  static bool holds_any(std::string_view piece, const std::string& quotes) {
    return piece.find_first_of(quotes) != std::string_view::npos;
  }

  void text(std::string& out, const std::string& quotes) {
    static const char* const kPieces[] = {"a", " ", "\n", "\r\n", "\r", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                          "< b", "1<2", "}}", "#}", "=", "'", "\"", "\t", "x"};
    const size_t count = 1 + pick(6);
    for (size_t i = 0; i < count; ++i) {
      const char* piece = pick_of(kPieces);
      if (holds_any(piece, quotes)) piece = "y";
      out += piece;
    }
  }

  std::string expression(const std::string& quotes) {
    if (python_) return python_expression(quotes, 3);
    static const char* const kPieces[] = {"a", "b1", "_c", " + ", "x.y", "f(", ")", "[0]", " ", "\n", "\r",
                                          "'s'", "\"t\"", "# note\n", "2", "\xC3\xA9", "n_"};
    std::string out;
    const size_t count = 1 + pick(6);
    for (size_t i = 0; i < count; ++i) {
      const char* piece = pick_of(kPieces);
      if (holds_any(piece, quotes)) piece = "v";
      out += piece;
    }
    return out;
  }

  /// A Python expression without the characters of `quotes`, nested at
  /// most `depth` deep, with line breaks and comments inside its brackets.
  std::string python_expression(const std::string& quotes, int depth) {
    auto inner = [&] { return python_expression(quotes, depth - 1); };
    switch (pick(depth > 0 ? 10 : 4)) {
      case 0: return pick_of({"a", "b1", "_c", "item", "\xC3\xA9t\xC3\xA9", "\xEF\xAC\x81"});
      case 1: return pick_of({"1", "2.5", "None"});
      case 2: return !holds_any("'", quotes) ? "'s # no'" : !holds_any("\"", quotes) ? "\"t\"" : "0";
      case 3: {
        // f-strings read names inside their replacement fields.
        const char* quote = !holds_any("'", quotes) ? "'" : !holds_any("\"", quotes) ? "\"" : nullptr;
        if (quote == nullptr || pick(2) == 0) return "x.y";
        return std::string("f") + quote + "<{a}:{b1=}{item!r:>{w}}>" + quote;
      }
      case 4: return "(" + inner() + pick_of({" + ", " * ", " if c else "}) + inner() + ")";
      case 5: return "f(" + inner() + ",\n  " + inner() + ")";
      case 6: return inner() + "[k]";
      case 7: return "[v + w for v in " + inner() + "]";
      case 8: return "(" + inner() + "  # note\n)";
      default: return "(" + inner() + " +\r\n " + inner() + ")";
    }
  }

  void attributes(std::string& out, int depth, const std::string& quotes) {
    const size_t count = pick(5);
    // Inside a double-quoted value, values take single quotes; inside a
    // single-quoted one, none can be quoted.
    const char inner = quotes.empty() ? '"' : quotes == "\"" ? '\'' : '\0';
    const std::string inner_quotes = inner == '\0' ? quotes : quotes + inner;
    // Each kind of attribute at most once, so that no tag repeats a name.
    bool used[8] = {};
    for (size_t i = 0; i < count; ++i) {
      const size_t kind = pick(inner == '\0' ? 3 : 8);
      if (used[kind]) continue;
      used[kind] = true;
      out += pick(5) == 0 ? " {# t #}\n " : " ";
      const std::string q(inner == '\0' ? "" : std::string(1, inner));
      switch (kind) {
        case 0: out += pick_of({"hidden", "disabled", "#c-ignore", "x-data"}); break;
        case 1: out += std::string(pick_of({"id", "c-x", ":class"})) + "=v_1"; break;
        case 2: out += "data-n = 3"; break;
        case 3: out += "class=" + q + "a b \xC3\xA9" + q; break;
        // A value never blank: a bare name closes the stand-in text.
        case 4: out += "c-attr=" + q + expression(inner_quotes) + (python_ ? "" : "z") + q; break;
        case 5: out += "#c-key=" + q + "item.id" + q; break;
        case 6: {
          out += "c-slot=" + q + " <>";
          elements(out, depth - 1, inner_quotes, false);
          out += "</> " + q;
          break;
        }
        case 7: out += "c-title=" + q + "<b>{{ t }}</b>" + q; break;
      }
    }
    if (pick(5) == 0) out += " {# end #}";
  }

  std::mt19937 random_;
  bool python_;
};

TEST(TemplateTokens, GeneratedTemplatesKeepTheInvariants) {
  size_t tokens = 0, bytes = 0, slots = 0;
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    const std::string source = TemplateGenerator(seed, false).generate();
    auto result = build(source);
    ASSERT_TRUE(result.has_value()) << "seed " << seed << ":\n" << source << "\n" << result.error().rendered();
    bytes += source.size();
    slots += result->slots.size();
    tokens += check_tokens(source, *result, "seed " + std::to_string(seed) + ":\n" + source);
    if (HasFailure()) return;
  }
  EXPECT_GT(slots, 0u);
  std::cout << "3000 generated templates, " << bytes << " bytes, " << tokens << " tokens and " << slots
            << " slots checked\n";
}

TEST(TemplateTokens, GeneratedPythonTemplatesKeepTheInvariants) {
  auto python = make_expression_language(ExpressionLanguageCode::Python);
  size_t tokens = 0;
  for (uint32_t seed = 0; seed < 1000; ++seed) {
    const std::string source = TemplateGenerator(seed, true).generate();
    auto result = build(source, python);
    ASSERT_TRUE(result.has_value()) << "seed " << seed << ":\n" << source << "\n" << result.error().rendered();
    tokens += check_tokens(source, *result, "seed " + std::to_string(seed) + ":\n" + source);
    if (HasFailure()) return;
  }
  std::cout << "1000 generated Python templates, " << tokens << " tokens checked\n";
}

TEST(TemplateTokens, HandlerLinesEndAtCarriageReturnsToo) {
  // The handler counts "\r" as a line end inside the expression; tokens the
  // builder makes count LF only.
  auto result = build("a\r{{ b\rc }}");
  ASSERT_TRUE(result.has_value());
  const Expr& expr = std::get<Expr>(result->elements.at(1).value);
  EXPECT_EQ(expr.token.line_col, (LineCol{1, 3}));
  EXPECT_EQ(expr.used_variables, (std::vector<Token>{{"b", 5, 6, {1, 6}}, {"c", 7, 8, {2, 1}}}));
}

TEST(TemplateTokens, HtmlFilesKeepTheInvariants) {
  const std::vector<std::string> paths = tolvo::template_parser::testing::html_files();
  if (paths.empty()) GTEST_SKIP() << "no .html files on this machine";
  size_t files = 0, built = 0, failed = 0, tokens = 0;
  std::string text;
  for (const std::string& path : tolvo::template_parser::testing::html_sample(paths)) {
    if (!tolvo::template_parser::testing::read_html_file(path, text)) continue;
    ++files;
    auto result = build(text);
    if (!result) {
      // Mostly elements left open, as HTML allows; the error has its place
      // whenever the grammar or the builder found one in the file.
      ++failed;
      continue;
    }
    ++built;
    tokens += check_tokens(text, *result, path);
    if (HasFailure()) return;
  }
  std::cout << files << " .html files: " << built << " built (" << tokens << " tokens checked), " << failed
            << " refused\n";
}

}  // namespace
