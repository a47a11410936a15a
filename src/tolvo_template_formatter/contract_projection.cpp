// Building the contract projection of a template: bodies, gaps, tags and the
// comment inventory.
#include "tolvo_template_formatter/contract_projection.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/projection_span_check.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {
namespace {

using template_parser::Comment;
using template_parser::TemplateElement;

// One item of a body being projected, with its span and side classes.
struct Entry {
  BodyItemProjection item;
  uint64_t start = 0;
  uint64_t end = 0;
  SideClass leading = SideClass::None;
  SideClass trailing = SideClass::None;
};

template <class T>
std::unexpected<ProjectionError> failure(std::expected<T, ProjectionError>& result) {
  return std::unexpected(std::move(result.error()));
}

// The steps of one item or one body live in functions of their own, kept
// out of line, so that their temporaries stay out of the walk's frame.

// A text or expression item: its entry, or none for a whitespace text.
[[gnu::noinline]] std::expected<bool, ProjectionError> project_leaf(std::string_view source,
                                                                   const TemplateElement& element, Entry& entry,
                                                                   PythonProjectionMemo& memo) {
  if (const auto* text = std::get_if<template_parser::Text>(&element.value)) {
    auto spelled = check_span(source, text->token, "text");
    if (!spelled) return failure(spelled);
    if (is_structural_whitespace(*spelled)) return false;
    entry.item.kind = BodyItemProjection::Kind::Text;
    entry.item.text = *spelled;
    return true;
  }
  const auto& expr = std::get<template_parser::Expr>(element.value);
  if (auto ok = check_span(source, expr.token, "expression"); !ok) return failure(ok);
  if (auto ok = check_span(source, expr.value, "expression value"); !ok) return failure(ok);
  entry.item.kind = BodyItemProjection::Kind::Expr;
  auto printed = memo.one_line(expr.value.content, "template expression");
  if (!printed) return failure(printed);
  entry.item.text = *printed;
  return true;
}

// The tags of an element: its start tag and, when it has a body, its end tag.
[[gnu::noinline]] std::expected<void, ProjectionError> project_tags(std::string_view source,
                                                                   const template_parser::Node& node,
                                                                   NodeProjection& projection,
                                                                   PythonProjectionMemo* memo) {
  auto start_tag = project_start_tag(source, node.start_tag(), memo);
  if (!start_tag) return failure(start_tag);
  projection.start_tag = std::move(*start_tag);
  const auto* with_body = std::get_if<template_parser::NodeWithBody>(&node.value);
  if (with_body == nullptr) return {};
  const template_parser::HtmlEndTag& end_tag = with_body->end_tag;
  auto whole = check_span(source, end_tag.token, "end tag");
  if (!whole) return failure(whole);
  auto name = check_span(source, end_tag.name, "end tag name");
  if (!name) return failure(name);
  std::vector<const Comment*> end_comments;
  for (const Comment& comment : end_tag.comments) end_comments.push_back(&comment);
  std::stable_sort(end_comments.begin(), end_comments.end(), [](const Comment* a, const Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  EndTagProjection end{*name, *whole, {}};
  for (const Comment* comment : end_comments) {
    auto spelled = check_span(source, comment->token, "end tag comment");
    if (!spelled) return failure(spelled);
    end.comments.push_back(*spelled);
  }
  projection.end_tag = std::move(end);
  return {};
}

// The rest of a body once its elements are projected: its template comments,
// the order check and the gaps.
[[gnu::noinline]] std::expected<BodyProjection, ProjectionError> finish_body(
    std::string_view source, uint64_t start, uint64_t end, LayoutClass parent_class,
    const std::vector<ItemSpan>& spans, GapCommentIndex& comments, std::vector<Entry>& entries,
    std::vector<ItemSpan>* structural_gaps, std::vector<SideClass>& after) {
  const size_t element_entries = entries.size();
  for (const Comment* comment : collect_gap_comments(spans, comments, start, end)) {
    auto spelled = check_span(source, comment->token, "template comment");
    if (!spelled) return failure(spelled);
    Entry entry{{BodyItemProjection::Kind::TemplateComment, *spelled, nullptr},
                comment->token.start_index, comment->token.end_index, SideClass::None, SideClass::None};
    entries.push_back(std::move(entry));
  }
  if (entries.size() > element_entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return std::pair(a.start, a.end) < std::pair(b.start, b.end);
    });
  }

  uint64_t cursor = start;
  for (const Entry& entry : entries) {
    if (entry.start < cursor || entry.end > end) {
      ProjectionError error;
      error.kind = ProjectionError::Kind::BodyItemsOutOfOrder;
      error.start = entry.start;
      return std::unexpected(std::move(error));
    }
    cursor = entry.end;
  }

  // A body with inline content keeps all its whitespace.
  bool inline_bearing = false;
  for (const Entry& entry : entries) {
    if (entry.leading != SideClass::None &&
        (entry.leading == SideClass::Inline || entry.trailing == SideClass::Inline)) {
      inline_bearing = true;
    }
  }
  // For each gap, the leading class of the nearest entry after it that is
  // not transparent on that side.
  after.assign(entries.size() + 1, SideClass::None);
  for (size_t i = entries.size(); i-- > 0;) {
    after[i] = entries[i].leading != SideClass::None ? entries[i].leading : after[i + 1];
  }

  BodyProjection body;
  body.gaps.reserve(entries.size() + 1);
  SideClass before = SideClass::None;
  uint64_t gap_start = start;
  for (size_t i = 0; i <= entries.size(); ++i) {
    const uint64_t gap_end = i < entries.size() ? entries[i].start : end;
    if (!is_char_boundary(source, gap_start) || !is_char_boundary(source, gap_end)) {
      return std::unexpected(invalid_span("body gap", gap_start, gap_end, source));
    }
    const std::string_view gap = source.substr(gap_start, gap_end - gap_start);
    if (!is_structural_whitespace(gap)) {
      ProjectionError error;
      error.kind = ProjectionError::Kind::UnclaimedGapSource;
      error.start = gap_start;
      error.end = gap_end;
      return std::unexpected(std::move(error));
    }
    const bool structural =
        !inline_bearing && gap_kind(parent_class, before, after[i], gap.empty()) == GapKind::Break;
    body.gaps.push_back(structural ? GapProjection::structural() : GapProjection::exact(gap));
    if (structural && structural_gaps != nullptr) structural_gaps->push_back({gap_start, gap_end});
    if (i < entries.size()) {
      if (entries[i].leading != SideClass::None && entries[i].trailing != SideClass::None) {
        before = entries[i].trailing;
      }
      gap_start = entries[i].end;
    }
  }
  body.items.reserve(entries.size());
  for (Entry& entry : entries) body.items.push_back(std::move(entry.item));
  return body;
}

}  // namespace

std::expected<DocumentProjection, ProjectionError> build_contract_projection(std::string_view text,
                                                                            std::vector<ItemSpan>* structural_gaps,
                                                                            PythonProjectionMemo* python) {
  return build_contract_projection(
      text, template_parser::parse_template_source(text, template_parser::ExpressionLanguageCode::NotGiven),
      structural_gaps, python);
}

std::expected<DocumentProjection, ProjectionError> build_contract_projection(
    std::string_view text,
    const std::expected<template_parser::Template, template_parser::TemplateParseError>& parsed,
    std::vector<ItemSpan>* structural_gaps, PythonProjectionMemo* python) {
  if (!parsed) {
    ProjectionError error;
    error.kind = ProjectionError::Kind::ParseFailed;
    error.message = parsed.error().diagnostic_message();
    return std::unexpected(std::move(error));
  }
  std::shared_ptr<PythonProjectionMemo> owned;
  if (python == nullptr) {
    owned = std::make_shared<PythonProjectionMemo>();
    python = owned.get();
  }
  GapCommentIndex index(parsed->comments);
  auto body = project_body(text, parsed->elements, 0, text.size(), LayoutClass::Root, std::nullopt, index, *python,
                           structural_gaps);
  if (!body) return failure(body);

  DocumentProjection document{std::move(*body), {}, std::move(owned)};
  std::set<std::tuple<CommentProjectionKind, uint64_t, uint64_t, std::string_view>> seen;
  for (const Comment& comment : parsed->comments) {
    auto spelled = check_span(text, comment.token, "comment");
    if (!spelled) return failure(spelled);
    if (auto ok = check_span(text, comment.value, "comment value"); !ok) return failure(ok);
    const std::string_view token = *spelled;
    CommentProjectionKind kind = CommentProjectionKind::Python;
    if (token.size() >= 2 && token.starts_with("{#")) {
      kind = CommentProjectionKind::Template;
    } else if (token.size() >= 4 && token.starts_with("<!--")) {
      kind = CommentProjectionKind::Html;
    }
    if (!seen.emplace(kind, comment.token.start_index, comment.token.end_index, token).second) continue;
    std::string_view content;
    if (kind != CommentProjectionKind::Python) {
      content = token;
    } else if (!token.empty()) {
      std::string_view rest = token;
      if (rest.starts_with('#')) rest.remove_prefix(1);
      content = vesk::trim_white_space(rest);
    }
    document.comments.push_back({kind, content});
  }
  std::stable_sort(document.comments.begin(), document.comments.end());
  return document;
}

std::expected<BodyProjection, ProjectionError> project_body(
    std::string_view source, const template_parser::SharedList<TemplateElement>& elements, uint64_t start,
    uint64_t end, LayoutClass parent_class, std::optional<std::string_view> parent_tag, GapCommentIndex& comments,
    PythonProjectionMemo& python, std::vector<ItemSpan>* structural_gaps) {
  // One body being projected: its items and the entries made so far. The
  // bodies of elements are projected with a stack of these on the heap, so
  // nesting depth costs no C stack; a body's projection goes to the entry of
  // its element in the body below it on the stack.
  struct Frame {
    uint64_t start = 0;
    uint64_t end = 0;
    LayoutClass parent_class = LayoutClass::Root;
    std::vector<const TemplateElement*> items;
    std::vector<ItemSpan> spans;
    std::vector<ItemLayout> layouts;
    std::vector<Entry> entries;
    size_t next = 0;
  };
  ControlLayoutCache control_layouts;
  std::vector<SideClass> after;  // working room of `finish_body`
  // Frames are kept when their body is done and reused by the next body at
  // their depth, lists included, so that most bodies allocate no list.
  std::vector<Frame> stack;
  size_t depth = 0;  // frames in use
  auto open = [&](const template_parser::SharedList<TemplateElement>& body, uint64_t body_start, uint64_t body_end,
                  LayoutClass body_class, std::optional<std::string_view> body_tag) -> std::optional<ProjectionError> {
    if (body_start > body_end || !is_char_boundary(source, body_start) || !is_char_boundary(source, body_end)) {
      return invalid_span("body", body_start, body_end, source);
    }
    if (depth == stack.size()) stack.emplace_back();
    Frame& frame = stack[depth++];
    frame.start = body_start;
    frame.end = body_end;
    frame.parent_class = body_class;
    frame.next = 0;
    frame.items.clear();
    for (const TemplateElement& element : body) frame.items.push_back(&element);
    frame.spans.clear();
    for (const TemplateElement* item : frame.items) frame.spans.push_back(element_span(*item));
    // Side classes only decide which gaps may be structural: the items of a
    // body none of whose gaps can break need none.
    if (gaps_may_break(body_class)) {
      compute_item_layouts(body, body_tag, control_layouts, frame.layouts);
    } else {
      frame.layouts.assign(frame.items.size(), ItemLayout{});
    }
    frame.entries.clear();
    return std::nullopt;
  };
  if (auto error = open(elements, start, end, parent_class, parent_tag)) return std::unexpected(std::move(*error));
  while (true) {
    Frame& frame = stack[depth - 1];
    if (frame.next < frame.items.size()) {
      const size_t i = frame.next++;
      frame.entries.push_back({{}, frame.spans[i].start, frame.spans[i].end, frame.layouts[i].leading,
                               frame.layouts[i].trailing});
      Entry& entry = frame.entries.back();
      const TemplateElement& element = *frame.items[i];
      const auto* node = element.node();
      if (node == nullptr) {
        auto leaf = project_leaf(source, element, entry, python);
        if (!leaf) return failure(leaf);
        if (!*leaf) frame.entries.pop_back();
        continue;
      }
      entry.item.kind = BodyItemProjection::Kind::Node;
      entry.item.node = std::make_unique<NodeProjection>();
      if (auto tags = project_tags(source, *node, *entry.item.node, &python); !tags) return failure(tags);
      if (const auto* with_body = std::get_if<template_parser::NodeWithBody>(&node->value)) {
        const std::string_view name = with_body->start_tag.name.content;
        // `frame` and `entry` may move with the stack from here on.
        if (auto error = open(with_body->body.elements, with_body->start_tag.token.end_index,
                              with_body->end_tag.token.start_index, classify_layout_tag(name), name)) {
          return std::unexpected(std::move(*error));
        }
      }
      continue;
    }
    auto body = finish_body(source, frame.start, frame.end, frame.parent_class, frame.spans, comments,
                            frame.entries, structural_gaps, after);
    if (!body) return failure(body);
    if (--depth == 0) return std::move(*body);
    stack[depth - 1].entries.back().item.node->body = std::move(*body);
  }
}

std::expected<StartTagProjection, ProjectionError> project_start_tag(std::string_view source,
                                                                     const template_parser::HtmlStartTag& tag,
                                                                     PythonProjectionMemo* python) {
  if (auto ok = check_span(source, tag.token, "start tag"); !ok) return failure(ok);
  auto name = check_span(source, tag.name, "start tag name");
  if (!name) return failure(name);
  StartTagProjection projection;
  projection.name = *name;
  projection.is_self_closing = tag.is_self_closing;
  const size_t attributes = tag.attrs.size();
  projection.attrs.reserve(attributes);
  projection.item_order.reserve(attributes + tag.comments.size());
  // Attributes are listed in source order and the tag's comments after
  // them, so the order made is right unless a comment stands before an
  // attribute: only then are the positions gathered and sorted.
  bool in_order = true;
  uint64_t last = 0;
  for (const template_parser::HtmlAttr& attr : tag.attrs) {
    auto attribute = project_attribute(source, *name, attr, python);
    if (!attribute) return failure(attribute);
    projection.attrs.push_back(std::move(*attribute));
    projection.item_order.push_back({StartTagItemProjection::Kind::Attr, projection.attrs.back().key});
    in_order = in_order && attr.token.start_index >= last;
    last = attr.token.start_index;
  }
  const auto in_attribute = [&](const Comment& comment) {
    return std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const template_parser::HtmlAttr& a) {
      return a.token.start_index <= comment.token.start_index && comment.token.end_index <= a.token.end_index;
    });
  };
  for (const Comment& comment : tag.comments) {
    auto spelled = check_span(source, comment.token, "start tag comment");
    if (!spelled) return failure(spelled);
    if (in_attribute(comment)) continue;
    projection.item_order.push_back({StartTagItemProjection::Kind::Comment, *spelled});
    in_order = in_order && comment.token.start_index >= last;
    last = comment.token.start_index;
  }
  if (!in_order) {
    std::vector<std::pair<uint64_t, StartTagItemProjection>> positions;
    positions.reserve(projection.item_order.size());
    size_t next = 0;
    for (const template_parser::HtmlAttr& attr : tag.attrs) {
      positions.push_back({attr.token.start_index, projection.item_order[next++]});
    }
    for (const Comment& comment : tag.comments) {
      if (!in_attribute(comment)) positions.push_back({comment.token.start_index, projection.item_order[next++]});
    }
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < positions.size(); ++i) projection.item_order[i] = positions[i].second;
  }
  return projection;
}

}  // namespace tolvo::template_formatter
