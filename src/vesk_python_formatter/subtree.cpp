// Subtree questions with explicit-stack walks.
#include "vesk_python_formatter/subtree.h"

#include <vector>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_source_file/line_ranges.h"

namespace vesk {
namespace {

// A search that finds nothing yields the end offset, so an empty text has no line break.
bool has_line_break(std::string_view text) { return find_line_break(text, 0, text.size()) != text.size(); }

// The identifiers a node holds that can carry comments of their own.
void append_identifiers(NodeRef node, std::vector<NodeRef>& out) {
  // The branches exclude one another, as a node has one kind. Optional names are tested before
  // they are dereferenced: a call's `**kwargs` has no `arg`, and `import a` has no `asname`.
  if (const auto* a = node.get_if<ExprAttribute>()) {
    out.emplace_back(a->attr);
  } else if (const auto* k = node.get_if<Keyword>()) {
    if (k->arg) out.emplace_back(*k->arg);
  } else if (const auto* p = node.get_if<Parameter>()) {
    out.emplace_back(p->name);
  } else if (const auto* k = node.get_if<PatternKeyword>()) {
    out.emplace_back(k->attr);
  } else if (const auto* as = node.get_if<PatternMatchAs>()) {
    if (as->name) out.emplace_back(*as->name);
  } else if (const auto* star = node.get_if<PatternMatchStar>()) {
    if (star->name) out.emplace_back(*star->name);
  } else if (const auto* mapping = node.get_if<PatternMatchMapping>()) {
    if (mapping->rest) out.emplace_back(*mapping->rest);
  } else if (const auto* alias = node.get_if<Alias>()) {
    out.emplace_back(alias->name);
    if (alias->asname) out.emplace_back(*alias->asname);
  }
}

}  // namespace

// Depth-first search that stops at the first commented node. The order of visits does not affect
// the answer, and the heap stack keeps deeply nested source from exhausting the call stack.
bool node_contains_comments(const CommentsMap& map, NodeRef node) {
  // Without any comments the answer is known, so the tree walk is skipped.
  if (map.empty()) return false;
  std::vector<NodeRef> stack{node};
  while (!stack.empty()) {
    const NodeRef current = stack.back();
    stack.pop_back();
    if (map.has_comments(current)) return true;
    // This comes after the map lookup, so an identifier's own comments count; it then ends the
    // branch, as an identifier has nothing beneath it.
    if (current.kind() == NodeKind::Identifier) continue;
    append_identifiers(current, stack);
    append_child_nodes(current, stack);
  }
  return false;
}

bool interpolated_elements_multiline(std::span<const InterpolatedStringElement> elements,
                                     const PythonFormatContext& context, bool triple_quoted) {
  // Format specs nest: walk them with a stack of element lists.
  std::vector<std::span<const InterpolatedStringElement>> stack{elements};
  const CommentsMap& map = context.comments.map();
  while (!stack.empty()) {
    const std::span<const InterpolatedStringElement> list = stack.back();
    stack.pop_back();
    for (const InterpolatedStringElement& element : list) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        // In a part that is not triple-quoted, a line break in literal text, such as one after a
        // backslash, does not count.
        if (triple_quoted && contains_line_break(context.source, literal->range)) return true;
        continue;
      }
      const auto& interpolation = std::get<InterpolatedElement>(element);
      // This walk starts at the interpolation itself, so comments attached to it count as well as
      // those beneath it.
      if (node_contains_comments(map, NodeRef(interpolation))) return true;
      if (interpolation.debug_text &&
          (has_line_break(interpolation.debug_text->leading()) || has_line_break(interpolation.debug_text->trailing())))
        return true;
      // Nested specs are judged with the same `triple_quoted` value as the enclosing part, because
      // one flag serves every list on the stack.
      if (interpolation.format_spec) stack.push_back(interpolation.format_spec->elements);
    }
  }
  return false;
}

// Each part of an implicit concatenation is tested alone under its own flags. A line break between
// parts does not count: `("a"` followed by `"b")` on the next line gives false.
bool string_is_multiline(const PyExpr& expr, const PythonFormatContext& context) {
  auto any_part = [&](StringLikeParts parts) {
    for (const StringLikePart part : parts) {
      const bool triple = string_part_flags(part).contains(TokenFlags::TRIPLE_QUOTED_STRING);
      if (const auto* f = part.get_if<FString>()) {
        if (interpolated_elements_multiline(f->elements, context, triple)) return true;
      } else if (const auto* t = part.get_if<TString>()) {
        if (interpolated_elements_multiline(t->elements, context, triple)) return true;
      } else if (triple && contains_line_break(context.source, part.range())) {
        return true;
      }
    }
    return false;
  };
  if (const auto* s = expr.get_if<ExprStringLiteral>()) return any_part(string_like_parts(s->value));
  if (const auto* b = expr.get_if<ExprBytesLiteral>()) return any_part(string_like_parts(b->value));
  if (const auto* f = expr.get_if<ExprFString>()) return any_part(string_like_parts(f->value));
  if (const auto* t = expr.get_if<ExprTString>()) return any_part(string_like_parts(t->value));
  return false;
}

TextRange dict_item_range(const DictItem& item) {
  // A `**` entry has no key, and its asterisks stay outside the range: in `{**rest}` the item
  // covers offsets 3 to 7, not 1 to 7.
  const TextSize start = item.key ? item.key->range().start() : item.value.range().start();
  return TextRange(start, item.value.range().end());
}

}  // namespace vesk
