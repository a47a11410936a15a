// Member chains (a.b(x).c[0]) and call arguments: the chain's layout, the
// writers of its three kinds of member with the layout handed down from the
// outermost member to the innermost, and a call's argument list with the
// hugging of a sole argument.
#pragma once

#include <cstdint>
#include <span>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/expression/expr_sequence.h"
#include "vesk_python_formatter/expression/expr_tuple.h"

namespace vesk {

/// The layout of a member chain, handed from the outermost member inwards.
struct MemberChainLayout {
  enum class Tag : uint32_t {
    FluentChain = 0,            // fluent; count: calls and subscripts on names or attributes still to come
    FluentFirstCall = 1,        // fluent; the attribute whose call or subscript is the innermost one
    FluentBeforeFirstCall = 2,  // fluent; left of the first call or subscript
    Unresolved = 3,             // decided by the call, attribute and subscript rules
    PlainChain = 5,             // written the ordinary way
  };

  Tag tag = Tag::Unresolved;
  uint32_t count = 0;

  static constexpr MemberChainLayout unresolved() { return {Tag::Unresolved, 0}; }
  static constexpr MemberChainLayout plain() { return {Tag::PlainChain, 0}; }
  bool is_fluent() const { return static_cast<uint32_t>(tag) < 3; }
  friend constexpr bool operator==(MemberChainLayout, MemberChainLayout) = default;
};

/// The layout of the chain whose outermost member is `member` (a call,
/// attribute or subscript): fluent when at least two attributes follow
/// brackets. Walks the chain with a loop.
MemberChainLayout member_chain_layout(const PyExpr& member, const PythonFormatContext& context);

/// The tuple and generator rules with the node's comments around them.
FormatResult format_tuple_with_comments(PyFormatter& f, TupleParentheses parentheses, const ExprTuple& tuple);
FormatResult format_generator_argument(PyFormatter& f, GeneratorParentheses parentheses,
                                       const ExprGenerator& generator);

/// Writes a call's argument list with its parentheses and comments.
FormatResult format_arguments(PyFormatter& f, const Arguments& arguments);
/// Writes the arguments between the parentheses, comma-separated, in source
/// order.
FormatResult argument_list_content(PyFormatter& f, const Arguments& arguments);

/// Whether the sole argument of `arguments` keeps its brackets right against
/// the call's parentheses.
bool is_huggable_sole_argument(const Arguments& arguments, const PythonFormatContext& context);

}  // namespace vesk
