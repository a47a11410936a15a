// The errors of formatting rules and of the printer, with their display texts
// (which reach users inside template-formatting failures) and debug texts
// (which appear only in the messages of internal stops).
#pragma once

#include <string>
#include <variant>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/group_id.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// What stood where a start tag was expected.
struct FoundInstead {
  enum class Kind : uint8_t { Content, Start, End, EndOfDocument };
  Kind kind = Kind::Content;
  TagKind tag = TagKind::Indent;  // for `Start` and `End`

  static FoundInstead content() { return {Kind::Content, TagKind::Indent}; }
  static FoundInstead start(TagKind tag) { return {Kind::Start, tag}; }
  static FoundInstead end(TagKind tag) { return {Kind::End, tag}; }
  static FoundInstead end_of_document() { return {Kind::EndOfDocument, TagKind::Indent}; }
  /// What `element` is, as a found-instead value.
  static FoundInstead of(const FormatElement& element);
  friend bool operator==(FoundInstead, FoundInstead) = default;
};

/// A malformed document, as the printer finds it.
struct InvalidDocument {
  /// An end tag closes a region of another kind, or a region the printer
  /// expected to close was left open.
  struct StartEndTagMismatch {
    TagKind start_kind;
    TagKind end_kind;
    friend bool operator==(StartEndTagMismatch, StartEndTagMismatch) = default;
  };
  /// An end tag (or an expected region end) finds no open region.
  struct StartTagMissing {
    TagKind kind;
    friend bool operator==(StartTagMissing, StartTagMissing) = default;
  };
  /// An entry or best-fitting variant does not begin with its start tag.
  struct ExpectedStart {
    TagKind expected_start;
    FoundInstead actual;
    friend bool operator==(ExpectedStart, ExpectedStart) = default;
  };
  /// A condition or indent-if-breaks region names a group whose print mode is
  /// not yet known.
  struct UnknownGroupId {
    GroupId group_id;
    friend bool operator==(UnknownGroupId, UnknownGroupId) = default;
  };

  std::variant<StartEndTagMismatch, StartTagMissing, ExpectedStart, UnknownGroupId> value;
  friend bool operator==(const InvalidDocument&, const InvalidDocument&) = default;
};

/// The printer's error: its one variant holds an `InvalidDocument`.
struct PrintError {
  InvalidDocument invalid_document;
  friend bool operator==(const PrintError&, const PrintError&) = default;
};

/// The error of a formatting rule or buffer operation.
struct FormatError {
  /// The syntax tree cannot be formatted.
  struct SyntaxError {
    std::string message;
    friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
  };
  /// A requested formatting range is larger than the syntax tree.
  struct RangeError {
    TextRange input;
    TextRange tree;
    friend bool operator==(RangeError, RangeError) = default;
  };
  /// No acceptable layout could be chosen.
  struct PoorLayout {
    friend bool operator==(PoorLayout, PoorLayout) = default;
  };

  std::variant<SyntaxError, RangeError, InvalidDocument, PoorLayout> value;

  static FormatError syntax_error(std::string message) { return {SyntaxError{std::move(message)}}; }
  friend bool operator==(const FormatError&, const FormatError&) = default;
};

// Display texts.
std::string display_text(const InvalidDocument& error);
/// "Invalid document: " and the document error.
std::string display_text(const PrintError& error);
std::string display_text(const FormatError& error);

// Debug texts: one line, or with `multiline` every field on a line of its
// own, indented and followed by a comma.
std::string debug_text(FoundInstead found, bool multiline = false);
std::string debug_text(const InvalidDocument& error, bool multiline = false);
std::string debug_text(const PrintError& error, bool multiline = false);
std::string debug_text(const FormatError& error, bool multiline = false);

}  // namespace vesk
