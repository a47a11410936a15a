// Recovery contexts: the set of lists open during a parse, which tokens each
// of them claims, and what a list reports for a token it cannot use.
//
// Every list of the grammar (statements, elements, arguments, parameters,
// names, patterns, f-string elements) is parsed by the drivers of
// parser_list.cpp. A list that meets a token it cannot use first asks
// whether an enclosing list claims it (then it ends and lets that list
// continue); otherwise it reports the token with `recovery_error` and skips
// it.
#pragma once

#include <cstdint>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/parse_error.h"

namespace vesk {

/// One flag per list kind and variant; a set of them is a `RecoveryContext`.
enum class RecoveryFlag : uint32_t {
  MODULE_STATEMENTS = 1u << 0,
  BLOCK_STATEMENTS = 1u << 1,
  ELIF = 1u << 2,
  EXCEPT = 1u << 3,
  ASSIGNMENT_TARGETS = 1u << 4,
  TYPE_PARAMS = 1u << 5,
  IMPORT_FROM_AS_NAMES_PARENTHESIZED = 1u << 6,
  IMPORT_FROM_AS_NAMES_UNPARENTHESIZED = 1u << 7,
  IMPORT_NAMES = 1u << 8,
  SLICES = 1u << 9,
  LIST_ELEMENTS = 1u << 10,
  SET_ELEMENTS = 1u << 11,
  DICT_ELEMENTS = 1u << 12,
  TUPLE_ELEMENTS_PARENTHESIZED = 1u << 13,
  TUPLE_ELEMENTS_UNPARENTHESIZED = 1u << 14,
  SEQUENCE_MATCH_PATTERN = 1u << 15,
  SEQUENCE_MATCH_PATTERN_LIST = 1u << 16,
  SEQUENCE_MATCH_PATTERN_TUPLE = 1u << 17,
  MATCH_PATTERN_MAPPING = 1u << 18,
  MATCH_PATTERN_CLASS_ARGUMENTS = 1u << 19,
  ARGUMENTS = 1u << 20,
  DELETE = 1u << 21,
  IDENTIFIERS = 1u << 22,
  FUNCTION_PARAMETERS = 1u << 23,
  LAMBDA_PARAMETERS = 1u << 24,
  WITH_ITEMS_PARENTHESIZED = 1u << 25,
  WITH_ITEMS_PARENTHESIZED_EXPRESSION = 1u << 26,
  WITH_ITEMS_UNPARENTHESIZED = 1u << 27,
  F_STRING_ELEMENTS = 1u << 28,
  T_STRING_ELEMENTS = 1u << 29,
  F_STRING_ELEMENTS_IN_FORMAT_SPEC = 1u << 30,
  T_STRING_ELEMENTS_IN_FORMAT_SPEC = 1u << 31,
};

/// The kind of one list: a tag and, for tags 0, 1, 8, 14, 15, 21 and 22, a
/// sub-value naming the variant.
struct RecoveryContextKind {
  enum class Tag : uint8_t {
    InterpolatedStringElements = 0,              // sub: 0 f-string, 1 t-string
    InterpolatedStringElementsInFormatSpec = 1,  // sub: 0 f-string, 1 t-string
    ModuleStatements = 2,
    BlockStatements = 3,
    Elif = 4,
    Except = 5,
    AssignmentTargets = 6,
    TypeParamList = 7,
    ImportFromAsNames = 8,  // sub: 0 parenthesized, 1 not
    ImportNames = 9,
    Slices = 10,
    ListElements = 11,
    SetElements = 12,
    DictElements = 13,
    TupleElements = 14,  // sub: 0 parenthesized, 1 not
    SequenceMatchPattern = 15,  // sub: 0 in `(` `)`, 1 in `[` `]`, 2 without brackets
    MatchPatternMapping = 16,
    MatchPatternClassArguments = 17,
    ArgumentList = 18,
    DeleteTargets = 19,
    Identifiers = 20,
    ParameterList = 21,  // sub: 0 lambda, 1 function
    WithItems = 22,      // sub: 0 parenthesized, 1 parenthesized expression, 2 unparenthesized
  };

  Tag tag;
  uint8_t sub = 0;

  /// The flag of this kind.
  RecoveryFlag flag() const;
  /// Whether a list of this kind accepts a comma after its last item.
  bool allows_trailing_comma() const;

  friend constexpr bool operator==(RecoveryContextKind, RecoveryContextKind) = default;
};

/// The set of lists open at a point of the parse, one bit per
/// `RecoveryFlag`; empty outside all lists.
class RecoveryContext {
 public:
  constexpr RecoveryContext() = default;
  constexpr explicit RecoveryContext(uint32_t bits) : bits_(bits) {}

  uint32_t bits() const { return bits_; }
  bool empty() const { return bits_ == 0; }
  RecoveryContext with(RecoveryFlag flag) const { return RecoveryContext(bits_ | static_cast<uint32_t>(flag)); }

  friend constexpr bool operator==(RecoveryContext, RecoveryContext) = default;

 private:
  uint32_t bits_ = 0;
};

/// Whether a token of kind `current` is claimed by a list of `context` (as
/// the start of an item or a terminator): false for an empty context, true
/// at `EndOfFile` otherwise.
bool is_enclosing_list_element_or_terminator(PyTokenKind current, RecoveryContext context);

/// The error a list of `kind` records for a token of kind `current` it
/// cannot use.
PyParseErrorType recovery_error(RecoveryContextKind kind, PyTokenKind current);

}  // namespace vesk
