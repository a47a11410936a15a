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
  // A `Node` item is reached through `item.node` while the walk goes on: `attach` puts the
  // finished nested body there, and `finish` then moves the whole item out of the entry.
  BodyItemProjection item;
  uint64_t start = 0;
  uint64_t end = 0;
  SideClass leading = SideClass::None;
  SideClass trailing = SideClass::None;

  // Both side classes are `None`, so a comment neither makes a body inline-bearing nor hides the
  // class of its neighbours from the gaps on either side of it.
  static Entry comment(std::string_view text, uint64_t start, uint64_t end) {
    return {{BodyItemProjection::Kind::TemplateComment, text, nullptr}, start, end, SideClass::None, SideClass::None};
  }
};

// The same for the record form: a node item names its `Node` record.
struct RecordEntry {
  BodyItemProjection::Kind kind = BodyItemProjection::Kind::Text;
  std::string_view text;
  const PythonValueProjection* python = nullptr;  // an expression's value
  // An index into `ContractRecords::records` and not a pointer, because that vector grows during
  // the walk. It has a meaning only when `kind` is `Node`.
  uint64_t node = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  SideClass leading = SideClass::None;
  SideClass trailing = SideClass::None;

  // The 0 is a placeholder for `node`, which `finish` does not read for a comment; side classes
  // are `None` as in `Entry::comment`.
  static RecordEntry comment(std::string_view text, uint64_t start, uint64_t end) {
    return {BodyItemProjection::Kind::TemplateComment, text, nullptr, 0, start, end, SideClass::None, SideClass::None};
  }
};

// Moves the error out of a failed result so that it converts to an `expected` of another value
// type. `result` must hold an error, and its error is moved from afterwards.
template <class T>
std::unexpected<ProjectionError> failure(std::expected<T, ProjectionError>& result) {
  return std::unexpected(std::move(result.error()));
}

// The steps of one item or one body live in functions of their own, kept
// out of line, so that their temporaries stay out of the walk's frame.

// What a text or expression element stands for in its body: a text's
// bytes, or the value of an expression (its Python text, still to project).
struct LeafItem {
  BodyItemProjection::Kind kind;
  std::string_view text;
};

// A text or expression item, or none for a whitespace text.
[[gnu::noinline]] std::expected<std::optional<LeafItem>, ProjectionError> project_leaf(
    std::string_view source, const TemplateElement& element) {
  // A text's span is checked before its bytes are looked at, so a bad span fails even where the
  // text would have been dropped as whitespace.
  if (const auto* text = std::get_if<template_parser::Text>(&element.value)) {
    auto spelled = check_span(source, text->token, "text");
    if (!spelled) return failure(spelled);
    // A dropped whitespace text is not lost: gaps run from one kept entry to the next, so its
    // bytes become part of the gap there.
    if (is_structural_whitespace(*spelled)) return std::nullopt;
    return LeafItem{BodyItemProjection::Kind::Text, *spelled};
  }
  // The walk comes here only when `element.node()` is null. An element that is neither a text nor
  // an expression would make `std::get` throw.
  const auto& expr = std::get<template_parser::Expr>(element.value);
  if (auto ok = check_span(source, expr.token, "expression"); !ok) return failure(ok);
  if (auto ok = check_span(source, expr.value, "expression value"); !ok) return failure(ok);
  return LeafItem{BodyItemProjection::Kind::Expr, expr.value.content};
}

// The attributes of a start tag and its `item_order`, appended to `attrs`
// and `order`, and its name.
template <class Attrs, class Order>
std::expected<std::string_view, ProjectionError> project_start_tag_into(std::string_view source,
                                                                        const template_parser::HtmlStartTag& tag,
                                                                        PythonProjectionMemo* python, Attrs& attrs,
                                                                        Order& order) {
  // Spans are checked before anything is appended. A later failure can leave `attrs` and `order`
  // partly filled, so a caller must drop them on error.
  if (auto ok = check_span(source, tag.token, "start tag"); !ok) return failure(ok);
  auto name = check_span(source, tag.name, "start tag name");
  if (!name) return failure(name);
  // Entries that `order` held before the call stay as they are: the reordering below touches
  // positions from `base` on.
  const size_t base = order.size();
  // Attributes are listed in source order and the tag's comments after
  // them, so the order made is right unless a comment stands before an
  // attribute: only then are the positions gathered and sorted.
  bool in_order = true;
  // Start of the item appended last. With attributes at 5 and 20 and a comment at 12, the comment
  // finds `last` at 20, and `in_order` turns false for good.
  uint64_t last = 0;
  for (const template_parser::HtmlAttr& attr : tag.attrs) {
    auto attribute = project_attribute(source, *name, attr, python);
    if (!attribute) return failure(attribute);
    attrs.push_back(std::move(*attribute));
    // The key is read from `attrs.back()` because `*attribute` was moved from in the step before.
    order.push_back({StartTagItemProjection::Kind::Attr, attrs.back().key});
    in_order = in_order && attr.token.start_index >= last;
    last = attr.token.start_index;
  }
  // A comment whose span lies wholly within an attribute's belongs to that attribute and gets no
  // place of its own in the tag's order. Touching the attribute's edges from inside counts as
  // within.
  const auto in_attribute = [&](const Comment& comment) {
    return std::any_of(tag.attrs.begin(), tag.attrs.end(), [&](const template_parser::HtmlAttr& a) {
      return a.token.start_index <= comment.token.start_index && comment.token.end_index <= a.token.end_index;
    });
  };
  for (const Comment& comment : tag.comments) {
    // The span is checked before the test for an enclosing attribute, so a comment that is about
    // to be skipped can still fail the projection.
    auto spelled = check_span(source, comment.token, "start tag comment");
    if (!spelled) return failure(spelled);
    if (in_attribute(comment)) continue;
    order.push_back({StartTagItemProjection::Kind::Comment, *spelled});
    in_order = in_order && comment.token.start_index >= last;
    last = comment.token.start_index;
  }
  if (!in_order) {
    // Pairs each appended item with its start. The two loops below must visit attributes and
    // comments in the same order and with the same filter as the loops above; otherwise
    // `order[next++]` would pair an item with a foreign position.
    std::vector<std::pair<uint64_t, StartTagItemProjection>> positions;
    positions.reserve(order.size() - base);
    size_t next = base;
    for (const template_parser::HtmlAttr& attr : tag.attrs) {
      positions.push_back({attr.token.start_index, order[next++]});
    }
    for (const Comment& comment : tag.comments) {
      if (!in_attribute(comment)) positions.push_back({comment.token.start_index, order[next++]});
    }
    // For attributes at 5 and 20 and a comment at 12, `order` holds attribute, attribute, comment;
    // sorting by start gives attribute, comment, attribute. Stability keeps an attribute before a
    // comment with the same start.
    std::stable_sort(positions.begin(), positions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // `positions` has one pair per item appended since `base`, so this overwrites exactly that
    // range and changes no size.
    for (size_t i = 0; i < positions.size(); ++i) order[base + i] = positions[i].second;
  }
  return *name;
}

// The end tag of an element with a body: its name and whole text, and the
// comments inside it in source order, handed to `comment`.
template <class OnComment>
std::expected<std::pair<std::string_view, std::string_view>, ProjectionError> project_end_tag(
    std::string_view source, const template_parser::HtmlEndTag& end_tag, OnComment&& on_comment) {
  auto whole = check_span(source, end_tag.token, "end tag");
  if (!whole) return failure(whole);
  auto name = check_span(source, end_tag.name, "end tag name");
  if (!name) return failure(name);
  // Sorting pointers leaves the parse untouched and does not rely on the order of the tag's own
  // list.
  std::vector<const Comment*> end_comments;
  for (const Comment& comment : end_tag.comments) end_comments.push_back(&comment);
  std::stable_sort(end_comments.begin(), end_comments.end(), [](const Comment* a, const Comment* b) {
    return a->token.start_index < b->token.start_index;
  });
  // `on_comment` runs as each span passes its check, so it may already have received some comments
  // when a later one fails. Callers then return the error and abandon what they gathered.
  for (const Comment* comment : end_comments) {
    auto spelled = check_span(source, comment->token, "end tag comment");
    if (!spelled) return failure(spelled);
    on_comment(*spelled);
  }
  // The name comes first and the whole text second; both are views, which callers copy out by
  // position.
  return std::pair{*name, *whole};
}

// The tags of an element: its start tag and, when it has a body, its end tag.
[[gnu::noinline]] std::expected<void, ProjectionError> project_tags(std::string_view source,
                                                                   const template_parser::Node& node,
                                                                   NodeProjection& projection,
                                                                   PythonProjectionMemo* memo) {
  // The name, attributes and comments of the start tag are settled before the end tag is looked
  // at, so an error in the start tag is the one reported when both are bad.
  auto start_tag = project_start_tag(source, node.start_tag(), memo);
  if (!start_tag) return failure(start_tag);
  projection.start_tag = std::move(*start_tag);
  const auto* with_body = std::get_if<template_parser::NodeWithBody>(&node.value);
  // An element without a body keeps the `end_tag` and `body` its `NodeProjection` was made with.
  if (with_body == nullptr) return {};
  std::vector<std::string_view> comments;
  auto end = project_end_tag(source, with_body->end_tag, [&](std::string_view text) { comments.push_back(text); });
  if (!end) return failure(end);
  projection.end_tag = EndTagProjection{end->first, end->second, std::move(comments)};
  return {};
}

// The rest of a body once its elements are projected: its template comments
// join `entries`, which are then sorted and checked, and the gaps between
// them go to `gaps`.
template <class E, class Gaps>
[[gnu::noinline]] std::expected<void, ProjectionError> settle_body(
    std::string_view source, uint64_t start, uint64_t end, LayoutClass parent_class,
    const std::vector<ItemSpan>& spans, GapCommentIndex& comments, std::vector<E>& entries,
    std::vector<ItemSpan>* structural_gaps, std::vector<SideClass>& after, Gaps& gaps) {
  // Remembered to tell whether comments were added: without any, the entries are still in the
  // order of the body's elements and the sort is skipped.
  const size_t element_entries = entries.size();
  // `spans` covers every element of the body, dropped whitespace texts included, while `entries`
  // holds just the kept ones. The search needs the former, the gaps are made from the latter.
  for (const Comment* comment : collect_gap_comments(spans, comments, start, end)) {
    auto spelled = check_span(source, comment->token, "template comment");
    if (!spelled) return failure(spelled);
    entries.push_back(E::comment(*spelled, comment->token.start_index, comment->token.end_index));
  }
  if (entries.size() > element_entries) {
    // Appended comments move to their place among the elements. Ties on the start go to the entry
    // that ends first, so an empty entry comes before a longer one at the same position.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const E& a, const E& b) { return std::pair(a.start, a.end) < std::pair(b.start, b.end); });
  }

  // Each entry must start at or after the end of the one before and end within the body. In a body
  // [10, 50), entries [10, 20) and [18, 30) fail with start 18, as 18 is below the cursor 20;
  // touching entries pass and leave an empty gap. The gap lengths below are unsigned subtractions
  // and rely on this order.
  uint64_t cursor = start;
  for (const E& entry : entries) {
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
  // One entry with an inline side is enough for the whole body. An entry whose leading class is
  // `None` is passed over, whatever its trailing class.
  for (const E& entry : entries) {
    if (entry.leading != SideClass::None &&
        (entry.leading == SideClass::Inline || entry.trailing == SideClass::Inline)) {
      inline_bearing = true;
    }
  }
  // For each gap, the leading class of the nearest entry after it that is
  // not transparent on that side.
  after.assign(entries.size() + 1, SideClass::None);
  // Filled from the back so that a transparent entry takes over the class found after it. Leading
  // classes A, None, B give A, B, B, None: slot `i` serves the gap before entry `i`, and the last
  // slot the gap at the body's end, which has nothing after it.
  for (size_t i = entries.size(); i-- > 0;) {
    after[i] = entries[i].leading != SideClass::None ? entries[i].leading : after[i + 1];
  }

  // The trailing class of the nearest entry before the gap that is not transparent, the
  // counterpart of `after`. It is `None` at the body's start.
  SideClass before = SideClass::None;
  uint64_t gap_start = start;
  // Runs once more than there are entries, since the last gap reaches from the last entry to the
  // body's end. An empty body thus has one gap, the whole body.
  for (size_t i = 0; i <= entries.size(); ++i) {
    const uint64_t gap_end = i < entries.size() ? entries[i].start : end;
    // Cutting inside a multi-byte character would make a gap of broken text, so both ends are
    // checked before the source is sliced.
    if (!is_char_boundary(source, gap_start) || !is_char_boundary(source, gap_end)) {
      return std::unexpected(invalid_span("body gap", gap_start, gap_end, source));
    }
    const std::string_view gap = source.substr(gap_start, gap_end - gap_start);
    // Source between two entries that is not whitespace was claimed by no item and no comment.
    // Failing here keeps such text from vanishing unnoticed from the projection.
    if (!is_structural_whitespace(gap)) {
      ProjectionError error;
      error.kind = ProjectionError::Kind::UnclaimedGapSource;
      error.start = gap_start;
      error.end = gap_end;
      return std::unexpected(std::move(error));
    }
    // A gap is structural when the body has no inline content and `gap_kind` allows a break
    // between its neighbours under this parent. An empty gap is asked about too, with its
    // emptiness passed on.
    const bool structural =
        !inline_bearing && gap_kind(parent_class, before, after[i], gap.empty()) == GapKind::Break;
    // An exact gap carries its bytes, so any change of its whitespace changes the projection. A
    // structural gap is made without the bytes.
    gaps.push_back(structural ? GapProjection::structural() : GapProjection::exact(gap));
    // Nested bodies finish before the body around them, so the list is ordered by finished body
    // and not by position. A caller that needs source order must sort it.
    if (structural && structural_gaps != nullptr) structural_gaps->push_back({gap_start, gap_end});
    if (i < entries.size()) {
      // An entry with `None` on either side leaves `before` as it was, so the class seen before it
      // reaches the next gap as well. `gap_start` below moves on regardless, because the entry
      // still divides the whitespace.
      if (entries[i].leading != SideClass::None && entries[i].trailing != SideClass::None) {
        before = entries[i].trailing;
      }
      gap_start = entries[i].end;
    }
  }
  return {};
}

// The projection tree of the bodies: a node's entry holds its node, and a
// finished body goes to the node of its element.
struct TreeOut {
  using Entry = ::tolvo::template_formatter::Entry;
  using Body = BodyProjection;

  // Returns true when `entry` was filled and false for a whitespace text, whose entry the walk
  // then removes.
  static std::expected<bool, ProjectionError> leaf(std::string_view source, const TemplateElement& element,
                                                   Entry& entry, PythonProjectionMemo& python) {
    auto leaf = project_leaf(source, element);
    if (!leaf) return failure(leaf);
    if (!*leaf) return false;
    entry.item.kind = (*leaf)->kind;
    entry.item.text = (*leaf)->text;
    if (entry.item.kind != BodyItemProjection::Kind::Expr) return true;
    // The one-line form replaces the expression's own spelling, so two spellings that print alike
    // give the same item.
    auto printed = python.one_line(entry.item.text, "template expression");
    if (!printed) return failure(printed);
    entry.item.text = *printed;
    return true;
  }

  // Fills in the tags alone. The node's body is set later by `attach`, once the nested body has
  // been walked.
  static std::expected<void, ProjectionError> node(std::string_view source, const template_parser::Node& node,
                                                   Entry& entry, PythonProjectionMemo& python) {
    entry.item.kind = BodyItemProjection::Kind::Node;
    entry.item.node = std::make_unique<NodeProjection>();
    return project_tags(source, node, *entry.item.node, &python);
  }

  [[gnu::noinline]] std::expected<BodyProjection, ProjectionError> finish(
      std::string_view source, uint64_t start, uint64_t end, LayoutClass parent_class,
      const std::vector<ItemSpan>& spans, GapCommentIndex& comments, std::vector<Entry>& entries,
      std::vector<ItemSpan>* structural_gaps, std::vector<SideClass>& after) {
    BodyProjection body;
    // Counts the elements only: comments join inside `settle_body`, and the list may then grow
    // past this reservation.
    body.gaps.reserve(entries.size() + 1);
    if (auto settled = settle_body(source, start, end, parent_class, spans, comments, entries, structural_gaps,
                                   after, body.gaps);
        !settled) {
      return failure(settled);
    }
    body.items.reserve(entries.size());
    // Must come after `settle_body`, which puts the entries in source order and adds the comments.
    // Items and gaps then alternate, with item `i` between gaps `i` and `i + 1`.
    for (Entry& entry : entries) body.items.push_back(std::move(entry.item));
    return body;
  }

  // The entry must have been through `node`, which allocates `item.node`.
  static void attach(Entry& entry, BodyProjection&& body) { entry.item.node->body = std::move(body); }
};

// The record form of the bodies: records are appended as the walk makes
// them, a node's tags when it is reached and a body's gaps and items when
// it is done.
struct RecordOut {
  using Entry = RecordEntry;
  // Empty, because a finished body already stands in the records and nothing has to be handed to
  // the entry of its element.
  struct Body {};

  explicit RecordOut(ContractRecords& records) : out(records) {}

  ContractRecords& out;

  // Appends the records of one gap.
  struct GapSink {
    // Offers the `push_back` that `settle_body` calls on a list of gaps, so each gap goes straight
    // into the records without a list between.
    ContractRecords& out;
    void push_back(const GapProjection& gap) {
      out.records.push_back({ContractRecord::Kind::Gap, static_cast<uint8_t>(gap.kind), 0, 0, gap.text});
    }
  };

  static std::expected<bool, ProjectionError> leaf(std::string_view source, const TemplateElement& element,
                                                   Entry& entry, PythonProjectionMemo& python) {
    auto leaf = project_leaf(source, element);
    if (!leaf) return failure(leaf);
    if (!*leaf) return false;
    entry.kind = (*leaf)->kind;
    entry.text = (*leaf)->text;
    if (entry.kind != BodyItemProjection::Kind::Expr) return true;
    // The value itself stands for its one-line form, which it alone decides.
    auto value = python.project(entry.text, "template expression");
    if (!value) return failure(value);
    // A raw pointer does not keep the value alive: the records can be compared by value only as
    // long as its owner exists.
    entry.python = value->get();
    return true;
  }

  std::expected<void, ProjectionError> node(std::string_view source, const template_parser::Node& node,
                                            Entry& entry, PythonProjectionMemo& python) {
    entry.kind = BodyItemProjection::Kind::Node;
    // Taken before the push below, so it is the index that the `Node` record is about to get.
    entry.node = out.records.size();
    const template_parser::HtmlStartTag& tag = node.start_tag();
    const auto* with_body = std::get_if<template_parser::NodeWithBody>(&node.value);
    // In the flag, 1 stands for self-closing and 2 for having a body, so a plain element with a
    // body gets 2 and an unclosed tag without one gets 0. Name and counts are filled in below,
    // when they are known.
    out.records.push_back({ContractRecord::Kind::Node,
                           static_cast<uint8_t>((tag.is_self_closing ? 1 : 0) | (with_body != nullptr ? 2 : 0)), 0,
                           0, {}});
    // `out.attrs` is shared by every tag of the walk. If it holds 10 attributes before this tag
    // and 13 after, the record's count becomes 3.
    const size_t attrs = out.attrs.size();
    // One list serves all tags, since a tag's items are copied into records before the walk
    // reaches the next tag.
    order_.clear();
    auto name = project_start_tag_into(source, tag, &python, out.attrs, order_);
    if (!name) return failure(name);
    // This reference holds only until the next push to `records`, which may move them. It is
    // therefore last used before the `StartTagItem` records are appended.
    ContractRecord& head = out.records[entry.node];
    head.text = *name;
    head.count = static_cast<uint32_t>(out.attrs.size() - attrs);
    // For a `Node` record, `ref` is the number of `StartTagItem` records that follow it directly,
    // not an index as in an `Item` record.
    head.ref = order_.size();
    for (const StartTagItemProjection& item : order_)
      out.records.push_back({ContractRecord::Kind::StartTagItem, static_cast<uint8_t>(item.kind), 0, 0, item.text});
    if (with_body == nullptr) return {};
    // The record goes in ahead of its comments, while its name and count come out of the call
    // below. It is kept by index, as the comment records pushed meanwhile may move the vector.
    const size_t end_tag = out.records.size();
    out.records.push_back({ContractRecord::Kind::EndTag, 0, 0, 0, {}});
    uint32_t comments = 0;
    auto end = project_end_tag(source, with_body->end_tag, [&](std::string_view text) {
      out.records.push_back({ContractRecord::Kind::EndTagComment, 0, 0, 0, text});
      ++comments;
    });
    if (!end) return failure(end);
    out.records[end_tag].text = end->first;
    out.records[end_tag].count = comments;
    // The whole end tag text gets a record of its own after the comments, since the `EndTag`
    // record's text is the name.
    out.records.push_back({ContractRecord::Kind::EndTagSource, 0, 0, 0, end->second});
    return {};
  }

  [[gnu::noinline]] std::expected<Body, ProjectionError> finish(
      std::string_view source, uint64_t start, uint64_t end, LayoutClass parent_class,
      const std::vector<ItemSpan>& spans, GapCommentIndex& comments, std::vector<Entry>& entries,
      std::vector<ItemSpan>* structural_gaps, std::vector<SideClass>& after) {
    // Nested bodies are done first, so a body's record follows the records of its elements. An
    // element without attributes or comments around one text gives `Node`, `EndTag`,
    // `EndTagSource`, then the inner `Body`, two `Gap`, `Item`, then the outer `Body`, two `Gap`,
    // and an `Item` whose `ref` is 0, the index of the `Node`.
    out.records.push_back({ContractRecord::Kind::Body, 0, 0, 0, {}});
    const size_t body = out.records.size() - 1;
    GapSink gaps{out};
    if (auto settled = settle_body(source, start, end, parent_class, spans, comments, entries, structural_gaps,
                                   after, gaps);
        !settled) {
      return failure(settled);
    }
    // Read after `settle_body`, so it includes the comments. The gap records between this record
    // and the items number one more.
    out.records[body].count = static_cast<uint32_t>(entries.size());
    for (const Entry& entry : entries) {
      ContractRecord& item = out.records.emplace_back();
      item.kind = ContractRecord::Kind::Item;
      item.flag = static_cast<uint8_t>(entry.kind);
      // An item record uses one of three fields by kind: `ref` for a node, `python` for an
      // expression, `text` for a text or comment. The others keep their defaults and so compare
      // equal.
      if (entry.kind == BodyItemProjection::Kind::Node) {
        item.ref = entry.node;
      } else if (entry.kind == BodyItemProjection::Kind::Expr) {
        item.python = entry.python;
      } else {
        item.text = entry.text;
      }
    }
    return Body{};
  }

  static void attach(Entry&, Body&&) {}

 private:
  std::vector<StartTagItemProjection> order_;  // one start tag's items, reused
};

// Projects the body `elements` over [`start`, `end`) into `out`. Nested
// bodies are walked with a stack of frames on the heap, so nesting depth
// costs no C stack; a finished body goes to the entry of its element in the
// body below it on the stack.
template <class Out>
std::expected<typename Out::Body, ProjectionError> walk_bodies(
    std::string_view source, const template_parser::SharedList<TemplateElement>& elements, uint64_t start,
    uint64_t end, LayoutClass parent_class, std::optional<std::string_view> parent_tag, GapCommentIndex& comments,
    PythonProjectionMemo& python, std::vector<ItemSpan>* structural_gaps, Out& out) {
  using E = typename Out::Entry;
  struct Frame {
    uint64_t start = 0;
    uint64_t end = 0;
    LayoutClass parent_class = LayoutClass::Root;
    std::vector<const TemplateElement*> items;
    // One span and one layout per element, in step with `items`. `entries` can be shorter, because
    // whitespace texts are dropped and indices then no longer match.
    std::vector<ItemSpan> spans;
    std::vector<ItemLayout> layouts;
    std::vector<E> entries;
    // The next element to visit. It is advanced before a nested body is opened, so the walk
    // resumes behind that element.
    size_t next = 0;
  };
  ControlLayoutCache control_layouts;
  std::vector<SideClass> after;  // working room of `settle_body`
  // Frames are kept when their body is done and reused by the next body at
  // their depth, lists included, so that most bodies allocate no list.
  std::vector<Frame> stack;
  // Differs from `stack.size()`, which stays at the greatest depth reached so far so that finished
  // frames can be reused.
  size_t depth = 0;  // frames in use
  // Puts a body on top of the stack, ready to be walked from its first element. Returns an error,
  // or none on success.
  auto open = [&](const template_parser::SharedList<TemplateElement>& body, uint64_t body_start, uint64_t body_end,
                  LayoutClass body_class, std::optional<std::string_view> body_tag) -> std::optional<ProjectionError> {
    // Equal ends are allowed and mean an empty body. A start behind the end, as from tags out of
    // order, is refused before any frame is taken.
    if (body_start > body_end || !is_char_boundary(source, body_start) || !is_char_boundary(source, body_end)) {
      return invalid_span("body", body_start, body_end, source);
    }
    // Adding a frame may move the existing ones and leaves references to them dangling; the loop
    // below fetches its frame anew on each turn for that reason.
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
      // Keeps one layout per element, as the walk indexes `layouts` by element, and overwrites
      // what an earlier body left in the reused frame.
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
      // The entry is added before its kind is known; a whitespace text takes it off again below.
      E& entry = frame.entries.emplace_back();
      entry.start = frame.spans[i].start;
      entry.end = frame.spans[i].end;
      entry.leading = frame.layouts[i].leading;
      entry.trailing = frame.layouts[i].trailing;
      const TemplateElement& element = *frame.items[i];
      const auto* node = element.node();
      if (node == nullptr) {
        auto leaf = out.leaf(source, element, entry, python);
        if (!leaf) return failure(leaf);
        if (!*leaf) frame.entries.pop_back();
        continue;
      }
      // The tags are done before the nested body is opened, so a bad tag is reported ahead of
      // anything inside the element.
      if (auto tags = out.node(source, *node, entry, python); !tags) return failure(tags);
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
    // The frame is still in use during this call: it is released by the decrement below, and its
    // lists stay for the next body at this depth.
    auto body = out.finish(source, frame.start, frame.end, frame.parent_class, frame.spans, comments,
                           frame.entries, structural_gaps, after);
    if (!body) return failure(body);
    if (--depth == 0) return std::move(*body);
    // The frame below has not moved on since it opened this body, so its last entry is still the
    // element the body belongs to.
    out.attach(stack[depth - 1].entries.back(), std::move(*body));
  }
}

// The comment inventory of a parse: each comment once per (kind, span,
// text), sorted by kind and then content.
std::expected<std::vector<CommentProjection>, ProjectionError> project_comments(
    std::string_view text, const template_parser::SharedList<Comment>& comments) {
  std::vector<CommentProjection> out;
  // The span is part of the key, so the same comment listed twice counts once, while two comments
  // of equal text at different places both stay.
  std::set<std::tuple<CommentProjectionKind, uint64_t, uint64_t, std::string_view>> seen;
  for (const Comment& comment : comments) {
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
      // Takes off one `#` and then the white space around the rest: `#  note ` becomes `note` and
      // `## x` becomes `# x`. Template and markup comments keep their whole token.
      std::string_view rest = token;
      if (rest.starts_with('#')) rest.remove_prefix(1);
      content = vesk::trim_white_space(rest);
    }
    out.push_back({kind, content});
  }
  // Ordering by kind and content makes the inventory independent of where comments stand, so a
  // comment that moves without changing its text leaves it equal.
  std::stable_sort(out.begin(), out.end());
  return out;
}

ProjectionError parse_failed(const template_parser::TemplateParseError& error) {
  ProjectionError out;
  out.kind = ProjectionError::Kind::ParseFailed;
  out.message = error.diagnostic_message();
  return out;
}

}  // namespace

// `ref` holds positions and counts within one record list, so records of two documents match only
// where both lists are laid out alike up to there.
bool operator==(const ContractRecord& a, const ContractRecord& b) {
  if (a.kind != b.kind || a.flag != b.flag || a.count != b.count || a.ref != b.ref || a.text != b.text) return false;
  // Two expression values are alike when their one-line forms are, which
  // print every field of the values.
  if (a.python == b.python) return true;
  return a.python != nullptr && b.python != nullptr && *a.python == *b.python;
}

bool operator==(const ContractRecords& a, const ContractRecords& b) {
  return a.records == b.records && a.attrs == b.attrs && a.comments == b.comments;
}

std::expected<ContractRecords, ProjectionError> build_contract_records(
    std::string_view text,
    const std::expected<template_parser::Template, template_parser::TemplateParseError>& parsed,
    PythonProjectionMemo& python, size_t room) {
  if (!parsed) return std::unexpected(parse_failed(parsed.error()));
  return build_contract_records(text, *parsed, python, room);
}

// `room` is the number of records to reserve for, with 0 asking for an estimate from the text's
// length: 6000 bytes reserve 1500. It affects allocation alone, not the result.
std::expected<ContractRecords, ProjectionError> build_contract_records(std::string_view text,
                                                                       const template_parser::Template& tree,
                                                                       PythonProjectionMemo& python, size_t room) {
  ContractRecords records;
  // Markup makes about one record per six bytes.
  records.records.reserve(room != 0 ? room : text.size() / 4);
  // The index remembers where its last search ended, so it is made anew for each walk and passed
  // on by reference.
  GapCommentIndex index(tree.comments);
  RecordOut out{records};
  if (auto body = walk_bodies(text, tree.elements, 0, text.size(), LayoutClass::Root, std::nullopt, index, python,
                              nullptr, out);
      !body) {
    return failure(body);
  }
  // Works on the parse's full comment list, so comments inside tags and attribute values are
  // counted here as well as in the bodies' records.
  auto comments = project_comments(text, tree.comments);
  if (!comments) return failure(comments);
  records.comments = std::move(*comments);
  return records;
}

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
  if (!parsed) return std::unexpected(parse_failed(parsed.error()));
  // Stays null when the caller brings a memo. Otherwise the result takes the new memo along, so
  // what it holds lives as long as the projection; with a memo of its own, the caller has to see
  // to that.
  std::shared_ptr<PythonProjectionMemo> owned;
  if (python == nullptr) {
    owned = std::make_shared<PythonProjectionMemo>();
    python = owned.get();
  }
  GapCommentIndex index(parsed->comments);
  auto body = project_body(text, parsed->elements, 0, text.size(), LayoutClass::Root, std::nullopt, index, *python,
                           structural_gaps);
  if (!body) return failure(body);
  auto comments = project_comments(text, parsed->comments);
  if (!comments) return failure(comments);
  return DocumentProjection{std::move(*body), std::move(*comments), std::move(owned)};
}

std::expected<BodyProjection, ProjectionError> project_body(
    std::string_view source, const template_parser::SharedList<TemplateElement>& elements, uint64_t start,
    uint64_t end, LayoutClass parent_class, std::optional<std::string_view> parent_tag, GapCommentIndex& comments,
    PythonProjectionMemo& python, std::vector<ItemSpan>* structural_gaps) {
  TreeOut out;
  return walk_bodies(source, elements, start, end, parent_class, parent_tag, comments, python, structural_gaps, out);
}

std::expected<StartTagProjection, ProjectionError> project_start_tag(std::string_view source,
                                                                     const template_parser::HtmlStartTag& tag,
                                                                     PythonProjectionMemo* python) {
  StartTagProjection projection;
  const size_t attributes = tag.attrs.size();
  projection.attrs.reserve(attributes);
  // An upper limit for the order's length, as comments inside attributes are left out of it.
  projection.item_order.reserve(attributes + tag.comments.size());
  auto name = project_start_tag_into(source, tag, python, projection.attrs, projection.item_order);
  if (!name) return failure(name);
  projection.name = *name;
  projection.is_self_closing = tag.is_self_closing;
  return projection;
}

}  // namespace tolvo::template_formatter
