// The rewrite of one Python expression into calls of the sandbox functions.
//
// Every operation through which an expression reaches data or code of its
// host goes through a sandbox call (sandbox_call.h): reading a variable,
// calling, reading an attribute, subscripting and binding a name with `:=`;
// slices, f-strings and t-strings become calls too, because the rewrites
// around them change where their syntax is legal. Everything else keeps its
// shape. Names bound by enclosing lambdas and comprehensions stay plain names.
//
//   `obj.attr + x`  becomes
//   attribute(context, source, (0, 8), variable(context, source, (0, 3), 'obj'), 'attr')
//     + variable(context, source, (11, 12), 'x')
//
// The ranges written into the output are those of the caller's text: the
// parsed text holds the caller's text after a wrapper of `offset` bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_safe_eval/bound_names.h"
#include "vesk_python_ast/expr.h"

namespace tolvo::safe_eval {

/// A name the rewrite recorded: the name as the tree holds it and the range
/// of its node in the parsed text.
struct RecordedName {
  vesk::Name name;
  vesk::TextRange range;
};

/// The state of one rewrite: what it found and what it refused.
///
/// A refused construct records a message and stays as it is; the walk goes
/// on with the rest of the tree, and each new message replaces the one held
/// before, so the message that remains is the one recorded last in the
/// walk's order. A comprehension target other than a name or a tuple of
/// names is the exception: it ends the walk at once and its message stays.
/// Whenever a message is held the rewritten tree is not fit to be used.
///
/// The walk keeps its own stack, so the depth of the tree never reaches the
/// C stack.
class Transformer {
 public:
  /// What a walk does to the tree.
  enum class Mode : uint8_t {
    Rewrite,  // replace every node the sandbox guards by its sandbox call
    Check,    // leave the tree as it is: only the refusals and the names
  };

  /// `parsed_text` is the text the expression was parsed from (the rewrite
  /// reads the source of string literals in it); `offset` is the number of
  /// bytes the wrapper put before the caller's text, taken off every range
  /// written into the output (floored at 0). In `Mode::Check` the walk
  /// records the same names and the same refusal as a rewrite would, in the
  /// same order, and builds no sandbox call.
  Transformer(std::string_view parsed_text, vesk::TextSize offset, Mode mode = Mode::Rewrite);

  /// Rewrites `expr` in place (checks it, in `Mode::Check`). Call once per
  /// Transformer.
  void transform_expression(vesk::PyExpr& expr);

  /// The message of the refusal that stands, if any.
  const std::optional<std::string>& error() const { return error_; }
  /// One entry per variable read turned into a `variable` call, in the order
  /// the walk met them.
  std::vector<RecordedName>& variable_reads() { return variable_reads_; }
  /// One entry per name bound by `:=` (the target's range), in walk order.
  std::vector<RecordedName>& assignment_names() { return assignment_names_; }

 private:
  enum class Step : uint8_t {
    Visit,               // rewrite the children, then finish
    Finish,              // replace the node once its children are rewritten
    EnterLambda,         // bind a lambda's parameters
    EnterComprehension,  // bind a comprehension's targets
    LeaveScope,          // forget the innermost scope's names
  };
  struct Task {
    Step step;
    vesk::PyExpr* expr;
  };

  void push(Step step, vesk::PyExpr* expr) { stack_.push_back(Task{step, expr}); }
  void push_visit(vesk::PyExpr& expr) { push(Step::Visit, &expr); }
  // Pushes visits so that `exprs` are rewritten in order.
  void push_visits(vesk::ThinList<vesk::PyExpr>& exprs);

  void visit(vesk::PyExpr& expr);
  void finish(vesk::PyExpr& expr);
  void visit_lambda(vesk::PyExpr& expr);
  void enter_lambda(vesk::PyExpr& expr);
  void visit_comprehension(vesk::PyExpr& expr);
  void enter_comprehension(vesk::PyExpr& expr);
  void visit_name(vesk::PyExpr& expr);
  void finish_named(vesk::PyExpr& expr);
  void finish_call(vesk::PyExpr& expr);
  void finish_fstring(vesk::PyExpr& expr);
  void finish_tstring(vesk::PyExpr& expr);
  // Pushes visits of the fields of an f-string or t-string value, in order.
  template <class Value>
  void visit_interpolated(Value& value);

  // Refuses a string part whose escapes name a surrogate.
  void check_string_part(const vesk::StringLiteral& part);
  // The same for the literal texts of f-string and t-string elements.
  void check_elements(const vesk::ThinList<vesk::InterpolatedStringElement>& elements, bool raw);
  // Refuses a name that a lambda or comprehension would bind over a
  // sandbox name.
  void check_bindable(std::string_view name);
  void record_error(std::string message) { error_ = std::move(message); }
  // Records `message` and ends the walk.
  void stop_walk(std::string message);

  // The range of the caller's text that matches `range` of the parsed text.
  vesk::TextRange corrected(vesk::TextRange range) const;
  // The format-specifier argument of a replacement field (see transformer.cpp).
  vesk::PyExpr format_spec_argument(vesk::OptBox<vesk::InterpolatedStringFormatSpec>& spec, vesk::TextRange range);

  std::string_view parsed_text_;
  vesk::TextSize offset_;
  bool rewrites_;  // false in Mode::Check
  std::optional<std::string> error_;
  std::vector<RecordedName> variable_reads_;
  std::vector<RecordedName> assignment_names_;
  BoundNames bound_;
  // The walk's pending work, top last.
  std::vector<Task> stack_;
  // Scratch lists of nodes, reused across visits.
  std::vector<vesk::PyExpr*> gathered_;
  std::vector<const vesk::PyExpr*> targets_;
  std::vector<const vesk::ThinList<vesk::InterpolatedStringElement>*> element_lists_;
};

}  // namespace tolvo::safe_eval
