// Context levels of the source generator and the precedence of operators.
//
// A level (0 to 63) is the weakest construct that may stand at a place
// without parentheses. A construct compares the level it is printed at with
// its own precedence to decide whether it wraps itself in parentheses, and
// prints its operands at the levels named here.
#pragma once

#include <cstdint>

#include "vesk_python_ast/expr.h"

namespace vesk::level {

inline constexpr uint8_t kTop = 0;
/// The target of `:=`; a named expression wraps itself at kNamed or above.
inline constexpr uint8_t kNamedTarget = 1;
inline constexpr uint8_t kNamed = 2;
/// `yield` and `yield from` wrap themselves at this level or above; the
/// value of `yield` is printed here.
inline constexpr uint8_t kYield = 8;
/// A subscript's index.
inline constexpr uint8_t kSubscript = 13;
/// A non-empty tuple wraps itself above this level. Also the level of a
/// comprehension target and of a replacement field's expression.
inline constexpr uint8_t kTuple = 19;
/// Elements of lists, sets, tuples and dicts, call arguments, lambda
/// defaults and annotations, the bounds of a slice, the value of `:=`.
inline constexpr uint8_t kElement = 21;
/// The body of a lambda, the else branch of a conditional, the element of a
/// comprehension.
inline constexpr uint8_t kLambdaBody = 27;
/// `lambda` and conditionals wrap themselves at this level or above; the
/// body and test of a conditional are printed here.
inline constexpr uint8_t kConditional = 28;
/// The iterable and the conditions of a comprehension clause.
inline constexpr uint8_t kComprehensionIter = 29;
inline constexpr uint8_t kOr = 31;
inline constexpr uint8_t kAnd = 33;
inline constexpr uint8_t kNot = 35;
inline constexpr uint8_t kCompare = 37;
inline constexpr uint8_t kBitOr = 39;
inline constexpr uint8_t kBitXor = 41;
inline constexpr uint8_t kBitAnd = 43;
inline constexpr uint8_t kShift = 45;
inline constexpr uint8_t kArith = 47;
inline constexpr uint8_t kTerm = 49;
/// Unary `~`, `+` and `-`.
inline constexpr uint8_t kUnary = 53;
inline constexpr uint8_t kPower = 55;
/// `await` wraps itself at this level or above.
inline constexpr uint8_t kAwait = 58;
/// Operands that must be atoms: called functions, attribute and subscript
/// values, starred and `**` values, the values of `await` and `yield from`.
inline constexpr uint8_t kAtom = 63;

/// The precedence of a binary operator.
constexpr uint8_t binary(BinaryOperator op) {
  switch (op) {
    case BinaryOperator::Add:
    case BinaryOperator::Sub:
      return kArith;
    case BinaryOperator::Mult:
    case BinaryOperator::MatMult:
    case BinaryOperator::Div:
    case BinaryOperator::Mod:
    case BinaryOperator::FloorDiv:
      return kTerm;
    case BinaryOperator::Pow:
      return kPower;
    case BinaryOperator::LShift:
    case BinaryOperator::RShift:
      return kShift;
    case BinaryOperator::BitOr:
      return kBitOr;
    case BinaryOperator::BitXor:
      return kBitXor;
    case BinaryOperator::BitAnd:
      return kBitAnd;
  }
  return kAtom;
}

}  // namespace vesk::level
