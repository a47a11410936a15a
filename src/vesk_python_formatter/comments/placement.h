// Comment collection and placement: every comment of a parsed source goes to
// one node of the tree as a leading, dangling or trailing comment.
//
// A collector walks the tree once in source order (with an explicit stack,
// never recursing per tree level), skipping subtrees that hold no comment.
// Each comment it passes becomes a candidate with its surroundings (the
// enclosing node, the nodes just before and after it, the enclosing node's
// parent); the placement chain decides where it goes: the parenthesis rule,
// the body-boundary rules for end-of-line and own-line comments, the rule of
// the enclosing node's kind, then the default.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_formatter/format_error.h"
#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/map.h"

namespace vesk {

/// One comment and its surroundings, as the collector meets it.
struct CandidateComment {
  NodeRef enclosing;  // the innermost node under way
  NodeRef preceding;  // the last child of `enclosing` ending before the comment, or none
  NodeRef following;  // the next child of `enclosing` starting after it, or none
  NodeRef parent;     // the node enclosing `enclosing`, or none
  SourceCodeSlice slice;
  LinePosition line_position = LinePosition::OwnLine;

  TextSize start() const { return slice.start; }
  TextSize end() const { return slice.end; }
  bool own_line() const { return line_position == LinePosition::OwnLine; }
  bool end_of_line() const { return line_position == LinePosition::EndOfLine; }
};

/// Where a comment goes: leading, trailing or dangling of a node, or not yet
/// decided by a rule.
struct PlacementDecision {
  enum class Kind : uint8_t { Leading, Trailing, Dangling, Undecided };
  Kind kind = Kind::Undecided;
  NodeRef node;

  static PlacementDecision leading(NodeRef n) { return {Kind::Leading, n}; }
  static PlacementDecision trailing(NodeRef n) { return {Kind::Trailing, n}; }
  static PlacementDecision dangling(NodeRef n) { return {Kind::Dangling, n}; }
  static PlacementDecision undecided() { return {}; }
  bool decided() const { return kind != Kind::Undecided; }
};

/// What the placement rules read besides the candidate.
struct PlacementSource {
  std::string_view source;
  const CommentAndParenRanges* ranges;
};

/// The line position of the comment starting at `start`: `OwnLine` when only
/// spaces, tabs and form feeds stand between it and the line start (or the
/// source start).
LinePosition comment_line_position(std::string_view source, TextSize start);

/// The placement of one candidate (never `Undecided`).
PlacementDecision decide_placement(const CandidateComment& comment, const PlacementSource& source);

/// The comments map of `root` (a module or an expression) parsed from
/// `source`, with the comment and parenthesized ranges of that parse. With no
/// comments the map is empty and no node is visited.
SharedComments build_comments_map(NodeRef root, std::string_view source, const CommentAndParenRanges& ranges);

/// Test observer: the number of nodes the last `build_comments_map` on this
/// thread opened, so that tests see how much of the tree the walk skips.
size_t comments_walk_visited_nodes();

/// One comment of the map with its run and owner, for tools and tests.
struct PlacedComment {
  const SourceComment* comment;
  PlacementDecision::Kind run;  // Leading, Dangling or Trailing
  NodeRef node;
};

/// Every comment of `map` in source order with its run and owning node,
/// found by walking the tree under `root` (and the names of import aliases)
/// with an explicit stack.
std::vector<PlacedComment> placed_comments(NodeRef root, const CommentsMap& map);

/// How a sequence pattern is written.
enum class SequencePatternKind : uint8_t {
  Bracketed = 0,      // in square brackets
  Parenthesized = 1,  // a tuple in its own parentheses
  Bare = 2,           // a tuple without parentheses of its own
};
SequencePatternKind sequence_pattern_kind(const PatternMatchSequence& pattern, std::string_view source);

/// A bare `/` or `*` in a parameter list and what surrounds it.
struct SeparatorSpan {
  TextSize before_end;  // end of what precedes the separator
  TextRange token;      // the separator
  TextSize after_start;  // start of what follows it
};
/// The `/` and `*` separators of `parameters`, when present. Stops with "The
/// function definition can't end here" when a token is missing.
std::pair<std::optional<SeparatorSpan>, std::optional<SeparatorSpan>> parameter_separator_scan(
    std::string_view source, const Parameters& parameters);

/// The colons of a slice: the first, and the second when there is one.
struct SliceColons {
  TextRange first;
  std::optional<TextRange> second;
};
/// The colons of the slice at `range` with its optional bounds, or the
/// syntax errors "Didn't find any token for slice first colon", "Slice first
/// colon token was not a colon", "Expected a colon for the second colon token".
std::expected<SliceColons, FormatError> slice_colon_positions(std::string_view source, TextRange range,
                                                              std::optional<TextRange> lower,
                                                              std::optional<TextRange> upper);

}  // namespace vesk
