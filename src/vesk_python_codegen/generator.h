// The Python source generator: turns an expression tree back into source.
//
// The generator prints from the tree alone, never from source text. It puts
// parentheses only where precedence needs them (precedence.h), writes each
// literal with its own quoting, escapes and number spelling (literal.h), and
// never fails on a well-formed tree. Printing walks the tree with an explicit
// stack, so a tree of any depth prints without deep recursion (binary-operator
// chains, attribute chains and calls are as deep as their input is long; the
// parser's nesting budget does not bound them).
//
//   Generator generator;
//   generator.unparse_expression(expr);
//   std::string text = std::move(generator).take_output();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_ast/expr.h"

namespace vesk {

/// The line ending a generator writes for statements.
enum class LineEnding : uint8_t { Lf, CrLf, Cr };

/// Appends Python source text to one output buffer.
///
/// Every operation appends; the caller takes the text at the end. The
/// indentation unit, the line ending and the count of pending line breaks are
/// the settings and state of statement output; expressions never write line
/// breaks, so they never show in expression output.
class Generator {
 public:
  explicit Generator(std::string_view indent_unit = "    ", LineEnding line_ending = LineEnding::Lf);
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  /// Appends `expr` as it stands in a place of context level `level`
  /// (0 to 63; 0 for a whole expression): the expression is wrapped in
  /// parentheses when its precedence is weaker than the level allows.
  void unparse_expression(const PyExpr& expr, uint8_t level = 0);

  /// Appends `text` or `c` as they are.
  void write(std::string_view text) { out_ += text; }
  void write(char c) { out_ += c; }

  std::string_view indent_unit() const { return indent_unit_; }
  LineEnding line_ending() const { return line_ending_; }

  /// The text written so far.
  std::string_view output() const { return out_; }
  /// Passes ownership of the text to the caller.
  std::string take_output() && { return std::move(out_); }

  /// One unit of pending work of the expression walk (generator.cpp).
  struct Task;

 private:
  std::string out_;
  std::string indent_unit_;
  LineEnding line_ending_;
  // Line breaks owed before the next statement text.
  uint32_t pending_line_breaks_ = 0;
  // The walk's work stack, the pieces of the node being expanded, and the
  // output offsets where the open replacement fields' expressions begin; kept
  // between calls so that their room is reused.
  std::vector<Task> stack_;
  std::vector<Task> pieces_;
  std::vector<size_t> field_starts_;
};

/// The source text of `expr` printed at level 0 by a default generator.
std::string expression_to_source(const PyExpr& expr);

}  // namespace vesk
