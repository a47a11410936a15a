// The layout record of a start tag and the checks it rests on: the tag, its
// name, its closing delimiter, its attributes and its comments lie where the
// parser says, in order, with only whitespace between them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// Proves the spans of `node`'s start tag in `scope` (every token spells its
/// text; the delimiter ">" or "/>" agrees with the parser's flag; the items
/// lie between the name and the delimiter, in order, apart from whitespace)
/// and returns its layout record at `column`: attributes and distinct tag
/// comments as items sorted by start, absolute offsets, and `empty_body` when
/// the end tag follows the start tag directly. Every failure has kind
/// `SourceSpan` and an absolute range.
std::expected<StartTagLayout, TemplateFormatFailure> start_tag_layout(const PlanScope& scope,
                                                                      const template_parser::Node& node,
                                                                      uint64_t column);

/// The same written into `layout`, a record as default-constructed (a
/// planner fills the inventory's own record and drops it on a failure);
/// `layout` is unspecified after a failure.
std::expected<void, TemplateFormatFailure> start_tag_layout_into(const PlanScope& scope,
                                                                 const template_parser::Node& node, uint64_t column,
                                                                 StartTagLayout& layout);

/// The order and whitespace checks over absolute positions of `source`:
/// name and delimiter inside the tag, items after the name and before the
/// delimiter without overlapping, and only tab, line feed, form feed,
/// carriage return and space between them.
std::expected<void, TemplateFormatFailure> check_start_tag_spans(std::string_view source, uint64_t tag_start,
                                                                 uint64_t tag_end, uint64_t name_start,
                                                                 uint64_t name_end, uint64_t delimiter_start,
                                                                 std::span<const StartTagItem> items);

}  // namespace tolvo::template_formatter
