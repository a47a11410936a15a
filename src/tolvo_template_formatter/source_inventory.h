// The structural edit plan of one formatting pass: what the planner records
// while it walks a parsed template, before any text changes, and the span
// checks every record rests on.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/embedded_body.h"
#include "tolvo_template_formatter/expression_reading.h"
#include "tolvo_template_formatter/failure.h"
#include "vesk_support/same_bytes.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// A whitespace gap [start, end) of a body that becomes a line break followed
/// by `indent` columns.
struct LineBreakGap {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t indent = 0;

  friend bool operator==(const LineBreakGap&, const LineBreakGap&) = default;
};

/// One child of a start tag, in source order; absolute offsets. An attribute
/// (`has_value` 0 or 1) or a tag comment (`has_value` 2, only `start`/`end`).
struct StartTagItem {
  static constexpr uint8_t kComment = 2;

  uint8_t has_value = 0;  // 1: the attribute has a value; 0: a boolean attribute; 2: a comment
  uint64_t value_start = 0;  // the value token, quotes included; 0 when absent
  uint64_t value_end = 0;
  uint64_t start = 0;  // the attribute's or comment's token
  uint64_t end = 0;
  uint64_t key_start = 0;  // the key token; 0 for a comment
  uint64_t key_end = 0;

  friend bool operator==(const StartTagItem&, const StartTagItem&) = default;
};

/// The layout inventory of one start tag, from which the driver lays its
/// attributes out.
struct StartTagLayout {
  /// (start tag end, end tag end) for an element whose end tag follows its
  /// start tag directly.
  std::optional<std::pair<uint64_t, uint64_t>> empty_body;
  /// Attributes and distinct tag comments, by `start`. A pass makes and
  /// drops one such array per start tag, so they are cut from the same
  /// per-thread chunks as the tree, not taken from the general allocator.
  template_parser::ListItems<StartTagItem> items;
  uint64_t tag_start = 0;
  uint64_t tag_end = 0;
  uint64_t name_start = 0;
  uint64_t name_end = 0;
  uint64_t delimiter_start = 0;  // `tag_end` less the length of ">" or "/>"
  uint64_t delimiter_end = 0;    // equals `tag_end`
  // The element's column in the new layout; for an element after other
  // content on its line, that line's indentation.
  uint64_t column = 0;
  // Set when the tag is broken so that an expression element on its line
  // keeps its one-line layout, which the joined tag would leave no room for.
  bool breaks_beside_expression = false;

  friend bool operator==(const StartTagLayout&, const StartTagLayout&) = default;
};

/// The plan of one pass: every collection filled in walk order, then sorted
/// (and the protected ranges merged) once the walk is over. Offsets are
/// absolute in the text the plan was made from.
struct SourceInventory {
  std::vector<StartTagLayout> start_tags;
  std::vector<LineBreakGap> line_breaks;
  std::vector<Replacement> replacements;
  std::vector<ProtectedRange> protected_ranges;
  std::vector<EmbeddedBody> embedded_bodies;
  std::vector<std::string> verbatim_bodies;  // body text of every verbatim element
  CommentMap comments;

  friend bool operator==(const SourceInventory&, const SourceInventory&) = default;
};

/// Test observer: one line per record, collections in a fixed order,
/// offsets in decimal: the text tests compare and show when inventories
/// differ.
std::string source_inventory_debug(const SourceInventory& inventory);

/// What one planning call works in.
struct PlanScope {
  std::string_view source;        // the whole text being formatted
  std::string_view local_source;  // the text the current tree was parsed from
  const template_parser::SharedList<template_parser::Comment>* comments = nullptr;  // of the current parse
  uint64_t base = 0;  // offset of `local_source` inside `source`
  std::optional<uint64_t> base_indent;     // children's column of a template attribute value's root body
  std::optional<uint64_t> closing_indent;  // column of the closing gap of a fragment value's root body
  bool layout_enabled = true;      // gaps may become line breaks and start tags are recorded
  bool format_expressions = true;  // expressions and code-bearing values are formatted
  EnclosingQuotes quotes;          // of the template attribute values the current tree stands in
  // The line ending the pass writes (`pass_line_ending` of the pass's text,
  // the call's ending when it has no line break); empty: that of `source`.
  std::string_view newline;
};

/// The element whose body is planned: its name and its column (the column it
/// starts at, or for an element after other content on its line, that
/// line's indentation).
struct ParentTag {
  std::string_view name;
  uint64_t column = 0;
};

/// Succeeds when `token` lies on character boundaries of the scope's
/// `local_source`, spells its `content` there, and spells it in `source` at
/// the same span plus `base`. Otherwise kind `SourceSpan`, range (start +
/// base, end + base), "{label} span does not match its source content".
std::expected<void, TemplateFormatFailure> check_token_span_in_full(const PlanScope& scope,
                                                                    const template_parser::Token& token,
                                                                    std::string_view label);

/// Whether `scope` is the document's own: its local text is the whole text.
[[gnu::always_inline]] inline bool is_document_scope(const PlanScope& scope) {
  return scope.base == 0 && scope.local_source.data() == scope.source.data() &&
         scope.local_source.size() == scope.source.size();
}

/// Whether `offset`, at most the length of `source`, is a character
/// boundary of it (`is_char_boundary` without the range test).
[[gnu::always_inline]] inline bool is_boundary_within(std::string_view source, uint64_t offset) {
  return offset == source.size() || (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80 || offset == 0;
}

/// Whether `token` lies on character boundaries of `source` and spells its
/// `content` there.
[[gnu::always_inline]] inline bool spells_token(std::string_view source, const template_parser::Token& token) {
  const uint64_t start = token.start_index;
  const uint64_t end = token.end_index;
  if (start > end || end > source.size()) return false;
  const std::string_view content = token.content;
  const uint64_t size = end - start;
  const char* spelled = source.data() + start;
  return content.size() == size && is_boundary_within(source, start) && is_boundary_within(source, end) &&
         (content.data() == spelled || vesk::same_bytes(content.data(), spelled, size));
}

/// `check_token_span_in_full`, settled inline for the tokens of the
/// document's own scope that pass; `document` is `is_document_scope(scope)`,
/// worked out once by a caller that checks many tokens.
[[gnu::always_inline]] inline std::expected<void, TemplateFormatFailure> check_token_span(
    const PlanScope& scope, bool document, const template_parser::Token& token, std::string_view label) {
  if (document && spells_token(scope.source, token)) return {};
  return check_token_span_in_full(scope, token, label);
}

/// `check_token_span_in_full`, settled inline for the tokens of the
/// document's own scope that pass.
[[gnu::always_inline]] inline std::expected<void, TemplateFormatFailure> check_token_span(
    const PlanScope& scope, const template_parser::Token& token, std::string_view label) {
  return check_token_span(scope, is_document_scope(scope), token, label);
}

}  // namespace tolvo::template_formatter
