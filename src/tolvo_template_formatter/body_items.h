// What the formatter's body walks share about the items of a body: their
// spans and whether a text item is only structural whitespace.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// A half-open byte span [start, end) in the text a syntax tree was parsed from.
struct ItemSpan {
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const ItemSpan&, const ItemSpan&) = default;
};

/// Whether `text` is empty or holds only tab, line feed, form feed, carriage
/// return and space: the whitespace the formatter may rewrite.
inline bool is_structural_whitespace(std::string_view text) {
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  }
  return true;
}

/// The span of one body item: from the start tag's start to the end tag's
/// end for an element with a body, the item's own token otherwise.
ItemSpan element_span(const template_parser::TemplateElement& element);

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
