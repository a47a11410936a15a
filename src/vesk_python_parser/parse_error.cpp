// Parse error kinds and their texts.
#include "vesk_python_parser/parse_error.h"

#include "vesk_support/stop.h"

namespace vesk {
namespace {

using Tag = PyParseErrorType::Tag;

// Names the eight tags whose message needs extra data. This list, the cases of fixed_text and the
// switch in write_text have to agree. A new tag with payload that is left out here falls into the
// default, and the public constructor then accepts it without its data.
bool has_payload(Tag tag) {
  switch (tag) {
    case Tag::OtherError:
    case Tag::StaticError:
    case Tag::DuplicateKeywordArgument:
    case Tag::ExpectedToken:
    case Tag::UnexpectedTokenAfterAsync:
    case Tag::FStringError:
    case Tag::TStringError:
    case Tag::Lexical:
      return true;
    default:
      return false;
  }
}

// The text of a kind without payload.
std::string_view fixed_text(Tag tag) {
  // Covers the tags for which has_payload is false. The views point at string literals, so they
  // stay valid for the whole run and can be appended or kept without a copy.
  switch (tag) {
    case Tag::EmptySubscript: return "Expected index or slice expression";
    case Tag::EmptyGlobalNames: return "Global statement must have at least one name";
    case Tag::EmptyNonlocalNames: return "Nonlocal statement must have at least one name";
    case Tag::EmptyDeleteTargets: return "Delete statement must have at least one target";
    case Tag::EmptyImportNames: return "Expected one or more symbol names after import";
    case Tag::EmptyTypeParams: return "Type parameter list cannot be empty";
    case Tag::UnparenthesizedNamedExpression: return "Unparenthesized named expression cannot be used here";
    case Tag::UnparenthesizedTupleExpression: return "Unparenthesized tuple expression cannot be used here";
    case Tag::UnparenthesizedGeneratorExpression: return "Unparenthesized generator expression cannot be used here";
    case Tag::LambdaNotAllowed: return "Lambda expression cannot be used here";
    case Tag::YieldNotAllowed: return "Yield expression cannot be used here";
    case Tag::StarredNotAllowed: return "Starred expression cannot be used here";
    case Tag::StarPatternNotAllowed: return "Star pattern cannot be used here";
    case Tag::UnderscoreTarget: return "cannot use '_' as a target";
    case Tag::ParameterAfterVarKeyword: return "Parameter cannot follow var-keyword parameter";
    case Tag::NonDefaultAfterDefault: return "Parameter without a default cannot follow a parameter with a default";
    case Tag::VarParameterWithDefault: return "Parameter with `*` or `**` cannot have default value";
    case Tag::InvalidAssignmentTarget: return "Invalid assignment target";
    case Tag::InvalidNamedAssignmentTarget: return "Assignment expression target must be an identifier";
    case Tag::InvalidAnnotatedAssignmentTarget: return "Invalid annotated assignment target";
    case Tag::InvalidAugmentedAssignmentTarget: return "Invalid augmented assignment target";
    case Tag::InvalidDeleteTarget: return "Invalid delete target";
    case Tag::PositionalAfterKeywordArgument: return "Positional argument cannot follow keyword argument";
    case Tag::PositionalAfterKeywordUnpacking: return "Positional argument cannot follow keyword argument unpacking";
    case Tag::UnpackingAfterKeywordUnpacking:
      return "Iterable argument unpacking cannot follow keyword argument unpacking";
    case Tag::UnpackingInComprehension: return "Iterable unpacking cannot be used in a comprehension";
    case Tag::SimpleStatementsOnSameLine: return "Simple statements must be separated by newlines or semicolons";
    case Tag::CompoundStatementOnSameLine:
      return "Compound statements are not allowed on the same line as simple statements";
    case Tag::ExpectedKeywordParameter: return "Expected one or more keyword parameter after `*` separator";
    case Tag::ExpectedRealNumber: return "Expected a real number in complex literal pattern";
    case Tag::ExpectedImaginaryNumber: return "Expected an imaginary number in complex literal pattern";
    case Tag::ExpectedExpression: return "Expected an expression";
    case Tag::UnexpectedIndentation: return "Unexpected indentation";
    case Tag::IpythonEscapeCommandNotAllowed: return "IPython escape commands are only allowed in `Mode::Ipython`";
    case Tag::UnexpectedExpressionToken: return "Unexpected token at the end of an expression";
    case Tag::TooDeeplyNested: return "Source is too deeply nested";
    // Payload tags end up here, and so does a newly added plain tag that has no case yet. Both
    // reach the stop below instead of printing an empty message.
    default: break;
  }
  stop("assertion failed: parse error kind without payload");
}

}  // namespace

// Refuses payload tags so that no error can exist with its data unset. `Tag::LambdaNotAllowed`
// passes and leaves payload_ as monostate; `Tag::ExpectedToken` stops, since both its token kinds
// would still read Unknown.
PyParseErrorType::PyParseErrorType(Tag tag) : tag_(tag) {
  if (has_payload(tag)) stop("assertion failed: parse error kind without payload");
}

// Skips the has_payload test, so each factory that calls it has to fill in the payload before it
// returns the value.
PyParseErrorType::PyParseErrorType(Tag tag, Unchecked) : tag_(tag) {}

// The text becomes the std::string alternative of payload_, which is what makes owned_text()
// report it for memory accounting.
PyParseErrorType PyParseErrorType::other(std::string text) {
  PyParseErrorType type(Tag::OtherError, Unchecked{});
  type.payload_ = std::move(text);
  return type;
}

// Stores the view and not the characters, so they must outlive the error and all its copies, as a
// string literal does. Since the alternative is a string_view, owned_text() gives null for it.
PyParseErrorType PyParseErrorType::static_error(std::string_view fixed_text) {
  PyParseErrorType type(Tag::StaticError, Unchecked{});
  type.payload_ = fixed_text;
  return type;
}

// Keeps the bare name; write_text adds the words in front. The name `a` prints as "Duplicate
// keyword argument a".
PyParseErrorType PyParseErrorType::duplicate_keyword_argument(std::string name) {
  PyParseErrorType type(Tag::DuplicateKeywordArgument, Unchecked{});
  type.payload_ = std::move(name);
  return type;
}

// Both kinds go into plain fields and payload_ stays monostate, so text() is empty for this error.
// The two parameters share one type: swapped arguments still compile and print the message the
// wrong way round.
PyParseErrorType PyParseErrorType::expected_token(PyTokenKind expected, PyTokenKind found) {
  PyParseErrorType type(Tag::ExpectedToken, Unchecked{});
  type.expected_ = expected;
  type.found_ = found;
  return type;
}

// expected_ keeps its default, because write_text spells out the three tokens that may follow
// `async`.
PyParseErrorType PyParseErrorType::unexpected_token_after_async(PyTokenKind found) {
  PyParseErrorType type(Tag::UnexpectedTokenAfterAsync, Unchecked{});
  type.found_ = found;
  return type;
}

// The inner kind does not say which sort of string it came from. The tag alone does, and
// write_text uses it to choose between LexErrorKind::fstring and LexErrorKind::tstring.
PyParseErrorType PyParseErrorType::fstring_error(InterpolatedStringErrorKind kind) {
  PyParseErrorType type(Tag::FStringError, Unchecked{});
  type.interpolated_ = kind;
  return type;
}

PyParseErrorType PyParseErrorType::tstring_error(InterpolatedStringErrorKind kind) {
  PyParseErrorType type(Tag::TStringError, Unchecked{});
  type.interpolated_ = kind;
  return type;
}

// Lets merge_errors put a lexer error into the same list as the parser's own. The source range is
// not part of the kind; it travels in PyParseError.
PyParseErrorType PyParseErrorType::lexical(LexErrorKind kind) {
  PyParseErrorType type(Tag::Lexical, Unchecked{});
  type.payload_ = std::move(kind);
  return type;
}

// Goes by the alternative held in payload_, not by the tag. For owned text the view points into
// this object and must not be used after the object is changed or destroyed.
std::string_view PyParseErrorType::text() const {
  if (const auto* owned = std::get_if<std::string>(&payload_)) return *owned;
  if (const auto* fixed = std::get_if<std::string_view>(&payload_)) return *fixed;
  // Reached by Lexical and by errors with no payload_. Empty here does not mean that there is no
  // message; write_text builds that.
  return {};
}

const LexErrorKind& PyParseErrorType::lexical_kind() const {
  const auto* kind = std::get_if<LexErrorKind>(&payload_);
  // lexical() sets tag and payload together, so the pointer is null for other kinds. Check tag()
  // before calling, as write_text does.
  VESK_ASSERT(kind != nullptr);
  return *kind;
}

void write_text(const PyParseErrorType& type, std::string& out) {
  switch (type.tag()) {
    case Tag::OtherError:
    case Tag::StaticError:
      out += type.text();
      return;
    case Tag::DuplicateKeywordArgument:
      out += "Duplicate keyword argument ";
      out += type.text();
      return;
    case Tag::ExpectedToken:
      out += "Expected ";
      out += display_text(type.expected());
      out += ", found ";
      out += display_text(type.found());
      return;
    case Tag::UnexpectedTokenAfterAsync:
      out += "Expected `def`, `with` or `for` to follow `async`, found ";
      out += display_text(type.found());
      return;
    // The same words as the lexer's form of these errors.
    case Tag::FStringError:
      write_text(LexErrorKind::fstring(type.interpolated()), out);
      return;
    case Tag::TStringError:
      write_text(LexErrorKind::tstring(type.interpolated()), out);
      return;
    case Tag::Lexical:
      write_text(type.lexical_kind(), out);
      return;
    // Takes the tags without payload. A payload tag that lacks a case above would land here too
    // and stop inside fixed_text.
    default:
      out += fixed_text(type.tag());
      return;
  }
}

std::string to_string(const PyParseErrorType& type) {
  std::string out;
  write_text(type, out);
  return out;
}

// Callers search the output for the words "byte range" and two numbers joined by dots, so this
// wording must not change. LambdaNotAllowed at 2 to 8 prints "Lambda expression cannot be used
// here at byte range 2..8".
void write_text(const PyParseError& error, std::string& out) {
  write_text(error.error, out);
  out += " at byte range ";
  text_range_debug(error.range, out);
}

std::string to_string(const PyParseError& error) {
  std::string out;
  write_text(error, out);
  return out;
}

}  // namespace vesk
