// Name tables of the enumerations, indexed by their stored values.
#include "vesk_python_ast/debug_names.h"

#include <array>

#include "vesk_support/stop.h"

namespace vesk {
namespace {

// Works for enumerations whose stored values run from 0 without gaps in the order of the table.
// With the 13 binary operators, value 4 gives `Div` and value 13 stops.
template <size_t N, class E>
std::string_view name_in(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<size_t>(value);
  // Must come before the lookup, since `operator[]` of `std::array` does not check its index. A
  // negative value becomes a huge `size_t` and is caught here too.
  if (i >= N) stop("assertion failed: valid enumeration value");
  return names[i];
}

constexpr std::array<std::string_view, 4> kExprContext = {"Load", "Store", "Del", "Invalid"};
constexpr std::array<std::string_view, 2> kBoolOperator = {"And", "Or"};
// `FloorDiv` comes last, after the bit operators, and not beside `Div`; the position has to match
// the enumerator's value.
constexpr std::array<std::string_view, 13> kBinaryOperator = {"Add",    "Sub",    "Mult",  "MatMult", "Div",
                                                              "Mod",    "Pow",    "LShift", "RShift", "BitOr",
                                                              "BitXor", "BitAnd", "FloorDiv"};
constexpr std::array<std::string_view, 4> kUnaryOperator = {"Invert", "Not", "UAdd", "USub"};
constexpr std::array<std::string_view, 10> kCompareOperator = {"Eq", "NotEq", "Lt", "LtE",   "Gt",
                                                               "GtE", "Is",   "IsNot", "In", "NotIn"};
constexpr std::array<std::string_view, 9> kIpyEscapeKind = {"Shell", "ShCap", "Help",   "Help2", "Magic",
                                                            "Magic2", "Quote", "Quote2", "Paren"};
constexpr std::array<std::string_view, 2> kQuoteStyle = {"Single", "Double"};
// Sized by the number of kinds, so one name too many does not compile. One too few does compile
// and leaves an empty view at the end, which passes the range check and prints nothing.
constexpr std::array<std::string_view, kExprKindCount> kExprKind = {
    "BoolOp",          "Named",         "BinOp",          "UnaryOp",     "Lambda",          "If",
    "Dict",            "Set",           "ListComp",       "SetComp",     "DictComp",        "Generator",
    "Await",           "Yield",         "YieldFrom",      "Compare",     "Call",            "FString",
    "TString",         "StringLiteral", "BytesLiteral",   "NumberLiteral", "BooleanLiteral", "NoneLiteral",
    "EllipsisLiteral", "Attribute",     "Subscript",      "Starred",     "Name",            "List",
    "Tuple",           "Slice",         "IpyEscapeCommand"};

}  // namespace

// One overload for each enumeration lets the vocabularies call `debug_name(value)` from a single
// template and get the right table by type. The views point at string literals and stay valid for
// the whole run.
std::string_view debug_name(ExprContext value) { return name_in(kExprContext, value); }
std::string_view debug_name(BoolOperator value) { return name_in(kBoolOperator, value); }
std::string_view debug_name(BinaryOperator value) { return name_in(kBinaryOperator, value); }
std::string_view debug_name(UnaryOperator value) { return name_in(kUnaryOperator, value); }
std::string_view debug_name(CompareOperator value) { return name_in(kCompareOperator, value); }
std::string_view debug_name(IpyEscapeKind value) { return name_in(kIpyEscapeKind, value); }
std::string_view debug_name(QuoteStyle value) { return name_in(kQuoteStyle, value); }
std::string_view debug_name(ExprKind value) { return name_in(kExprKind, value); }

// Matches the enumerators by name, so unlike the tables above it does not depend on their stored
// values being dense or starting at 0.
std::string_view debug_name(ConversionFlag value) {
  switch (value) {
    case ConversionFlag::None:
      return "None";
    case ConversionFlag::Str:
      return "Str";
    case ConversionFlag::Ascii:
      return "Ascii";
    case ConversionFlag::Repr:
      return "Repr";
  }
  // Reached only when the stored value is none of the enumerators. There is no `default` label, so
  // a compiler can still warn about an enumerator left out of the switch.
  stop("assertion failed: valid enumeration value");
}

}  // namespace vesk
