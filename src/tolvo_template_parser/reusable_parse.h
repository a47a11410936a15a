// A parse kept so that the parse of its text, once edited, can take over the
// elements and element bodies the edits left alone instead of building them
// again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/validation.h"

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
/// what is built of it depends on nothing outside it but its own element's
/// name and the nodes that enclose it in the shadowing check, which a later
/// parse gives the body's kept nodes anew. That holds for every body but
/// that of a control-flow tag holding a `<c-fill>` (whose placement checks
/// look past it).
///
/// The whole element (start tag, body and end tag) may be taken over too
/// when `whole` is set: what is built of its tags depends only on their
/// bytes, but for the checks that look at its siblings and the elements
/// around it, which a later parse makes again.
struct ReusableBody {
  uint64_t start = 0;          // first byte of the body, after the start tag
  uint64_t end = 0;            // first byte of the end tag
  uint32_t first_record = 0;   // its matches: records [first_record, end_record) of the parse
  uint32_t end_record = 0;
  uint32_t inner_begin = 0;    // the entries of the bodies inside it: [inner_begin, its own entry)
  uint32_t first_kept = 0;     // its nodes kept by the shadowing check: [first_kept, end_kept)
  uint32_t end_kept = 0;
  int32_t enclosing = -1;      // the kept node enclosing the body in the shadowing check
  bool holds_fill = false;     // whether a `<c-fill>` lies inside it
  /// Whether the whole element may be taken over: its start tag declares
  /// no slot in a template-valued attribute (slots a parent gathers from
  /// the tag's attributes are not kept on the node).
  bool whole = false;
  uint64_t element_start = 0;          // first byte of the start tag
  uint64_t element_end = 0;            // the byte after the end tag
  uint32_t element_first_record = 0;   // the element's matches: [element_first_record, element_end_record)
  uint32_t element_end_record = 0;
  /// The element's nodes kept by the shadowing check: [element_first_kept,
  /// end_kept), its own node first when kept.
  uint32_t element_first_kept = 0;
  int32_t outer_enclosing = -1;  // the kept node enclosing the element
  NodeWithBody* element = nullptr;  // its element in the kept tree
};

/// The start tag of an element of a kept parse that a later parse may take
/// over for the same bytes matched the same way, whatever became of the
/// element's body: what is built of a start tag depends on nothing else but
/// the variables of its template-valued attributes, which move with it.
/// Elements whose start tag declares a slot in a template-valued attribute
/// have none (the slots are not kept on the node).
struct ReusableTag {
  uint64_t start = 0;             // first byte of the start tag
  uint32_t first_record = 0;      // its matches: records [first_record, end_record) of the parse
  uint32_t end_record = 0;
  NodeWithBody* element = nullptr;  // its element in the kept tree
  /// The element's end tag, which a later parse may take over the same way.
  uint64_t end_tag_start = 0;
  uint32_t end_tag_first_record = 0;
  uint32_t end_tag_end_record = 0;
};

/// A body a parse took over from the previous parse, alone or with its
/// element's tags: its bytes [`start`, `end`) of this text are the previous
/// text's from `previous_start` on, and every node of it is the previous
/// parse's node with each position moved by `start` − `previous_start`.
struct MovedBody {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t previous_start = 0;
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
  /// How far the grammar read for each top-level match.
  std::vector<ElementReach> element_reach;
  std::vector<ReusableBody> bodies;
  /// The start tags of the elements the parse built with their body, in
  /// the order the elements closed.
  std::vector<ReusableTag> tags;
  /// The parse's shadowing check and the variables of its template-valued
  /// attributes, for the kept nodes of the bodies taken over.
  std::shared_ptr<const ShadowingCheck> shadowing;
  std::shared_ptr<const NestedTemplateVariables> nested;
  /// Bytes of the text taken over from the previous parse.
  uint64_t reused_bytes = 0;
  /// Bytes of the text whose grammar matches were copied from the previous
  /// parse rather than matched again.
  uint64_t copied_bytes = 0;
  /// Bytes of the start and end tags taken over from the previous parse
  /// without their element (counted apart from `reused_bytes`).
  uint64_t reused_tag_bytes = 0;
  /// The bodies taken over from the previous parse, in text order, none
  /// inside another (the bodies inside one come with it).
  std::vector<MovedBody> moved_bodies;
  /// The shared list blocks the parse's moves rewrote: the room the next
  /// parse's moves start with.
  size_t moved_blocks = 0;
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
