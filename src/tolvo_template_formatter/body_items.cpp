// Spans and whitespace tests of body items.
#include "tolvo_template_formatter/body_items.h"

#include <variant>

namespace tolvo::template_formatter {

using template_parser::TemplateElement;

bool is_whitespace_text(const TemplateElement& element) {
  const auto* text = std::get_if<template_parser::Text>(&element.value);
  // An element or expression gives a null pointer here and so is false, while an empty text counts
  // as whitespace.
  return text != nullptr && is_structural_whitespace(text->token.content);
}

std::vector<const TemplateElement*> body_item_pointers(const template_parser::SharedList<TemplateElement>& body) {
  std::vector<const TemplateElement*> items;
  items.reserve(body.size());
  // The loop variable must stay a reference: the address of a copy would dangle after each pass.
  for (const TemplateElement& element : body) items.push_back(&element);
  return items;
}

std::vector<ItemSpan> item_spans(const std::vector<const TemplateElement*>& items) {
  std::vector<ItemSpan> spans;
  spans.reserve(items.size());
  // Pointers are dereferenced unchecked, so none may be null.
  for (const TemplateElement* item : items) spans.push_back(element_span(*item));
  return spans;
}

bool spans_ordered(const std::vector<ItemSpan>& spans) {
  uint64_t prev_end = 0;
  for (const ItemSpan& span : spans) {
    // Comparing neighbours is enough because accepted ends never decrease. Touching and empty
    // spans pass: [0,4), [4,4), [4,9) is ordered, while [0,4), [3,9) fails as 3 < 4.
    if (span.start < prev_end || span.end < span.start) return false;
    prev_end = span.end;
  }
  return true;
}

}  // namespace tolvo::template_formatter
