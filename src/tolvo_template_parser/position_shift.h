// Moving a subtree of one parse to its place in an edited text: every
// position inside it shifted by the same number of bytes and lines, and the
// columns of its first line by the same number of characters.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// The list storage rewritten by the moves of one build, each block with the
/// move that rewrote it: a block is rewritten once, and a block that two
/// moves reach (which a tree's lists never share across disjoint bodies)
/// shows as a conflict.
class BlockOwners {
 public:
  /// Whether `block` is new (it is then noted for `move`); sets the conflict
  /// when another move noted it.
  bool first_visit(const SharedBlock* block, uint32_t move);
  bool conflict() const { return conflict_; }
  /// The number of blocks noted.
  size_t noted() const { return used_; }
  /// Room for `blocks` notes without growing (a move of a similar tree
  /// notes about as many as the one before).
  void reserve(size_t blocks);

 private:
  void grow();

  std::vector<std::pair<const SharedBlock*, uint32_t>> slots_;  // open addressing; null: free
  size_t used_ = 0;
  bool conflict_ = false;
};

/// How a subtree moves: `bytes` added to every offset, `lines` to every line,
/// and `columns` to the column of every position on line `first_line` (the
/// line, in the old text, where the subtree starts).
struct PositionShift {
  int64_t bytes = 0;
  int64_t lines = 0;
  uint64_t first_line = 0;
  int64_t columns = 0;
};

/// `token` moved by `shift`.
void shift_token(Token& token, const PositionShift& shift);

/// Rewrites every position of `body` and of everything inside it in place by
/// `shift`, noting in `owners` under `move` each list block held more than
/// once (a block with one holder is reached once, through it). The lists are
/// changed in storage that other lists of the same tree may share (see
/// `SharedList::rewrite_shared_items`).
void shift_positions(Template& body, const PositionShift& shift, BlockOwners& owners, uint32_t move);

/// The same for a start tag alone and the variables its directives introduce.
void shift_positions(HtmlStartTag& tag, const SharedList<Token>& introduced, const PositionShift& shift,
                     BlockOwners& owners, uint32_t move);

/// The same for an end tag.
void shift_positions(HtmlEndTag& tag, const PositionShift& shift, BlockOwners& owners, uint32_t move);

/// The same for a whole element: its tags, its own lists and its body.
void shift_positions(NodeWithBody& node, const PositionShift& shift, BlockOwners& owners, uint32_t move);

}  // namespace tolvo::template_parser
