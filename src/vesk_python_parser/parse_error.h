// The errors of a Python parse: every kind with its payload and exact text.
//
// The printed form of an error is part of the system's interface: callers
// show it to users, and the safe-eval service reads the range back out of it
// with the pattern `byte range (\d+)\.\.(\d+)`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/lex_error.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// One kind of parse error with its payload. The order of the tags is fixed.
/// Plain value type; only `OtherError`, `DuplicateKeywordArgument` and
/// `Lexical` of `Message` own memory.
class PyParseErrorType {
 public:
  enum class Tag : uint8_t {
    OtherError = 0,                         // text (owned)
    StaticError = 1,                        // text (fixed)
    EmptySubscript = 2,
    EmptyGlobalNames = 3,
    EmptyNonlocalNames = 4,
    EmptyDeleteTargets = 5,
    EmptyImportNames = 6,
    EmptyTypeParams = 7,
    UnparenthesizedNamedExpression = 8,
    UnparenthesizedTupleExpression = 9,
    UnparenthesizedGeneratorExpression = 10,
    LambdaNotAllowed = 11,
    YieldNotAllowed = 12,
    StarredNotAllowed = 13,
    StarPatternNotAllowed = 14,
    UnderscoreTarget = 15,
    ParameterAfterVarKeyword = 16,
    NonDefaultAfterDefault = 17,
    VarParameterWithDefault = 18,
    DuplicateKeywordArgument = 19,          // keyword name (owned)
    InvalidAssignmentTarget = 20,
    InvalidNamedAssignmentTarget = 21,
    InvalidAnnotatedAssignmentTarget = 22,
    InvalidAugmentedAssignmentTarget = 23,
    InvalidDeleteTarget = 24,
    PositionalAfterKeywordArgument = 25,
    PositionalAfterKeywordUnpacking = 26,
    UnpackingAfterKeywordUnpacking = 27,
    UnpackingInComprehension = 28,
    SimpleStatementsOnSameLine = 29,
    CompoundStatementOnSameLine = 30,
    ExpectedKeywordParameter = 31,
    ExpectedRealNumber = 32,
    ExpectedImaginaryNumber = 33,
    ExpectedExpression = 34,
    ExpectedToken = 35,                     // expected kind, found kind
    UnexpectedIndentation = 36,
    UnexpectedTokenAfterAsync = 37,         // found kind
    IpythonEscapeCommandNotAllowed = 38,
    UnexpectedExpressionToken = 39,
    FStringError = 40,                      // InterpolatedStringErrorKind
    TStringError = 41,                      // InterpolatedStringErrorKind
    Lexical = 42,                           // LexErrorKind
    TooDeeplyNested = 43,
  };

  /// A kind without payload. `tag` must be one of those (not 0, 1, 19, 35,
  /// 37, 40, 41 or 42, which have their own constructors below); stops
  /// otherwise.
  explicit PyParseErrorType(Tag tag);

  static PyParseErrorType other(std::string text);
  static PyParseErrorType static_error(std::string_view fixed_text);
  static PyParseErrorType duplicate_keyword_argument(std::string name);
  static PyParseErrorType expected_token(PyTokenKind expected, PyTokenKind found);
  static PyParseErrorType unexpected_token_after_async(PyTokenKind found);
  static PyParseErrorType fstring_error(InterpolatedStringErrorKind kind);
  static PyParseErrorType tstring_error(InterpolatedStringErrorKind kind);
  static PyParseErrorType lexical(LexErrorKind kind);

  Tag tag() const { return tag_; }
  /// The text the error owns (for memory accounting), or null when its text
  /// is fixed or built from its kind.
  const std::string* owned_text() const { return std::get_if<std::string>(&payload_); }
  /// The text of `OtherError` and `StaticError`, the name of
  /// `DuplicateKeywordArgument`; empty otherwise.
  std::string_view text() const;
  /// The expected kind of `ExpectedToken`.
  PyTokenKind expected() const { return expected_; }
  /// The found kind of `ExpectedToken` and `UnexpectedTokenAfterAsync`.
  PyTokenKind found() const { return found_; }
  /// The inner kind of `FStringError` and `TStringError`.
  InterpolatedStringErrorKind interpolated() const { return interpolated_; }
  /// The lexer's kind of `Lexical`; stops for any other tag.
  const LexErrorKind& lexical_kind() const;

  friend bool operator==(const PyParseErrorType&, const PyParseErrorType&) = default;

 private:
  struct Unchecked {};
  PyParseErrorType(Tag tag, Unchecked);

  Tag tag_;
  PyTokenKind expected_ = PyTokenKind::Unknown;
  PyTokenKind found_ = PyTokenKind::Unknown;
  InterpolatedStringErrorKind interpolated_ = InterpolatedStringErrorKind::ExpectingCloseBrace;
  // Owned text, fixed text, or the lexer's error.
  std::variant<std::monostate, std::string, std::string_view, LexErrorKind> payload_;
};

/// Appends the user-facing text of `type`, e.g. "Expected `)`, found newline".
void write_text(const PyParseErrorType& type, std::string& out);
/// The user-facing text of `type`.
std::string to_string(const PyParseErrorType& type);

/// One parse error: its kind and the source range it concerns.
struct PyParseError {
  PyParseErrorType error;
  TextRange range;

  friend bool operator==(const PyParseError&, const PyParseError&) = default;
};

/// Appends "{kind text} at byte range {start}..{end}".
void write_text(const PyParseError& error, std::string& out);
/// "{kind text} at byte range {start}..{end}".
std::string to_string(const PyParseError& error);

}  // namespace vesk
