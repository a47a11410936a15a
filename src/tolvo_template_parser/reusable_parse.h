// A parse kept so that the parse of its text, once edited, can take over the
// element bodies the edits left alone instead of building them again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/grammar/template_grammar.h"

namespace tolvo::template_parser {

/// One replacement that made the new text from the previous one: the bytes
/// [`start`, `end`) of the previous text became `size` new bytes. The
/// changes of one edit are given sorted by `start`, none overlapping.
struct TextChange {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t size = 0;
};

/// The body of an element of a kept parse that a later parse may take over:
/// nothing in it depends on what lies outside it once its own element's
/// name is the same. That holds when the element is not a control-flow tag
/// (the placement checks of the nodes inside then stop at it) and no node
/// inside it introduces a variable or reads one in a template-valued
/// attribute (the shadowing check then keeps nothing of it).
struct ReusableBody {
  uint64_t start = 0;          // first byte of the body, after the start tag
  uint64_t end = 0;            // first byte of the end tag
  uint32_t first_record = 0;   // its matches: records [first_record, end_record) of the parse
  uint32_t end_record = 0;
  uint32_t inner_begin = 0;    // the entries of the bodies inside it: [inner_begin, its own entry)
  NodeWithBody* element = nullptr;  // its element in the kept tree
};

/// A parse with what a later parse of its edited text needs: the tree, the
/// source it was cut from, the grammar's matches and the bodies that may be
/// taken over, in the order their elements closed. A later parse takes
/// bodies out of `tree` and rewrites their positions in place, in storage
/// that the rest of `tree` shares: once it ran, `tree` must only be dropped.
struct ReusableParse {
  Template tree;
  std::shared_ptr<const std::string> source;
  std::unique_ptr<const TemplateMatchTree> matches;
  std::vector<ReusableBody> bodies;
  /// Bytes of the text taken over from the previous parse.
  uint64_t reused_bytes = 0;
};

/// What a build takes over from a previous parse and where it leaves its own
/// state for the next.
struct BuildReuse {
  ReusableParse* previous = nullptr;      // null: nothing to take over
  const std::vector<TextChange>* changes = nullptr;  // the changes from `previous`'s text
  ReusableParse* out = nullptr;           // receives this parse's matches, bodies and counts
  /// Set when two bodies taken over turned out to share storage; the build
  /// must then be made again without taking anything over.
  bool conflict = false;
};

}  // namespace tolvo::template_parser
