// The comments of tags and attribute values, gathered from the tree.
#include "tolvo_template_formatter/tag_comments.h"

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_source_file/byte_search.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

// Gathers the comments held by start tags, end tags and attributes throughout a parsed template,
// keyed by document offsets. `tag_comments` walks element bodies and re-parsed attribute values
// through one explicit stack, where each level carries the base that `add` puts on its local
// offsets. `may_lack_tag_comments` only compares counts, so it can rule that walk out without
// touching a tree.
constexpr vesk::ByteClass kOpenBrace = vesk::ByteClass::of("{");
constexpr vesk::ByteClass kHash = vesk::ByteClass::of("#");

void add(std::vector<std::pair<CommentKey, std::string_view>>& out, const tp::Comment& comment, uint64_t base) {
  const std::string_view content = comment.token.content;
  out.push_back({{comment.token.start_index + base, comment.token.end_index + base, comment_kind(content)}, content});
}

}  // namespace

bool may_lack_tag_comments(std::string_view text, const CommentMap& map) {
  const size_t opened = vesk::count_pairs<kOpenBrace, kHash>(text);
  if (opened == 0) return false;
  size_t listed = 0;
  for (size_t row = 0; row < map.size(); ++row) listed += map.key(row).kind == CommentKind::TemplateComment ? 1 : 0;
  // Three "{#" against two listed comments give true, three against three give false. A "{#" that
  // opens no comment counts too, so true is only a hint.
  return opened > listed;
}

TagComments tag_comments(const tp::Template& tree) {
  TagComments found;
  std::vector<std::pair<CommentKey, std::string_view>>& out = found.comments;
  // A deque keeps earlier elements in place as it grows, so the iterators on the stack stay valid
  // when another value is added.
  std::deque<tp::Template>& values = found.values;
  // A walk with an explicit stack over the bodies and over the parses of
  // template attribute values, kept alive while they are walked.
  struct Level {
    tp::SharedList<tp::TemplateElement>::const_iterator next;
    tp::SharedList<tp::TemplateElement>::const_iterator end;
    uint64_t base;
    uint64_t depth;
  };
  std::vector<Level> stack;
  stack.push_back({tree.elements.begin(), tree.elements.end(), 0, 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.end) {
      stack.pop_back();
      continue;
    }
    const tp::Node* node = level.next->node();
    // Advance before anything is pushed: a push may move the levels, and this one must resume at
    // the next sibling.
    ++level.next;
    const uint64_t base = level.base;
    const uint64_t depth = level.depth;  // `level` is not read after the stack grows
    if (node == nullptr) continue;
    const tp::HtmlStartTag& tag = node->start_tag();
    for (const tp::Comment& comment : tag.comments) add(out, comment, base);
    const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
    if (with_body != nullptr) {
      for (const tp::Comment& comment : with_body->end_tag.comments) add(out, comment, base);
      // A node at depth 999 still opens level 1000; at depth 1000 its tags are read but its body
      // is not entered.
      if (depth < kMaxTemplateNesting)
        stack.push_back({with_body->body.elements.begin(), with_body->body.elements.end(), base, depth + 1});
    }
    for (const tp::HtmlAttr& attr : tag.attrs) {
      for (const tp::Comment& comment : attr.comments)
        if (comment.token.content.starts_with("{#")) add(out, comment, base);
      if (attr.kind != tp::HtmlAttrKind::Template || !attr.inner_value || depth >= kMaxTemplateNesting) continue;
      const std::string_view value = attr.inner_value->content;
      if (vesk::count_pairs<kOpenBrace, kHash>(value) == 0) continue;
      const AttributeFragment fragment = unwrap_fragment(value);
      auto parsed = tp::parse_template_source(fragment.content, tp::ExpressionLanguageCode::Python);
      if (!parsed) continue;
      values.push_back(std::move(*parsed));
      // Iterate the stored tree, not the moved-from `parsed`. With base 100, value start 20 and
      // fragment offset 3, local offset 5 becomes 128.
      stack.push_back({values.back().elements.begin(), values.back().elements.end(),
                       base + attr.inner_value->start_index + fragment.offset, depth + 1});
    }
  }
  return found;
}

}  // namespace tolvo::template_formatter
