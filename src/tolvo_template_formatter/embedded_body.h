// `script` and `style` bodies: which language they carry, their provider form
// (unindented), and the scans that tell whether moving their lines to another
// indentation could change what the code means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The language of an embedded body. The numbers are fixed.
enum class EmbeddedLanguage : uint8_t {
  JavaScript = 0,
  Css = 1,
  Other = 2,  // an alternate or dynamic language: never handed to a provider
};

/// The text Python sees for `language`: "javascript", "css", or none for
/// `Other`.
std::optional<std::string_view> embedded_language_text(EmbeddedLanguage language);

/// Which element holds an embedded body. The numbers are fixed.
enum class EmbeddedVariant : uint8_t {
  Script = 0,
  Style = 1,
};

/// One classified `script` or `style` body, as the structural planner
/// records it, in document order.
struct EmbeddedBody {
  uint64_t start = 0;   // byte offset of the end of the start tag
  uint64_t end = 0;     // byte offset of the start of the end tag
  uint64_t column = 0;  // the element's column in the formatted layout
  EmbeddedVariant variant = EmbeddedVariant::Script;
  EmbeddedLanguage language = EmbeddedLanguage::JavaScript;
  bool has_interpolation = false;  // a direct child of the body is a `{{ ... }}` element

  friend bool operator==(const EmbeddedBody&, const EmbeddedBody&) = default;
};

/// The result of classifying an element that holds an embedded body.
struct EmbeddedKind {
  EmbeddedVariant variant;
  EmbeddedLanguage language;

  friend bool operator==(const EmbeddedKind&, const EmbeddedKind&) = default;
};

/// Whether an element named `tag_name` with `attributes` holds an embedded
/// body, and of which language. `script` (JavaScript unless told otherwise)
/// and `style` (CSS) are told apart ASCII case-insensitively; a single static
/// `type` attribute names the language: blank or without a value keeps the
/// default; for `script` a JavaScript MIME type or "module" gives JavaScript,
/// for `style` "text/css" gives CSS, and anything else (a second `type`, a
/// `type` that is not static text, any other value) gives `Other`. None for
/// every other element.
std::optional<EmbeddedKind> classify_embedded_body(
    const template_parser::SharedList<template_parser::HtmlAttr>& attributes, std::string_view tag_name);

/// The provider form of a body: line breaks made "\n", blank lines dropped
/// from both ends, the indentation common to the lines that are not blank
/// (spaces and tabs, one byte each) removed, no trailing line break. A text
/// of blank lines only gives the empty text.
std::string unindent_embedded_body(std::string_view text);

/// Whether a token of `text` spans a line break: a string, template literal,
/// regular expression or comment in JavaScript, a string, escape or comment
/// in CSS (`language` `Css`; every other value reads as JavaScript). Such a
/// body changes meaning when its lines are reindented. An unterminated
/// string, template literal, regular expression or comment at the end of
/// the text is not multi-line by itself, but the end of the text inside a
/// template substitution is. `text` is UTF-8; the scan runs in linear time
/// and constant C stack whatever the nesting.
bool has_multiline_token(std::string_view text, EmbeddedLanguage language);

/// Whether `text` begins with a marker that only means something at the
/// very start of a file: a byte-order mark (either language), "@charset"
/// (CSS, ASCII case-insensitive) or "#!" (JavaScript).
bool has_position_sentinel(std::string_view text, EmbeddedLanguage language);

/// Whether the two bytes of `pair` occur together anywhere in `text`.
/// `pair` must be two bytes long.
bool contains_pair(std::string_view text, std::string_view pair);

}  // namespace tolvo::template_formatter
