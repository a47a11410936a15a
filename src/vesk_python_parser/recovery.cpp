// Recovery contexts: claimed tokens per list kind and the expected-item
// messages.
#include "vesk_python_parser/recovery.h"

#include <array>
#include <bit>

#include "vesk_python_parser/token_set.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Tag = RecoveryContextKind::Tag;
using namespace token_sets;

// Shared by the three sequence-pattern contexts, which add their own terminators in `kClaimed`.
// Soft keywords belong here because Python lets them serve as ordinary names, and so as capture
// patterns.
constexpr TokenSet kPatternStart = TokenSet{K::Name, K::Int,   K::Float, K::Complex, K::String, K::Lpar,
                                            K::Lsqb, K::Plus,  K::Minus, K::Star,    K::Lbrace, K::False,
                                            K::None, K::True} |
                                   kSoftKeywords;

// Common to `def` and `lambda`, whose entries in `kClaimed` add `)` or `:` as the closing token.
// Several members, such as `def`, `class` and `->`, cannot start a parameter. They are claimed so
// that a list nested in the parameters, for example inside a default value, ends at them instead
// of skipping them.
constexpr TokenSet kFunctionParameters = TokenSet{K::Name, K::Star,  K::Slash, K::DoubleStar, K::At,
                                                  K::Rarrow, K::Async, K::Class, K::Def, K::For,
                                                  K::If,   K::Try,   K::While, K::With} |
                                         kSoftKeywords;

// The tokens each flag claims besides `EndOfFile`, indexed by bit.
constexpr std::array<TokenSet, 32> kClaimed = {
    /* MODULE_STATEMENTS */ kStatementStart,
    /* BLOCK_STATEMENTS */ kStatementStart.with(K::Dedent),
    /* ELIF */ TokenSet{K::Elif, K::Else},
    /* EXCEPT */ TokenSet{K::Else, K::Except, K::Finally},
    /* ASSIGNMENT_TARGETS */ TokenSet{K::Newline, K::Semi, K::Equal},
    /* TYPE_PARAMS */
    TokenSet{K::Name, K::Newline, K::Lpar, K::Rsqb, K::Colon, K::Star, K::Equal, K::DoubleStar} |
        TokenSet::range(K::And, K::Type),
    /* IMPORT_FROM_AS_NAMES_PARENTHESIZED */ TokenSet{K::Name, K::Newline, K::Rpar, K::Semi, K::Star} | kSoftKeywords,
    /* IMPORT_FROM_AS_NAMES_UNPARENTHESIZED */ TokenSet{K::Name, K::Newline, K::Rpar, K::Semi, K::Star} | kSoftKeywords,
    /* IMPORT_NAMES */ TokenSet{K::Name, K::Newline, K::Semi} | kSoftKeywords,
    /* SLICES */ kExpressionStart | TokenSet{K::Rsqb, K::Colon},
    /* LIST_ELEMENTS */ kExpressionStart.with(K::Rsqb),
    /* SET_ELEMENTS */ kExpressionStart.with(K::Rbrace),
    /* DICT_ELEMENTS */ kExpressionStart.with(K::Rbrace),
    /* TUPLE_ELEMENTS_PARENTHESIZED */ kExpressionStart.with(K::Rpar),
    /* TUPLE_ELEMENTS_UNPARENTHESIZED */
    kExpressionStart | TokenSet{K::Newline, K::Dedent, K::Exclamation, K::Rpar, K::Rsqb, K::Colon, K::Semi, K::Equal,
                                K::Rbrace, K::As, K::Async, K::Else, K::For, K::From, K::If, K::In},
    /* SEQUENCE_MATCH_PATTERN */ kPatternStart | TokenSet{K::Colon, K::If},
    /* SEQUENCE_MATCH_PATTERN_LIST */ kPatternStart.with(K::Rsqb),
    /* SEQUENCE_MATCH_PATTERN_TUPLE */ kPatternStart.with(K::Rpar),
    /* MATCH_PATTERN_MAPPING */
    TokenSet{K::Name, K::Int, K::Float, K::Complex, K::String, K::Minus, K::Star, K::Rbrace, K::DoubleStar, K::False,
             K::None, K::True} |
        kSoftKeywords,
    /* MATCH_PATTERN_CLASS_ARGUMENTS */
    TokenSet{K::Name, K::Int, K::Float, K::Complex, K::String, K::Lpar, K::Rpar, K::Lsqb, K::Minus, K::Star, K::Lbrace,
             K::False, K::None, K::True} |
        kSoftKeywords,
    /* ARGUMENTS */ kExpressionStart.with(K::Rpar),
    /* DELETE */ kExpressionStart | TokenSet{K::Newline, K::Semi},
    /* IDENTIFIERS */ TokenSet{K::Name, K::Newline, K::Semi} | kSoftKeywords,
    /* FUNCTION_PARAMETERS */ kFunctionParameters.with(K::Rpar),
    /* LAMBDA_PARAMETERS */ kFunctionParameters.with(K::Colon),
    /* WITH_ITEMS_PARENTHESIZED */ kExpressionStart | TokenSet{K::Rpar, K::Colon},
    /* WITH_ITEMS_PARENTHESIZED_EXPRESSION */ kExpressionStart.with(K::Colon),
    /* WITH_ITEMS_UNPARENTHESIZED */ kExpressionStart | TokenSet{K::Newline, K::Colon},
    /* F_STRING_ELEMENTS */ TokenSet{K::FStringMiddle, K::FStringEnd, K::Newline, K::Lbrace},
    /* T_STRING_ELEMENTS */ TokenSet{K::TStringMiddle, K::TStringEnd, K::Newline, K::Lbrace},
    /* F_STRING_ELEMENTS_IN_FORMAT_SPEC */ TokenSet{K::FStringMiddle, K::Newline, K::Lbrace, K::Rbrace},
    /* T_STRING_ELEMENTS_IN_FORMAT_SPEC */ TokenSet{K::TStringMiddle, K::Newline, K::Lbrace, K::Rbrace},
};

// The kind of each flag, indexed by bit.
constexpr std::array<RecoveryContextKind, 32> kKinds = {{
    {Tag::ModuleStatements},
    {Tag::BlockStatements},
    {Tag::Elif},
    {Tag::Except},
    {Tag::AssignmentTargets},
    {Tag::TypeParamList},
    {Tag::ImportFromAsNames, 0},
    {Tag::ImportFromAsNames, 1},
    {Tag::ImportNames},
    {Tag::Slices},
    {Tag::ListElements},
    {Tag::SetElements},
    {Tag::DictElements},
    {Tag::TupleElements, 0},
    {Tag::TupleElements, 1},
    {Tag::SequenceMatchPattern, 2},
    {Tag::SequenceMatchPattern, 1},
    {Tag::SequenceMatchPattern, 0},
    {Tag::MatchPatternMapping},
    {Tag::MatchPatternClassArguments},
    {Tag::ArgumentList},
    {Tag::DeleteTargets},
    {Tag::Identifiers},
    {Tag::ParameterList, 1},
    {Tag::ParameterList, 0},
    {Tag::WithItems, 0},
    {Tag::WithItems, 1},
    {Tag::WithItems, 2},
    {Tag::InterpolatedStringElements, 0},
    {Tag::InterpolatedStringElements, 1},
    {Tag::InterpolatedStringElementsInFormatSpec, 0},
    {Tag::InterpolatedStringElementsInFormatSpec, 1},
}};

PyParseErrorType other(const char* text) { return PyParseErrorType::other(text); }

// The flag bit of each (tag, sub) pair, derived from `kKinds`; `kNoBit` for
// pairs that name no kind.
constexpr uint8_t kNoBit = 0xFF;
// Holds only while `WithItems` has the highest tag value, which now gives 22 + 1 = 23 rows. A tag
// numbered above it needs this line changed. Otherwise its entry in `kKinds` would index past the
// table, which the compiler rejects in a constant expression.
constexpr size_t kTagCount = static_cast<size_t>(Tag::WithItems) + 1;
// Sequence patterns and `with` items use the subs 0, 1 and 2, the widest range in `kKinds`.
constexpr size_t kSubCount = 3;
// Inverts `kKinds` at compile time, so that the mapping is written down once. For example, bit 15
// holds sequence pattern sub 2 and bit 17 holds sub 0, so the row of that tag reads 17, 16, 15.
constexpr std::array<std::array<uint8_t, kSubCount>, kTagCount> kBitOf = [] {
  std::array<std::array<uint8_t, kSubCount>, kTagCount> table{};
  // Zero cannot mark an unused pair, because bit 0 is the real flag `MODULE_STATEMENTS`.
  for (auto& row : table) row.fill(kNoBit);
  // If two entries of `kKinds` named the same pair, the later bit would silently replace the
  // earlier one, so each pair must appear there once.
  for (size_t bit = 0; bit < kKinds.size(); ++bit)
    table[static_cast<size_t>(kKinds[bit].tag)][kKinds[bit].sub] = static_cast<uint8_t>(bit);
  return table;
}();

}  // namespace

// Looks the bit up in `kBitOf` and shifts it into place: `{WithItems, 2}` sits at index 27 of
// `kKinds` and gives `1u << 27`, which is `WITH_ITEMS_UNPARENTHESIZED`. This works only while
// `kKinds`, `kClaimed` and the `RecoveryFlag` values keep the same order. The compiler does not
// check that, so a new flag has to go into all three at the same position.
RecoveryFlag RecoveryContextKind::flag() const {
  const size_t tag_index = static_cast<size_t>(tag);
  // The two range tests must come first, since they guard the table read. A pair can be in range
  // and still name no kind: `{ListElements, 1}` finds `kNoBit` and stops the program instead of
  // shifting by 255.
  if (tag_index >= kTagCount || sub >= kSubCount || kBitOf[tag_index][sub] == kNoBit)
    stop("assertion failed: valid RecoveryContextKind");
  return static_cast<RecoveryFlag>(1u << kBitOf[tag_index][sub]);
}

// `from m import (a, b,)` may end with a comma while `from m import a,` may not, and `with` items
// follow the same split between sub 0 and the rest. A tag without a case here gets `true`, so a
// new kind of list that forbids the comma must be added explicitly.
bool RecoveryContextKind::allows_trailing_comma() const {
  switch (tag) {
    case Tag::ImportNames:
    case Tag::Identifiers:
      return false;
    case Tag::ImportFromAsNames:
      return sub == 0;
    case Tag::WithItems:
      return sub == 0;
    default:
      return true;
  }
}

// Walks the open lists and asks `kClaimed` about each one. The answer is the same whichever list
// claims the token, so the caller learns that it should end its list but not which outer list will
// continue.
bool is_enclosing_list_element_or_terminator(PyTokenKind current, RecoveryContext context) {
  // Comes before the end-of-file test on purpose: with no list open, even `EndOfFile` is claimed
  // by nobody.
  if (context.empty()) return false;
  // `kClaimed` leaves `EndOfFile` out of its sets, so it is handled here for all lists at once.
  if (current == K::EndOfFile) return true;
  // Each round tests the lowest set bit and then clears it with `bits & (bits - 1)`. For 0b100010
  // it checks index 1, block statements, then index 5, type parameters, and stops when the value
  // reaches zero. The cost depends on the number of open lists, not on the 32 possible ones.
  for (uint32_t bits = context.bits(); bits != 0; bits &= bits - 1)
    if (kClaimed[std::countr_zero(bits)].contains(current)) return true;
  return false;
}

// Picks the message from the tag. `current` matters only for statement lists and assignment
// targets, and `sub` only where `first_variant` is read. Sequence patterns and parameter lists use
// one text for all their variants.
PyParseErrorType recovery_error(RecoveryContextKind kind, PyTokenKind current) {
  const bool first_variant = kind.sub == 0;
  switch (kind.tag) {
    case Tag::InterpolatedStringElements:
      return other(first_variant ? "Expected an element of or the end of the f-string"
                                 : "Expected an element of or the end of the t-string");
    case Tag::InterpolatedStringElementsInFormatSpec:
      return other(first_variant ? "Expected an f-string element or a '}'" : "Expected an t-string element or a '}'");
    case Tag::ModuleStatements:
    case Tag::BlockStatements:
      // An unexpected indent has an error tag of its own, so it can be told apart without
      // comparing message text.
      if (current == K::Indent) return PyParseErrorType(PyParseErrorType::Tag::UnexpectedIndentation);
      return other("Expected a statement");
    case Tag::Elif:
      return other("Expected an `elif` or `else` clause, or the end of the `if` statement.");
    case Tag::Except:
      return other("Expected an `except` or `finally` clause or the end of the `try` statement.");
    case Tag::AssignmentTargets:
      // Soft keywords get the same message as hard ones here.
      if (is_keyword(current) || is_soft_keyword(current))
        return other("The keyword is not allowed as a variable declaration name");
      return other("Expected an assignment target");
    case Tag::TypeParamList:
      return other("Expected a type parameter or the end of the type parameter list");
    case Tag::ImportFromAsNames:
      return other(first_variant ? "Expected an import name or a ')'" : "Expected an import name");
    case Tag::ImportNames:
      return other("Expected an import name");
    case Tag::Slices:
      return other("Expected an expression or the end of the slice list");
    case Tag::ListElements:
      return other("Expected an expression or a ']'");
    case Tag::SetElements:
    case Tag::DictElements:
      return other("Expected an expression or a '}'");
    case Tag::TupleElements:
      return other(first_variant ? "Expected an expression or a ')'" : "Expected an expression");
    case Tag::SequenceMatchPattern:
      return other("Expected a pattern or the end of the sequence pattern");
    case Tag::MatchPatternMapping:
      return other("Expected a mapping pattern or the end of the mapping pattern");
    case Tag::MatchPatternClassArguments:
      return other("Expected a pattern or a ')'");
    case Tag::ArgumentList:
      return other("Expected an expression or a ')'");
    case Tag::DeleteTargets:
      return other("Expected a delete target");
    case Tag::Identifiers:
      return other("Expected an identifier");
    case Tag::ParameterList:
      return other("Expected a parameter or the end of the parameter list");
    case Tag::WithItems:
      // Subs 1 and 2 share the second text, because neither of them ends its items at a `)`.
      return other(first_variant ? "Expected an expression or a ')'"
                                 : "Expected an expression or the end of the with item list");
  }
  // The switch has no `default`, so compilers that check enum switches can warn when a new tag
  // lacks a case. Only a value outside the enumerators gets this far.
  stop("assertion failed: valid RecoveryContextKind");
}

}  // namespace vesk
