// What the formatter's body walks share about the items of a body: their
// spans and whether a text item is only structural whitespace.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "vesk_source_file/byte_search.h"

namespace tolvo::template_formatter {

/// A half-open byte span [start, end) in the text a syntax tree was parsed from.
struct ItemSpan {
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const ItemSpan&, const ItemSpan&) = default;
};

/// Tab, line feed, form feed, carriage return and space.
inline constexpr vesk::ByteClass kStructuralBlanks = vesk::ByteClass::of("\t\n\f\r ");

/// `is_structural_whitespace` of a text of two bytes or more.
[[gnu::noinline]] inline bool is_longer_structural_whitespace(std::string_view text) {
  return vesk::all_in_class<kStructuralBlanks>(text);
}

/// Whether `text` is empty or holds only tab, line feed, form feed, carriage
/// return and space: the whitespace the formatter may rewrite. Most gaps
/// between items are empty or one space and are told here; a longer text
/// is read a few overlapping words at a time (most such gaps are a line
/// break and a few columns of indentation).
[[gnu::always_inline]] inline bool is_structural_whitespace(std::string_view text) {
  if (text.size() > 1) return is_longer_structural_whitespace(text);
  if (text.empty()) return true;
  const auto c = static_cast<unsigned char>(text[0]);
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

/// The span of one body item: from the start tag's start to the end tag's
/// end for an element with a body, the item's own token otherwise.
inline ItemSpan element_span(const template_parser::TemplateElement& element) {
  if (const auto* node = element.node()) {
    if (const auto* with_body = std::get_if<template_parser::NodeWithBody>(&node->value))
      return {with_body->start_tag.token.start_index, with_body->end_tag.token.end_index};
    const template_parser::Token& token = node->start_tag().token;
    return {token.start_index, token.end_index};
  }
  if (const auto* expr = std::get_if<template_parser::Expr>(&element.value))
    return {expr->token.start_index, expr->token.end_index};
  const template_parser::Token& token = std::get<template_parser::Text>(element.value).token;
  return {token.start_index, token.end_index};
}

/// Whether `element` is a text item that is only structural whitespace.
bool is_whitespace_text(const template_parser::TemplateElement& element);

/// The items of `body` in order, as pointers into it (valid while the body
/// lives), for the walks that index a body.
std::vector<const template_parser::TemplateElement*> body_item_pointers(
    const template_parser::SharedList<template_parser::TemplateElement>& body);

/// The spans of `items`, in the same order.
std::vector<ItemSpan> item_spans(const std::vector<const template_parser::TemplateElement*>& items);

/// Whether `spans` are ordered and disjoint: each starts at or after the end
/// of the one before and ends at or after its own start. The walks over a
/// parsed body rely on this to search by position; a hand-built tree may
/// break it, and they then fall back to scanning.
bool spans_ordered(const std::vector<ItemSpan>& spans);

}  // namespace tolvo::template_formatter
