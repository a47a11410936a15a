// The template tree builder: template text to its syntax tree.
#pragma once

#include <expected>
#include <string_view>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/reusable_parse.h"

namespace tolvo::template_parser {

/// Builds the `Template` of `text`, which `context` places in its source:
/// runs the template grammar and walks its matches once, in source order.
/// The grammar is flat, so start and end tags are paired here on a stack
/// of open elements; an end tag must close the innermost open element
/// (names compared ignoring ASCII case) and nothing may stay open. Void
/// elements ("br", "img", ...) close at their start tag. Attributes are
/// parsed as `parse_attribute` says, expressions with the context's
/// handler, and every completed tag passes `validate_tag`, which attaches
/// it to its parent; raw elements (`<c-raw>`) keep their body as one text
/// and skip it. Template comments that stand between elements, and those
/// inside tags, go to the comment lists; HTML comments are both a `Text`
/// element and a comment. Finally the scoping pass runs over the template.
/// Every position stored is a position of the source. The first error ends
/// the build; the empty text gives the empty template without a grammar
/// run.
std::expected<Template, TemplateParseError> build_template(std::string_view text, const ParserContext& context);

/// The same for a top-level parse (no offsets) that keeps its state in
/// `reuse.out` and takes over from `reuse.previous`, when given, every body
/// whose bytes and matches are those of a reusable body of that parse moved
/// by the changes: the body and everything in it moved into this text, its
/// element built anew around it. The result equals that of the build
/// without reuse, or `reuse.conflict` is set.
std::expected<Template, TemplateParseError> build_template(std::string_view text, const ParserContext& context,
                                                           BuildReuse& reuse);

/// Whether `name` is one of the 14 void elements ("area", "base", "br",
/// "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
/// "track", "wbr"), ignoring ASCII case.
bool is_void_element(std::string_view name);

}  // namespace tolvo::template_parser
