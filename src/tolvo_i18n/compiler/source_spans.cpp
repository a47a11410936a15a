// Locations, expression spans and the bidi checks of patterns.
#include "tolvo_i18n/compiler/source_spans.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_fluent/string_escapes.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Turns nodes of a Fluent syntax tree and byte offsets into places in the catalog source, and
// refuses patterns that hold bidi-control characters. The two span functions call each other down
// through nested placeables, take the end of a call from arguments_end and let checked_range
// accept or refuse the result, while expression_end, element_end and select_end measure without
// checking. The error helpers take an error by value and hand it back filled in, so calls can be
// nested; attach_location gets its line and column from line_column. The literal walk joins the
// two halves: a span gives the place, the helpers write it into the error.
constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::unexpected<I18nError> span_error(std::string message) {
  return std::unexpected(I18nError("I18N_INTERNAL_SOURCE_MAP", std::move(message)));
}

// The end of a call's argument list. Trees read back from JSON do not carry
// it, and their source is a layout without the parentheses: such a call
// ends one byte after its last argument (two bytes after `from` when it has
// none), exact for calls written without a blank before ")".
std::expected<uint64_t, I18nError> arguments_end(const fl::CallArguments& arguments, std::string_view source,
                                                 uint64_t from) {
  // No real argument list can end at 0, since a name and a parenthesis come before its end, so 0
  // can stand for "not recorded".
  if (arguments.end != 0) return arguments.end;
  const fl::InlineExpression* last = nullptr;
  // Fluent puts named arguments after the positional ones, so the last named argument, when there
  // is one, is the last of the whole call.
  if (!arguments.named.empty()) {
    last = &arguments.named.back().value;
  } else if (!arguments.positional.empty()) {
    last = &arguments.positional.back();
  }
  // With a name that ends at 10, "()" takes bytes 10 and 11, so the end is 12.
  if (last == nullptr) return from + 2;
  // The last argument may be a call itself, and each level then adds its own byte: in "A(B(1))"
  // the number ends at 5, the inner call at 6 and the outer one at 7.
  return TOLVO_TRY(inline_expression_span(*last, source)).end + 1;
}

// The last gate of a span: offsets computed from a tree that does not fit the source are refused
// here, before anything slices the text with them.
std::expected<SourceRange, I18nError> checked_range(uint64_t start, uint64_t end, std::string_view source) {
  // The end of the text counts as a boundary and is tested first, since there is no byte to read
  // there.
  const auto on_boundary = [&](uint64_t offset) { return offset == source.size() || !is_continuation(source[offset]); };
  // The order matters: once start <= end and end <= size hold, on_boundary reads within the
  // source. In a source of one two-byte character, 0..2 passes and 0..1 is refused, because byte 1
  // continues the character.
  if (start > end || end > source.size() || !on_boundary(start) || !on_boundary(end))
    return span_error("invalid operation range " + std::to_string(start) + ".." + std::to_string(end));
  return SourceRange{start, end};
}

// Declared ahead because element_end and select_end call each other: a variant may end in a
// placeable that holds another select.
uint64_t select_end(const fl::SelectExpression& select);

// The end of one pattern element, as a select's end is measured.
uint64_t element_end(const fl::PatternElement& element) {
  // A text element ends where its slice does. A placeable ends with the expression inside it, so
  // its closing brace and any blanks before that are not counted.
  if (const auto* text = std::get_if<fl::TextElement>(&element.value)) return text->value.end();
  const fl::Expression& expression = *std::get<fl::Placeable>(element.value).expression;
  if (const auto* select = std::get_if<fl::SelectExpression>(&expression.value)) return select_end(*select);
  return expression_end(std::get<fl::InlineExpression>(expression.value));
}

// The end of a select's last variant's last element; 0 when there is none.
uint64_t select_end(const fl::SelectExpression& select) {
  // Only the last variant is looked at. The 0 is no offset but a mark for "no end", which
  // expression_end passes on unchanged.
  if (select.variants.empty() || select.variants.back().value.elements.empty()) return 0;
  return element_end(select.variants.back().value.elements.back());
}

// The first string literal of a pattern that holds a bidi-control
// character, in walk order, as its error. Nesting is bounded by the tree.
class LiteralBidiWalk {
 public:
  LiteralBidiWalk(const CatalogSpec& catalog, std::string_view id) : catalog_(catalog), id_(id) {}

  std::optional<I18nError> pattern(const fl::Pattern& pattern) {
    for (const fl::PatternElement& element : pattern.elements) {
      // Text elements are passed over here; check_compiled_text_bidi tests those itself.
      if (const auto* placeable = std::get_if<fl::Placeable>(&element.value)) {
        if (auto hit = expression(*placeable->expression)) return hit;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<I18nError> expression(const fl::Expression& node) {
    if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&node.value)) return inline_(*inline_expression);
    const auto& select = std::get<fl::SelectExpression>(node.value);
    // The selector stands before the variants in the source, so walking it first keeps the
    // reported literal the earliest one.
    if (auto hit = inline_(select.selector)) return hit;
    for (const fl::Variant& variant : select.variants) {
      if (auto hit = pattern(variant.value)) return hit;
    }
    return std::nullopt;
  }

  std::optional<I18nError> arguments(const fl::CallArguments& call) {
    for (const fl::InlineExpression& argument : call.positional) {
      if (auto hit = inline_(argument)) return hit;
    }
    for (const fl::NamedArgument& argument : call.named) {
      if (auto hit = inline_(argument.value)) return hit;
    }
    return std::nullopt;
  }

  // Literals can hide in call arguments and nested placeables, so those are walked further.
  // Numbers, variables and message references hold no string literal and end the walk with no hit.
  std::optional<I18nError> inline_(const fl::InlineExpression& node) {
    if (const auto* literal = std::get_if<fl::StringLiteral>(&node.value)) {
      // The raw text is passed, escapes undecoded, because literal_has_bidi_control reads the
      // escapes itself.
      if (!literal_has_bidi_control(literal->value.text())) return std::nullopt;
      auto span = inline_expression_span(node, catalog_.source);
      if (!span) return std::nullopt;  // a literal without a place counts as clean
      I18nError error("I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character");
      // The span includes both quotes, so the error covers the literal as it stands in the source,
      // not just its content.
      return set_error_message_id(attach_location(std::move(error), catalog_.path, catalog_.source, span->start, span->end),
                                  id_);
    }
    if (const auto* function = std::get_if<fl::FunctionReference>(&node.value)) return arguments(function->arguments);
    if (const auto* term = std::get_if<fl::TermReference>(&node.value)) {
      return term->arguments ? arguments(*term->arguments) : std::nullopt;
    }
    if (const auto* placeable = std::get_if<fl::Placeable>(&node.value)) return expression(*placeable->expression);
    return std::nullopt;
  }

  // Borrowed for the length of one walk: the catalog and the id must outlive this object.
  const CatalogSpec& catalog_;
  std::string_view id_;
};

}  // namespace

vesk::LineCol line_column(std::string_view text, uint64_t offset) {
  // The comparison is made in 64 bits before narrowing, so a huge offset becomes the text's end
  // rather than wrapping to a small one.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
  // The end of the text is let through before the byte is read; any other offset must be the first
  // byte of a character.
  if (end < text.size() && is_continuation(text[end])) vesk::stop("line_column offset inside a character");
  return vesk::line_col_at(text, end);
}

vesk::LineCol line_column(const vesk::LineReader& lines, uint64_t offset) {
  const std::string_view text = lines.text();
  const auto end = static_cast<vesk::TextSize>(std::min<uint64_t>(offset, text.size()));
  if (end < text.size() && is_continuation(text[end])) vesk::stop("line_column offset inside a character");
  return lines.location(end);
}

// Only `start` is looked up, so a start inside a character stops the program, while `end` is
// stored as given.
I18nError attach_location(I18nError error, std::string_view path, std::string_view source, uint64_t start,
                          uint64_t end) {
  const vesk::LineCol position = line_column(source, start);
  error.path = std::string(path);
  error.start = start;
  error.end = end;
  error.line = position.line;
  error.column = position.column;
  return error;
}

I18nError set_error_message_id(I18nError error, std::string_view message_id) {
  error.message_id = std::string(message_id);
  return error;
}

I18nError add_related_location(I18nError error, RelatedLocation location) {
  error.related.push_back(std::move(location));
  return error;
}

I18nError locate_message_definition(std::string_view code, std::string message, const CatalogSpec& catalog,
                                     std::string_view id) {
  // Kept when neither search below finds the definition, so the error still gets a location, at
  // the top of the catalog.
  SourceRange range{0, id.size()};
  const MessageIdRanges* ranges = catalog.message_id_ranges.get();
  // The catalog may come without ranges, and ranges may lack the id; both cases lead to the scan
  // of the source.
  const std::optional<SourceRange> found = ranges != nullptr ? ranges->find(id) : std::nullopt;
  if (found) {
    range = *found;
  } else {
    const std::string_view source = catalog.source;
    size_t line_start = 0;
    // The bound includes the size so that an empty source or an empty last line is still a line.
    // After the last line, line_start becomes size + 1 and the loop ends.
    while (line_start <= source.size()) {
      size_t line_end = source.find('\n', line_start);
      if (line_end == std::string_view::npos) line_end = source.size();
      const std::string_view line = source.substr(line_start, line_end - line_start);
      // A shared prefix is not enough: for the id "menu", the line "menu-open = x" starts alike,
      // but "-" follows instead of "=", and the scan goes on.
      if (line.starts_with(id)) {
        size_t pos = id.size();
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos < line.size() && line[pos] == '=') {
          // The range covers the id alone. In "a = 1\nbc = 2" the line of "bc" starts at 6, which
          // gives 6..8.
          range = {line_start, line_start + id.size()};
          break;
        }
      }
      line_start = line_end + 1;
    }
  }
  I18nError error{std::string(code), std::move(message)};
  return set_error_message_id(attach_location(std::move(error), catalog.path, catalog.source, range.start, range.end),
                              id);
}

std::expected<SourceRange, I18nError> inline_expression_span(const fl::InlineExpression& expression,
                                                             std::string_view source) {
  uint64_t start = 0;
  uint64_t end = 0;
  if (const auto* literal = std::get_if<fl::StringLiteral>(&expression.value)) {
    // The slice covers the content between the quotes, so a start of 0 leaves no room for the
    // opening one, and the unsigned subtraction below would wrap. With content at 5..7 the span is
    // 4..8.
    if (literal->value.start() == 0) return span_error("string literal has no opening quote");
    start = literal->value.start() - 1;
    end = literal->value.end() + 1;
  } else if (const auto* number = std::get_if<fl::NumberLiteral>(&expression.value)) {
    start = number->value.start();
    end = number->value.end();
  } else if (const auto* function = std::get_if<fl::FunctionReference>(&expression.value)) {
    start = function->id.name.start();
    end = TOLVO_TRY(arguments_end(function->arguments, source, function->id.name.end()));
  } else if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
    start = message->id.name.start();
    // An attribute follows the message name, so when present its end is the end of the reference.
    end = message->attribute ? message->attribute->name.end() : message->id.name.end();
  } else if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
    if (term->id.name.start() == 0) return span_error("term has no leading hyphen");
    start = term->id.name.start() - 1;
    end = term->attribute ? term->attribute->name.end() : term->id.name.end();
    // `end` already lies after the name or the attribute, which is the point where an argument
    // list would open; arguments_end counts from there when the list is empty.
    if (term->arguments) end = TOLVO_TRY(arguments_end(*term->arguments, source, end));
  } else if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value)) {
    if (variable->id.name.start() == 0) return span_error("variable has no dollar sign");
    start = variable->id.name.start() - 1;
    end = variable->id.name.end();
  } else {
    // A nested placeable gives the range of what it holds, without its braces; expression_span has
    // already checked that range.
    return expression_span(*std::get<fl::Placeable>(expression.value).expression, source);
  }
  return checked_range(start, end, source);
}

std::expected<SourceRange, I18nError> expression_span(const fl::Expression& expression, std::string_view source) {
  if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value))
    return inline_expression_span(*inline_expression, source);
  const auto& select = std::get<fl::SelectExpression>(expression.value);
  const SourceRange selector = TOLVO_TRY(inline_expression_span(select.selector, source));
  // Tested before back() is used below, which needs both lists to be non-empty.
  if (select.variants.empty() || select.variants.back().value.elements.empty())
    return span_error("select has no variants");
  // A nested select without an end yields 0 here, which lies before any selector that starts later
  // than 0, and checked_range then refuses the range.
  return checked_range(selector.start, element_end(select.variants.back().value.elements.back()), source);
}

// Unlike inline_expression_span this adds no closing quote or parenthesis: a string with content
// at 5..7 ends at 7 here and at 8 there. It needs no source and cannot fail.
uint64_t expression_end(const fl::InlineExpression& expression) {
  return std::visit(
      [](const auto& node) -> uint64_t {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, fl::StringLiteral> || std::is_same_v<T, fl::NumberLiteral>) {
          return node.value.end();
        } else if constexpr (std::is_same_v<T, fl::FunctionReference> || std::is_same_v<T, fl::VariableReference>) {
          return node.id.name.end();
        } else if constexpr (std::is_same_v<T, fl::MessageReference> || std::is_same_v<T, fl::TermReference>) {
          return node.attribute ? node.attribute->name.end() : node.id.name.end();
        } else {
          // What remains is a placeable, which is followed inward until a name, a value or a
          // select gives the end.
          const fl::Expression& nested = *node.expression;
          if (const auto* select = std::get_if<fl::SelectExpression>(&nested.value)) return select_end(*select);
          return expression_end(std::get<fl::InlineExpression>(nested.value));
        }
      },
      expression.value);
}

bool literal_has_bidi_control(std::string_view raw) {
  if (contains_bidi_control(raw)) return true;
  size_t pos = 0;
  while (pos < raw.size()) {
    // Every backslash starts an escape here, escaped or not.
    if (const std::optional<fl::UnicodeEscape> escape = fl::unicode_escape_at(raw, pos)) {
      const uint32_t value = escape->value;
      // An escape can spell a number that is no character: a surrogate (0xD800 to 0xDFFF) or a
      // value above 0x10FFFF. Such values are skipped, not reported.
      const bool scalar = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
      if (scalar && is_bidi_control(value)) return true;
      pos += escape->length;
      continue;
    }
    ++pos;
  }
  return false;
}

// Reports the first hit only, since the walk returns as soon as it finds one.
std::expected<void, I18nError> check_literal_bidi(const fl::Pattern& pattern, const CatalogSpec& catalog,
                                                  std::string_view id) {
  if (auto hit = LiteralBidiWalk(catalog, id).pattern(pattern)) return std::unexpected(std::move(*hit));
  return {};
}

std::expected<void, I18nError> check_compiled_text_bidi(const fl::Pattern& pattern, const CatalogSpec& catalog,
                                                        std::string_view id) {
  for (const fl::PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
      // The text is tested as written, because escapes have a meaning only inside string literals.
      if (contains_bidi_control(text->value.text())) {
        I18nError error("I18N_BIDI_CONTROL_CATALOG", "compiled Fluent text contains a prohibited bidi-control character");
        return std::unexpected(set_error_message_id(
            attach_location(std::move(error), catalog.path, catalog.source, text->value.start(), text->value.end()), id));
      }
      continue;
    }
    const fl::Expression& expression = *std::get<fl::Placeable>(element.value).expression;
    if (const auto* select = std::get_if<fl::SelectExpression>(&expression.value)) {
      // Each variant goes through the whole check, literals included, so a bad literal in a
      // variant is reported before bad text that follows the select.
      for (const fl::Variant& variant : select->variants) TOLVO_TRY_VOID(check_compiled_text_bidi(variant.value, catalog, id));
    }
  }
  // Reached only when the loop found nothing; it covers the literals outside variants, such as
  // selectors and call arguments.
  return check_literal_bidi(pattern, catalog, id);
}

}  // namespace tolvo::i18n
