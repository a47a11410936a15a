// A test driver that walks a parsed template the way one formatting pass
// does: in every body the gap comments, the suppression walk, the comment
// association and the item layouts; in every element its start tag, the
// template text of its attribute values, its body and its end tag.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/expression_room.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/layout_classes.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// Readable failures of comparisons of protected ranges and spans.
inline void PrintTo(const ProtectedRange& range, std::ostream* out) {
  *out << "(" << range.start << ", " << range.end << ", skip " << static_cast<int>(range.skip) << ")";
}
inline void PrintTo(const ItemSpan& span, std::ostream* out) { *out << "(" << span.start << ", " << span.end << ")"; }

}  // namespace tolvo::template_formatter

namespace tolvo_test {

/// `depth` copies of `open` followed by `depth` copies of `close`: a template
/// nested `depth` levels deep.
inline std::string nested(std::string_view open, std::string_view close, size_t depth) {
  std::string out;
  out.reserve((open.size() + close.size()) * depth);
  for (size_t i = 0; i < depth; ++i) out += open;
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

/// The passes over `source` with every plan made from nothing but the text
/// and the lines the caller writes its expression elements on: no answers
/// of the provider and no element plans kept from pass to pass.
inline std::expected<tolvo::template_formatter::FormatPassesResult, tolvo::template_formatter::TemplateFormatFailure>
run_passes_planned_afresh(std::string_view source) {
  namespace tf = tolvo::template_formatter;
  tf::CallerLines lines;
  const tf::InventoryBuilder fresh = [&lines](std::string_view text, const tolvo::template_parser::Template& tree) {
    tf::ExpressionCache answers;
    return tf::build_source_inventory(text, tree, answers, nullptr, &lines);
  };
  return tf::run_format_passes(source, fresh);
}

/// One body the walk met, with what was computed for it.
struct WalkedBody {
  uint64_t start = 0;  // absolute
  uint64_t end = 0;
  std::vector<tolvo::template_formatter::ItemSpan> items;  // absolute spans
  std::vector<tolvo::template_formatter::ItemLayout> layouts;
  std::vector<uint8_t> item_enabled;
  std::vector<tolvo::template_formatter::ItemSpan> gap_comments;  // absolute spans
};

/// One attribute the walk met, with its enabled byte.
struct WalkedAttribute {
  tolvo::template_formatter::ItemSpan span;  // absolute
  bool enabled = true;
};

struct TemplateWalk {
  tolvo::template_parser::Template tree;
  tolvo::template_formatter::CommentMap comments;
  std::vector<tolvo::template_formatter::ProtectedRange> protected_ranges;  // in walk order
  std::vector<WalkedBody> bodies;
  std::vector<WalkedAttribute> attributes;
  std::optional<tolvo::template_formatter::TemplateFormatFailure> failure;  // the walk's first failure
};

/// Parses `source` (which must parse) and walks it from the enabled state.
TemplateWalk walk_template(std::string_view source);

/// The template comments of `comments` in [start, end] that lie inside none
/// of `items`, without repeated spans, in source order: a plain scan of the
/// whole list, the reference for `collect_gap_comments`.
std::vector<tolvo::template_formatter::ItemSpan> scanned_gap_comments(
    const tolvo::template_parser::SharedList<tolvo::template_parser::Comment>& comments,
    const std::vector<tolvo::template_formatter::ItemSpan>& items, uint64_t start, uint64_t end);

/// Whether the byte range [start, end) (or the position `start` when they are
/// equal) lies inside the union of `ranges`.
bool is_protected(const std::vector<tolvo::template_formatter::ProtectedRange>& ranges, uint64_t start,
                  uint64_t end);

}  // namespace tolvo_test
