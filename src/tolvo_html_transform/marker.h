// Marking rendered HTML: root attributes spliced onto root-level tags and the
// text cut around `<template>` placeholder elements, in one forward scan.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::html {

/// One placeholder element found by `mark_html`.
struct MarkedPlaceholder {
  /// The raw value of the placeholder attribute (no entity decoding, no
  /// trimming); empty when the attribute has no value. Points into the input.
  std::string_view id;
  /// The placeholder's text, root-attribute text included, as the half-open
  /// byte range [html_begin, html_end) of `MarkedHtml::text`.
  size_t html_begin = 0;
  size_t html_end = 0;
  /// True when the placeholder is root-level: the root-attribute text was
  /// spliced into it and its added attributes are all the root attributes.
  bool root_level = false;
};

/// The result of `mark_html`: the marked HTML as one text, with the
/// placeholders as ranges of it in document order. The segments are the
/// texts between the placeholders: from the start to the first placeholder,
/// between each two, and from the last to the end, so there is always one
/// more segment than there are placeholders.
struct MarkedHtml {
  std::string text;
  std::vector<MarkedPlaceholder> placeholders;

  /// The segment before placeholder `i`, or the last segment when `i` is
  /// the number of placeholders.
  std::string_view segment(size_t i) const;
  /// The text of placeholder `i`.
  std::string_view placeholder_html(size_t i) const;
};

/// Marks `html`. For each name of `root_attributes`, in order, the text
/// ` name=""` is spliced into every root-level start tag (one reached at depth
/// 0) right after its last attribute as written, or after its name. A
/// `<template>` that carries `placeholder_attr` (ASCII case-insensitively),
/// is not self-closing and is followed by only whitespace and its end tag is
/// a placeholder: it is cut out of the segments. Comments, CDATA sections,
/// doctypes, processing instructions, end tags and raw-text bodies (script,
/// style, textarea, title) are copied unchanged, and so is every `<` that
/// opens no construct. Names are written as given: callers refuse those that
/// are no attribute names (`is_valid_attribute_name`). Never fails: every input gives a result, and removing
/// the spliced texts from the joined result gives `html` back byte for byte.
/// The result's ids point into `html`, which must outlive them.
MarkedHtml mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr);

}  // namespace tolvo::html
