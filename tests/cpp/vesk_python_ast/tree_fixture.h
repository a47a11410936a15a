// Building syntax trees by hand over a source text, and dumping them through
// node references in source order.
#pragma once

#include "test_support/small_stack.h"
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "vesk_python_ast/ast.h"

namespace vesk::test_support {

/// Finds the ranges of nodes in a source text, so that hand-built trees carry
/// the ranges a parser would give them.
class SourceRanges {
 public:
  explicit SourceRanges(std::string_view source) : source_(source) {}

  std::string_view source() const { return source_; }

  /// The `nth` occurrence (from 0) of `text`; a word (a text starting and
  /// ending with identifier characters) only matches whole.
  TextRange at(std::string_view text, int nth = 0) const {
    size_t from = 0;
    for (;;) {
      size_t found = source_.find(text, from);
      if (found == std::string_view::npos) {
        ADD_FAILURE() << "no occurrence " << nth << " of '" << text << "'";
        return TextRange();
      }
      from = found + 1;
      if (!is_whole(found, text)) continue;
      if (nth-- == 0) return TextRange::at(static_cast<TextSize>(found), static_cast<TextSize>(text.size()));
    }
  }
  /// From the start of one occurrence to the end of another.
  TextRange span(std::string_view first, int first_nth, std::string_view last, int last_nth) const {
    return TextRange(at(first, first_nth).start(), at(last, last_nth).end());
  }
  TextRange whole() const { return TextRange(0, static_cast<TextSize>(source_.size())); }

  PyExpr name(std::string_view id, int nth = 0, ExprContext ctx = ExprContext::Load) const {
    return ExprName{.range = at(id, nth), .id = Name(id), .ctx = ctx};
  }
  Identifier ident(std::string_view id, int nth = 0) const { return Identifier{.id = Name(id), .range = at(id, nth)}; }
  PyExpr integer(std::string_view text, uint64_t value, int nth = 0) const {
    return ExprNumberLiteral{.range = at(text, nth), .value = Int::small(value)};
  }
  ParameterWithDefault parameter(std::string_view name, int nth = 0) const {
    TextRange range = at(name, nth);
    return ParameterWithDefault{.range = range, .parameter = Parameter{.range = range, .name = ident(name, nth)}};
  }
  PyStmt pass(int nth = 0) const { return StmtPass{.range = at("pass", nth)}; }

 private:
  static bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  bool is_whole(size_t at, std::string_view text) const {
    if (is_word_char(text.front()) && at > 0 && is_word_char(source_[at - 1])) return false;
    size_t end = at + text.size();
    if (is_word_char(text.back()) && end < source_.size() && is_word_char(source_[end])) return false;
    return true;
  }

  std::string_view source_;
};

using vesk_test::stop_message;

/// A list of `values`, in order.
template <class T, class... U>
ThinList<T> list(U&&... values) {
  return ThinList<T>::of(std::forward<U>(values)...);
}

/// Runs a body on a thread with a small stack: a walk that recursed on the
/// depth of a deep tree would overflow it.
using tolvo_test::run_with_stack;

inline constexpr size_t kOneMiB = size_t{1} << 20;

/// The name of a node kind.
std::string_view kind_name(NodeKind kind);

/// One line per node, in preorder through `append_child_nodes`: the kind and
/// the node's source text (its first line, then " ..." when it spans lines),
/// indented two spaces per level. Checks on the way that every child lies
/// inside its parent and starts at or after the end of its previous sibling.
std::string dump_in_source_order(NodeRef root, std::string_view source, std::vector<NodeKind>* seen = nullptr);

}  // namespace vesk::test_support
