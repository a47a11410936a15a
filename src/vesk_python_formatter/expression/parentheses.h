// The two decisions behind added parentheses: what an expression needs in the
// slot of its parent, and whether an expression that does not fit can split
// at its own brackets instead of being wrapped in parentheses.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// What an expression needs in its parent's slot.
enum class ParenthesesNeed : uint8_t {
  IfMultiline = 0,  // parentheses only when written over several lines
  Required = 1,     // always parentheses here
  BestFit = 2,      // cannot break by itself; parentheses are a last resort
  NotNeeded = 3,    // never added parentheses here
};

/// Whether an expression brings brackets of its own.
enum class OwnBrackets : uint8_t {
  EmptyBrackets = 0,   // `[]`, `{}`, `()`, a call without arguments
  FilledBrackets = 1,  // brackets with content (a comment counts)
  NoBrackets = 2,
};

/// The need of `expr` standing in `parent` (a node, or no node).
ParenthesesNeed parentheses_need(const PyExpr& expr, NodeRef parent, const PythonFormatContext& context);

/// Whether the leading comments of the operand of `unary` force parentheses:
/// some start before the outermost source parentheses around the operand (or
/// the operand has none).
bool unary_parentheses_need(const ExprUnaryOp& unary, const PythonFormatContext& context);

/// Whether the operand of `unary` is a power (`-a**b`), which the unary rule
/// always writes in parentheses. The decisions treat it as parenthesized in
/// the source, so that the first run decides as the run over its own output.
bool is_power_operand(const ExprUnaryOp& unary);

/// Whether `expr`, needing optional parentheses, may go without them and
/// break inside a bracket pair at its start or end instead: its loosest split
/// point occurs at most once.
bool can_drop_optional_parentheses(const PyExpr& expr, const PythonFormatContext& context);

OwnBrackets own_brackets_kind(const PyExpr& expr, const CommentsMap& comments);

/// Whether `e` is a string, bytes, f-string or t-string literal of two or
/// more parts (an implicit concatenation).
bool is_implicit_concatenated(const PyExpr& e);

/// Whether the comments map has an entry for `node`.
bool comments_map_has_node(const PythonFormatContext& context, NodeRef node);

/// Whether `range` is exactly the annotation of an annotated assignment
/// `parent`, or the return annotation of a function definition `parent`.
bool is_annotation_slot(TextRange range, NodeRef parent);

}  // namespace vesk
