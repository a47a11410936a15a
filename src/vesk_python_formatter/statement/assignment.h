// Assignment-like statements: `=`, augmented and annotated assignments, type
// aliases, `return` and `del`, and the layout of the value after the operator.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// The operator of a target-and-value layout: 0 to 12 are the augmented
/// `BinaryOperator` values (written with a trailing "="), 13 is "=".
enum class AssignmentOperator : uint8_t { Assign = 13 };

AssignmentOperator augmented_operator(BinaryOperator op);

/// The part left of the operator in a target-and-value layout: an expression
/// (the last target, the augmented target or the annotation) or the
/// type-parameter list of a type alias. Exactly one is set.
struct LeftPart {
  const PyExpr* expression = nullptr;
  const TypeParams* type_params = nullptr;
};

/// How the last expression of an assignment-like statement is laid out.
struct AssignmentValueLayout {
  enum class Form : uint8_t {
    ValueOnly = 0,       // the statement wrote everything up to the operator and its space
    TargetAndValue = 1,  // the layout writes the left part, the operator and the value
  };
  Form form = Form::ValueOnly;
  LeftPart left_part;  // target-and-value only
  AssignmentOperator op = AssignmentOperator::Assign;
  const PyExpr* value = nullptr;
  NodeRef statement;
};

/// Writes the value of `layout` (and, in the target-and-value form, the left
/// part and the operator). Where several shapes are plausible it writes one
/// best-fitting element; the left part and the value are each formatted once
/// and shared by the variants.
FormatResult format_assignment_value(PyFormatter& f, const AssignmentValueLayout& layout);

/// Writes the part left of the operator, letting it break in its brackets.
FormatResult assignment_layout_part(PyFormatter& f, const LeftPart& left);

/// Whether `expr` can break inside brackets of its own (following attribute
/// objects down to a subscript or a call with arguments).
bool splits_inside_brackets(const PyExpr& expr, const PythonFormatContext& context);

/// Whether an annotation may break, which makes it the left part of an
/// annotated assignment with a value.
bool annotation_can_split(const PyExpr& expr, const PythonFormatContext& context);

/// Writes a lambda with its own comments; `body_fits_expanded` lets the
/// body expand while the enclosing group stays flat.
FormatResult format_lambda_value(PyFormatter& f, const ExprLambda& lambda, bool body_fits_expanded);

FormatResult format_assign(PyFormatter& f, const StmtAssign& statement);
FormatResult format_aug_assign(PyFormatter& f, const StmtAugAssign& statement);
FormatResult format_ann_assign(PyFormatter& f, const StmtAnnAssign& statement);
FormatResult format_type_alias(PyFormatter& f, const StmtTypeAlias& statement);
FormatResult format_delete(PyFormatter& f, const StmtDelete& statement);
FormatResult format_return(PyFormatter& f, const StmtReturn& statement);

/// Writes ";" after the last top-level statement of a notebook cell when the
/// source has one right after it and `name_target` holds.
void keep_notebook_semicolon(PyFormatter& f, NodeRef statement, bool name_target);

}  // namespace vesk
