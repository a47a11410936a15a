// Classifying `script` and `style` bodies, their provider form and the
// byte-level checks on them.
#include "tolvo_template_formatter/embedded_body.h"

#include <algorithm>
#include <array>

#include "tolvo_template_formatter/line_breaks.h"
#include "vesk_support/stop.h"

namespace tolvo::template_formatter {

namespace {

// Decides from a tag name and its attributes whether an element holds a script or style body and
// in which language, strips a body to its common indentation, and tests text for marker bytes.
// Nothing is kept between calls, so the public functions can be used in any order. Tag names,
// attribute keys and `type` values go through one ASCII-only case folding, so bytes outside A to Z
// must match exactly. The unindenting runs over normalized line breaks, which is why its loops
// search for "\n" alone.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` equals the lower-case ASCII `lower` up to the case of ASCII letters.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  // The size test has to come first: std::equal is given no end for `lower` and would read past it
  // for a longer `text`.
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return ascii_lower(a) == b; });
}

constexpr bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string_view trim_ascii_whitespace(std::string_view text) {
  while (!text.empty() && is_ascii_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

// The `type` values that keep a `script` body JavaScript: "module" and the
// JavaScript MIME type essences.
constexpr std::array<std::string_view, 17> kJavaScriptTypes = {
    "module",
    "text/javascript",
    "text/ecmascript",
    "text/jscript",
    "text/livescript",
    "text/x-javascript",
    "text/x-ecmascript",
    "text/javascript1.0",
    "text/javascript1.1",
    "text/javascript1.2",
    "text/javascript1.3",
    "text/javascript1.4",
    "text/javascript1.5",
    "application/javascript",
    "application/ecmascript",
    "application/x-javascript",
    "application/x-ecmascript",
};

bool is_javascript_type(std::string_view value) {
  return std::ranges::any_of(kJavaScriptTypes,
                             [&](std::string_view type) { return equals_ignoring_case(value, type); });
}

// An empty line counts as blank, since all_of holds for an empty range.
bool is_blank(std::string_view line) { return std::ranges::all_of(line, is_ascii_whitespace); }

// Only spaces and tabs count here, so a form feed ends the indentation although is_blank accepts
// it.
size_t leading_indent(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

}  // namespace

std::optional<std::string_view> embedded_language_text(EmbeddedLanguage language) {
  switch (language) {
    case EmbeddedLanguage::JavaScript:
      return "javascript";
    case EmbeddedLanguage::Css:
      return "css";
    case EmbeddedLanguage::Other:
      break;
  }
  return std::nullopt;
}

std::optional<EmbeddedKind> classify_embedded_body(
    const template_parser::SharedList<template_parser::HtmlAttr>& attributes, std::string_view tag_name) {
  EmbeddedKind kind{};
  if (equals_ignoring_case(tag_name, "script"))
    kind = {EmbeddedVariant::Script, EmbeddedLanguage::JavaScript};
  else if (equals_ignoring_case(tag_name, "style"))
    kind = {EmbeddedVariant::Style, EmbeddedLanguage::Css};
  else
    return std::nullopt;

  const template_parser::HtmlAttr* type = nullptr;
  for (const template_parser::HtmlAttr& attr : attributes) {
    if (!equals_ignoring_case(attr.key.content, "type")) continue;
    // A second `type` makes the language ambiguous, even when both values are equal, so the search
    // ends at once.
    if (type != nullptr) return EmbeddedKind{kind.variant, EmbeddedLanguage::Other};
    type = &attr;
  }
  if (type == nullptr) return kind;
  if (type->kind != template_parser::HtmlAttrKind::Static) return EmbeddedKind{kind.variant, EmbeddedLanguage::Other};
  if (!type->inner_value) return kind;
  const std::string_view value = trim_ascii_whitespace(type->inner_value->content);
  if (value.empty()) return kind;
  // The whole trimmed value must match: " Text/CSS " is CSS on a style element, but
  // "text/javascript; charset=utf-8" is in no table entry and gives `Other`.
  const bool known = kind.variant == EmbeddedVariant::Style ? equals_ignoring_case(value, "text/css")
                                                            : is_javascript_type(value);
  if (!known) kind.language = EmbeddedLanguage::Other;
  return kind;
}

std::string unindent_embedded_body(std::string_view text) {
  std::string storage;
  // `normalized` may view `storage`, so `storage` has to live as long as the loops below.
  const std::string_view normalized = normalize_newlines(text, storage);

  // The lines from the first to the last that is not blank, and the
  // smallest indentation among those that are not blank.
  size_t first = std::string_view::npos;  // start of the first non-blank line
  size_t last_end = 0;                    // end of the last non-blank line
  size_t common = std::string_view::npos;
  // The `<=` also visits the empty line after a final "\n"; the loop ends because `start` then
  // becomes size + 1.
  for (size_t start = 0; start <= normalized.size();) {
    size_t end = normalized.find('\n', start);
    if (end == std::string_view::npos) end = normalized.size();
    const std::string_view line = normalized.substr(start, end - start);
    if (!is_blank(line)) {
      if (first == std::string_view::npos) first = start;
      last_end = end;
      // Blank lines are left out, or a single empty line would force the common indentation to 0.
      common = std::min(common, leading_indent(line));
    }
    start = end + 1;
  }
  std::string result;
  if (first == std::string_view::npos) return result;

  result.reserve(last_end - first);
  for (size_t start = first; start <= last_end;) {
    // The minimum covers both a missing "\n" (npos) and the blank lines after `last_end`, which
    // are dropped.
    size_t end = std::min(normalized.find('\n', start), last_end);
    if (start != first) result.push_back('\n');
    // Only a blank line can be shorter than `common`, and it is kept whole. For "\n    a\n  \n
    // b\n" `common` is 4 and the result is "a\n  \n  b".
    const size_t cut = end - start >= common ? common : 0;
    result.append(normalized, start + cut, end - start - cut);
    start = end + 1;
  }
  return result;
}

bool has_position_sentinel(std::string_view text, EmbeddedLanguage language) {
  if (text.starts_with("\xEF\xBB\xBF")) return true;
  if (language == EmbeddedLanguage::Css)
    return text.size() >= 8 && equals_ignoring_case(text.substr(0, 8), "@charset");
  return text.starts_with("#!");
}

bool contains_pair(std::string_view text, std::string_view pair) {
  // An empty pair would be found in every text, so a wrong length stops instead of giving a
  // misleading answer.
  if (pair.size() != 2) vesk::stop("contains_pair takes a pair of two bytes");
  return text.find(pair) != std::string_view::npos;
}

}  // namespace tolvo::template_formatter
