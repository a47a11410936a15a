// Fuzz target of the template parser's entry, as `parse_template` calls it.
//
// Input layout: one byte picks the expression language, one byte says
// whether the caller gives tag rules and how many, four bytes describe each
// rule, and the rest is the template text. Any text gives a template or the
// first error; a template's tokens are sections of the text, its top-level
// elements tile it, and its copy equals it and prints the same; an error's
// diagnostic is placed inside the text or carries no place at all. A
// template that parses also compiles, or fails with a compile error or as
// too deeply nested for Python source; a compiled module reads as Python
// without error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/ast_debug.h"
#include "tolvo_template_parser/compiler/compile_template_nodes.h"
#include "tolvo_template_parser/lang/python_language.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "tolvo_template_parser/tag_rules.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_source_file/line_index.h"

namespace {

namespace tp = tolvo::template_parser;
using vesk::fuzzing::require;

/// Reads the header bytes; past the end every read gives 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  size_t consumed() const { return at_ < size_ ? at_ : size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

/// Python (given or not) three times in four: the other handlers refuse
/// every expression, so their parses end at the first one.
tp::ExpressionLanguageCode language_of(uint8_t byte) {
  if (byte < 0xC0) return byte & 1 ? tp::ExpressionLanguageCode::NotGiven : tp::ExpressionLanguageCode::Python;
  return static_cast<tp::ExpressionLanguageCode>(byte % 6);
}

// Names the rules draw from: tags and attributes the seed templates use,
// built-in tags among them, and the empty name.
constexpr std::string_view kTags[] = {"c-card", "c-item", "div", "c-for", "c-if", "c-fill", "c-slot", "my-list"};
constexpr std::string_view kAttrs[] = {"a", "b", "title", "class", "data", "name", "each", ""};
constexpr std::string_view kSlots[] = {"default", "header", "footer", "item", "row", "a", "b", ""};
constexpr std::string_view kFields[] = {"x", "y", "index", "value"};

/// The names of `names` whose bit is set in `mask`.
template <size_t N>
std::vector<std::string> selected(const std::string_view (&names)[N], uint8_t mask) {
  std::vector<std::string> out;
  for (size_t i = 0; i < N && i < 8; ++i)
    if (mask & (1u << i)) out.emplace_back(names[i]);
  return out;
}

/// The attribute names of `mask` as groups: one name each, or pairs when
/// `paired`.
std::vector<std::vector<std::string>> groups(uint8_t mask, bool paired) {
  std::vector<std::vector<std::string>> out;
  for (std::string& name : selected(kAttrs, mask)) {
    if (paired && !out.empty() && out.back().size() == 1)
      out.back().push_back(std::move(name));
    else
      out.push_back({std::move(name)});
  }
  return out;
}

/// One rule from four bytes: the tag, which fields are given, an attribute
/// mask and a slot mask.
std::pair<std::string, tp::TagRules> rule_of(ByteReader& reader) {
  const uint8_t tag = reader.next(), flags = reader.next(), attrs = reader.next(), slots = reader.next();
  tp::TagRules rules;
  if (flags & 0x01) rules.allowed_attrs = groups(attrs, flags & 0x20);
  if (flags & 0x02) rules.required_attrs = groups(static_cast<uint8_t>(attrs >> 4 | attrs << 4), flags & 0x40);
  if (flags & 0x04) rules.allowed_slots = selected(kSlots, slots);
  if (flags & 0x08) rules.required_slots = selected(kSlots, static_cast<uint8_t>(slots & (tag >> 3 | 0x80)));
  if (flags & 0x10) {
    for (std::string& slot : selected(kSlots, slots))
      rules.slot_data_fields[std::move(slot)] = selected(kFields, static_cast<uint8_t>(tag >> 4 ^ flags >> 6));
  }
  return {std::string(kTags[tag % std::size(kTags)]), std::move(rules)};
}

/// No rules when the top bit is clear; else an empty map or up to four rules.
std::shared_ptr<const tp::TagRulesMap> user_rules_of(ByteReader& reader) {
  const uint8_t byte = reader.next();
  if (!(byte & 0x80)) return nullptr;
  auto rules = std::make_shared<tp::TagRulesMap>();
  const int count = byte & 0x07;
  for (int i = 0; i < count && i < 4; ++i) {
    auto [tag, rule] = rule_of(reader);
    rules->insert_or_assign(std::move(tag), std::move(rule));
  }
  return rules;
}

bool is_boundary(std::string_view text, uint64_t offset) {
  return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

/// Checks every token of `t`, parsed from `text`, at every nesting level.
class TokenChecker {
 public:
  explicit TokenChecker(std::string_view text)
      : text_(text), lines_(text, vesk::LineBreaks::LineFeed), lf_only_(text.find('\r') == std::string_view::npos) {}

  void check_template(const tp::Template& t) {
    std::vector<const tp::Template*> pending{&t};
    while (!pending.empty()) {
      const tp::Template& current = *pending.back();
      pending.pop_back();
      for (const tp::Token& used : current.used_variables) check(used);
      for (const tp::Comment& comment : current.comments) check(comment);
      for (const tp::StaticNamedSlot& slot : current.slots) {
        // The default slot's token is its start tag's place under the name "default".
        if (slot.token.content == "default" && !text_.substr(slot.token.start_index).starts_with("default"))
          check_place(slot.token);
        else
          check(slot.token);
      }
      for (const tp::TemplateElement& element : current.elements) {
        if (const auto* text = std::get_if<tp::Text>(&element.value)) {
          check(text->token);
        } else if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
          check(expr->token);
          check(expr->value);
          require(within(expr->value, expr->token));
          for (const tp::Token& used : expr->used_variables) require(within(check(used), expr->value));
          for (const tp::Comment& comment : expr->comments) require(within(check(comment), expr->value));
        } else {
          const tp::Node& node = element.as_node();
          check(node.start_tag());
          if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value)) {
            check(with_body->end_tag.token);
            check(with_body->end_tag.name);
            require(within(with_body->end_tag.name, with_body->end_tag.token));
            require(with_body->start_tag.token.end_index <= with_body->end_tag.token.start_index);
            for (const tp::Comment& comment : with_body->end_tag.comments) check(comment);
            for (const tp::Token& used : with_body->used_variables) check(used);
            for (const tp::Token& introduced : with_body->introduced_variables) check(introduced);
            pending.push_back(&with_body->body);
          } else {
            const auto& self_closing = std::get<tp::NodeSelfClosing>(node.value);
            for (const tp::Token& used : self_closing.used_variables) check(used);
            for (const tp::Token& introduced : self_closing.introduced_variables) check(introduced);
          }
        }
      }
    }
  }

  /// The top-level elements and the template comments outside them cover
  /// the text in order, without gaps or overlaps.
  void check_tiling(const tp::Template& t) {
    std::vector<std::pair<uint64_t, uint64_t>> elements;
    for (const tp::TemplateElement& element : t.elements) {
      if (const tp::Node* node = element.node()) {
        const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
        elements.emplace_back(node->start_tag().token.start_index,
                              with_body ? with_body->end_tag.token.end_index : node->start_tag().token.end_index);
      } else {
        const tp::Token& token = std::holds_alternative<tp::Expr>(element.value)
                                     ? std::get<tp::Expr>(element.value).token
                                     : std::get<tp::Text>(element.value).token;
        elements.emplace_back(token.start_index, token.end_index);
      }
    }
    std::vector<std::pair<uint64_t, uint64_t>> pieces = elements;
    for (const tp::Comment& comment : t.comments) {
      const uint64_t start = comment.token.start_index, end = comment.token.end_index;
      bool inside = false;
      for (const auto& [first, last] : elements) inside = inside || (first <= start && end <= last);
      if (inside) continue;
      require(comment.token.content.starts_with("{#"));
      pieces.emplace_back(start, end);
    }
    std::sort(pieces.begin(), pieces.end());
    uint64_t at = 0;
    for (const auto& [start, end] : pieces) {
      require(start == at);
      at = end;
    }
    require(at == text_.size());
  }

 private:
  static bool within(const tp::Token& inner, const tp::Token& outer) {
    return outer.start_index <= inner.start_index && inner.end_index <= outer.end_index;
  }

  /// Offsets in order, inside the text and on character boundaries; a line
  /// and column from 1, as LF lines count them when the text has no CR
  /// (handlers also end lines at CR).
  void check_place(const tp::Token& token) {
    require(token.start_index <= token.end_index && token.end_index <= text_.size());
    require(is_boundary(text_, token.start_index) && is_boundary(text_, token.end_index));
    require(token.line_col.line >= 1 && token.line_col.column >= 1);
    if (lf_only_) {
      const vesk::LineCol expected = lines_.location(token.start_index);
      require(token.line_col.line == expected.line && token.line_col.column == expected.column);
    }
  }

  /// `check_place`, and the content is the text between the offsets.
  const tp::Token& check(const tp::Token& token) {
    check_place(token);
    require(token.content == text_.substr(token.start_index, token.end_index - token.start_index));
    return token;
  }

  const tp::Token& check(const tp::Comment& comment) {
    check(comment.token);
    require(within(check(comment.value), comment.token));
    return comment.token;
  }

  void check(const tp::HtmlStartTag& tag) {
    check(tag.token);
    require(within(check(tag.name), tag.token));
    for (const tp::Comment& comment : tag.comments) check(comment);
    for (const tp::HtmlAttr& attr : tag.attrs) {
      check(attr.token);
      require(within(attr.token, tag.token));
      require(within(check(attr.key), attr.token));
      require(attr.value.has_value() == attr.inner_value.has_value());
      if (attr.value) {
        require(within(check(*attr.value), attr.token));
        require(within(check(*attr.inner_value), *attr.value));
      }
      for (const tp::Token& used : attr.used_variables) check(used);
      for (const tp::Comment& comment : attr.comments) check(comment);
      if (attr.fill_data_pattern) {
        const tp::FillDataPattern& pattern = *attr.fill_data_pattern;
        check_place(pattern.token);
        if (pattern.whole) check_place(*pattern.whole);
        if (pattern.rest) check_place(*pattern.rest);
        for (const tp::FillDataField& field : pattern.fields) {
          check_place(field.source);
          check_place(field.target);
        }
      }
    }
  }

  std::string_view text_;
  vesk::LineReader lines_;
  bool lf_only_;
};

/// What a Python caller does with a parsed template: copies it, compares
/// it, prints it.
void check_tree_operations(const tp::Template& parsed) {
  const tp::Template copy = parsed;
  require(copy == parsed);
  const std::string printed = tp::debug_string(parsed);
  require(printed.starts_with("Template { elements: ["));
  require(tp::debug_string(copy) == printed);
  tp::Template moved = tp::Template(copy);
  tp::Template assigned;
  assigned = std::move(moved);
  require(assigned == parsed);
  if (!parsed.elements.empty()) {
    tp::Template shorter = parsed;
    shorter.elements.pop_back();
    require(!(shorter == parsed));
  }
}

/// The diagnostic of `error` from a parse of `text`.
void check_failure(std::string_view text, const tp::TemplateParseError& error) {
  const tp::ParseDiagnostic diagnostic = tp::build_parse_diagnostic(error);
  require(diagnostic.message == error.diagnostic_message());
  require(diagnostic.message == "Parse error: " + error.rendered());
  require(!error.message().empty());
  if (!error.is_syntax()) {
    require(diagnostic.code == "tolvo.parse.value");
    require(!diagnostic.start_index && !diagnostic.end_index && !diagnostic.start_line && !diagnostic.start_column &&
            !diagnostic.end_line && !diagnostic.end_column);
    require(error.rendered() == error.message());
    return;
  }
  require(diagnostic.code == "tolvo.parse.syntax");
  require(diagnostic.start_index && diagnostic.end_index && diagnostic.start_line && diagnostic.start_column &&
          diagnostic.end_line && diagnostic.end_column);
  require(*diagnostic.start_index <= *diagnostic.end_index && *diagnostic.end_index <= text.size());
  require(is_boundary(text, *diagnostic.start_index) && is_boundary(text, *diagnostic.end_index));
  require(*diagnostic.start_line >= 1 && *diagnostic.start_column >= 1);
  require(*diagnostic.end_line >= *diagnostic.start_line && *diagnostic.end_column >= 1);
  require(error.rendered().find(error.message()) != std::string::npos);
}

/// Compiles a copy of `parsed` to the Python module, which must parse as
/// Python; the only failures are the compiler's own and the bracket limit.
void check_compile(const tp::Template& parsed) {
  tp::Template copy = parsed;
  auto nodes = tp::compile_template_nodes(std::move(copy.elements));
  if (!nodes) {
    require(!nodes.error().message.empty());
    return;
  }
  auto module = tp::PythonLanguage().generate_code(std::move(*nodes));
  if (!module) {
    require(module.error().starts_with("template nests too deeply for Python source: "));
    return;
  }
  require(module->starts_with("def generate_template():\n    body = ["));
  require(module->ends_with("]\n    return body\n"));
  vesk::ParseOptions options;
  options.mode = vesk::Mode::Module;
  vesk::PyParsed python = vesk::parser_parse(vesk::parser_new_at(*module, 0, options));
  require(python.errors.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  const tp::ExpressionLanguageCode language = language_of(reader.next());
  std::shared_ptr<const tp::TagRulesMap> user_rules = user_rules_of(reader);
  const std::string_view text = vesk::fuzzing::as_text(data + reader.consumed(), size - reader.consumed());
  if (!vesk::is_valid_utf8(text)) return -1;

  auto parsed = tp::parse_template_source(text, language, std::move(user_rules));
  if (!parsed) {
    check_failure(text, parsed.error());
    return 0;
  }
  TokenChecker checker(text);
  checker.check_template(*parsed);
  checker.check_tiling(*parsed);
  check_tree_operations(*parsed);
  check_compile(*parsed);
  return 0;
}
