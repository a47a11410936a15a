// Attribute parsing: the attributes of one start tag become `HtmlAttr`
// records with their kinds, values and expressions; template-valued
// attributes are parsed as nested templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// The attributes of one tag and the slots its template values declare.
struct ParsedAttributes {
  ListItems<HtmlAttr> attrs;             // in source order
  std::vector<StaticNamedSlot> slots;    // by attribute, then in each nested template's order
};

/// Builds the attributes of a tag from `pairs`, the tag's inner matches
/// after its name (spacing matches are skipped). Each attribute gets its
/// token, key, value with and without quotes, quote character and kind,
/// decided by the key alone, byte for byte:
/// - `c-else`, `c-empty` with a value (even an empty one): error;
/// - `#c-key`: Meta, its value parsed as an expression; without a value or
///   with a blank one: error. `#c-ignore`: Meta without a value, error with
///   one. Any other `#c-` name: error at the name;
/// - other keys beginning with `c-`: Expression when bare; with a value, a
///   template value (a fragment "<>…</>" or markup, see `is_markup_value`)
///   parsed as a nested template (Template; error on `c-if`, `c-elif`,
///   `c-for`), else an expression parsed by the context's handler;
/// - everything else: Static, never searched for expressions.
/// The attributes are written into `out`, which must be empty (made in
/// place: the builder's tag takes their array). The first error ends the
/// call, leaving `out` partly written.
std::expected<void, TemplateParseError> parse_attribute(std::span<const TemplateMatch> pairs,
                                                        const ParserContext& context, ParsedAttributes& out);

/// A fragment value "<>…</>": its content, and where the content starts and
/// ends in the untrimmed text.
struct FragmentValue {
  std::string_view content;
  size_t start = 0;
  size_t end = 0;
};

/// `text` trimmed of White_Space, and its fragment: present when the trimmed
/// text is at least 5 bytes, begins with "<>" and ends with "</>".
struct StrippedValue {
  std::string_view trimmed;
  std::optional<FragmentValue> fragment;
};
StrippedValue strip_fragment_value(std::string_view text);

/// Whether `text`, trimmed, reads as markup: it begins with "<" and an ASCII
/// letter, parses as a template, and its last element is a raw element, a
/// text container, an end tag, a self-closing tag or a start tag of a void
/// element. Never fails: text that does not parse is no markup.
bool is_markup_value(std::string_view text);

/// The nested template in `token`, an attribute value of the source, parsed
/// with a context placed at the token; its positions are positions of the
/// source.
std::expected<Template, TemplateParseError> parse_nested_template(const Token& token, const ParserContext& context);

/// The variables introduced anywhere in `t`: for each node, in document
/// order, its introduced variables, then the lists registered for its
/// attributes, then those of its body.
std::vector<Token> collect_nested_variables(const Template& t, const ParserContext& context);

/// Records `tokens` as the variables introduced inside the template value
/// of the attribute whose token spans [start, end), replacing an earlier list.
void register_attribute_variables(const ParserContext& context, uint64_t start, uint64_t end,
                                  std::vector<Token> tokens);

}  // namespace tolvo::template_parser
