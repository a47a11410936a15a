// The structural planner: bodies, expressions, start tags and template
// attribute values.
#include "tolvo_template_formatter/structural_plan.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/element_plan_memo.h"
#include "tolvo_template_formatter/expression_room.h"
#include "tolvo_template_formatter/expression_runs.h"
#include "tolvo_template_formatter/layout_classes.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/protected_range_queries.h"
#include "tolvo_template_formatter/python_provider.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_formatter/start_tag_layout.h"
#include "tolvo_template_formatter/start_tag_places.h"
#include "tolvo_template_formatter/suppression.h"
#include "tolvo_template_formatter/template_expression.h"
#include "tolvo_template_formatter/text_index.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/try.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

using Failure = std::unexpected<TemplateFormatFailure>;

Failure span_failure(uint64_t start, uint64_t end, std::string message) {
  return std::unexpected(
      TemplateFormatFailure{std::pair{start, end}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan});
}

Failure too_deep(uint64_t start, uint64_t end) {
  return std::unexpected(TemplateFormatFailure{std::pair{start, end},
                                               "template nesting is deeper than " +
                                                   std::to_string(kMaxTemplateNesting) + " levels",
                                               std::nullopt, TemplateFormatErrorKind::Unsupported});
}

// One row of the planner's view of a body.
struct BodyEntry {
  bool is_item = false;
  size_t index = 0;  // the item's position in the body
  uint64_t start = 0;
  uint64_t end = 0;
  SideClass leading = SideClass::None;
  SideClass trailing = SideClass::None;
};

// Makes `list` hold at least `n` elements, never fewer than it held: the
// working lists of a body are reused from body to body, and each body reads
// only the first `n`, each of which it writes first.
template <class T>
void hold_at_least(std::vector<T>& list, size_t n) {
  if (list.size() < n) list.resize(n);
}

// What steps 1 to 10 decide for the items of a body.
struct BodyLayout {
  std::vector<const tp::TemplateElement*> items;
  // Per item, in the first `items.size()` places (the storage is reused from
  // body to body and may hold more): its column (set for every element) and
  // whether that column is fixed.
  std::vector<uint64_t> columns;
  std::vector<uint8_t> fixed;
  // Per item, whether formatting is enabled for it; empty when every item
  // has the state the body was entered in (a body without gap comments
  // entered enabled).
  std::vector<uint8_t> enabled;
  // Per item, whether its column is the body's indentation (the gap before
  // it breaks, or the body is a template value's root) rather than the one
  // it has in the text.
  std::vector<uint8_t> indented;
  bool enabled_at_end = true;
  // The line breaks of the body's gaps, by start, and the first not yet
  // recorded: a gap is recorded when the walk reaches the item after it (or
  // leaves the body), after the records of the items before it, so that the
  // plan's line breaks come in text order.
  std::vector<LineBreakGap> breaks;
  size_t next_break = 0;
};

// One body of the walk: its scope, its layout and the next item to plan.
struct BodyFrame {
  PlanScope scope;
  uint64_t body_start = 0;
  std::optional<ParentTag> parent;
  uint64_t depth = 0;
  bool enabled = true;  // the suppression state the body starts in
  BodyLayout layout;
  size_t next = 0;
  // The element whose body this is; none for the body a walk started at.
  const tp::NodeWithBody* element = nullptr;
  // The context of the element's memo key when its plan is kept once done
  // (none when not; the key is made then, from the element's bytes), and
  // where the inventory stood before its start tag was planned.
  std::optional<ElementPlanContext> memo_context;
  InventoryMark mark;
};

// What every body of one pass shares: the index of the whole text, its
// newline and the plan being filled.
struct Walk {
  const TextIndex& index;
  std::string_view newline;
  SourceInventory& inventory;
  // Questions about the protected ranges recorded so far.
  ProtectedRangeQueries& protected_ranges;
  // Which expression elements share their line with another one.
  ExpressionRuns& runs;
  // The provider's answers, kept over the passes of a run.
  ExpressionCache& expressions;
  // Which expression elements the pass writes over lines whatever their
  // room: those the caller writes so.
  ExpressionLines& lines;
  // The gap comments of the body being laid out, kept between bodies so
  // that most bodies allocate no list of their own.
  GapComments gap_comments;
  // The layouts of the control tags met so far: each control body is read
  // once, however many control tags enclose it.
  ControlLayoutCache control_layouts;
  // The bodies being planned, innermost last: the first `open_frames`. A
  // frame and its lists are reused by the next body planned at its depth,
  // so that a body allocates nothing once the walk has met a larger one at
  // that depth. A template attribute value's walk opens its frames above
  // those of the walk that met it; opening a frame moves none, so the
  // frames of the walks it is nested in stay where they are.
  std::vector<std::unique_ptr<BodyFrame>> frames;
  size_t open_frames = 0;
  // The working lists of `plan_body_layout` (which plans no other body
  // while it runs).
  std::vector<ItemSpan> spans;
  std::vector<BodyEntry> entries;
  std::vector<GapKind> gap_kinds;
  std::vector<ItemLayout> layouts;
  std::vector<SideClass> after;
  // Element plans kept over the passes of a run; none when the plan keeps
  // nothing.
  ElementPlanMemo* memo = nullptr;
  // The places of a start tag whose template attribute values are being
  // planned: in the layout the pass gives it (none when that layout is not
  // predicted), and broken while the pass would keep it on one line but can
  // break it (an expression element of a value may have it broken:
  // `planned_expression_place`). `record` is the tag's layout record among
  // the inventory's start tags.
  struct TagPlaces {
    std::optional<StartTagPlaces> laid_out;
    std::optional<StartTagPlaces> broken;
    size_t record = 0;
  };
  // The template attribute values being planned, innermost last: the places
  // of the value's tag (none when its layout is not predicted), the item of
  // the value and its span.
  struct ValueTag {
    TagPlaces* places = nullptr;
    size_t item = 0;
    uint64_t start = 0;
    uint64_t end = 0;
  };
  std::vector<ValueTag> value_tags;
  // The items and layouts of a body read ahead of the walk
  // (`breaks_body_start`).
  std::vector<const tp::TemplateElement*> ahead_items;
  std::vector<ItemLayout> ahead_layouts;
  // The last expression element this pass writes over several lines, when
  // there is one: where it ends in the text and the indentation of its last
  // line (its closing delimiter's column).
  struct WrittenLines {
    uint64_t end = 0;
    uint64_t indent = 0;
  };
  std::optional<WrittenLines> last_lines_written;
  // The start of the start tag that the expression element planned last
  // has the pass break (`room_before_tag`), if it has one broken.
  std::optional<uint64_t> tag_broken_beside_expression;
  // A position of the text and the column this pass's output gives it.
  struct ColumnAt {
    uint64_t at = 0;
    uint64_t column = 0;
  };
  // The start of the expression element right after the start tag planned
  // last and its column once the pass lays the tag out
  // (`place_expression_after_tag`). It stands before the place a template
  // attribute value gives the element: it follows this pass's decision for
  // the tag, where the value's place follows the value's tag.
  std::optional<ColumnAt> column_after_tag;
  // Where the text after the start tag planned last goes on once the pass
  // lays that tag out on other lines than the text has it (breaks a tag the
  // text writes on one line, joins one it writes over lines) or at another
  // column: the tag's end in the text and the column the pass gives it. Set
  // only for a tag an expression element follows on its line, the one
  // reader (`column_after_relaid_tag`).
  std::optional<ColumnAt> relaid_tag_end;
  // The end of the last start tag whose layout the pass may keep as written
  // in parts (a tag comment or a protected range): where it leaves the text
  // after it on its line is not known.
  std::optional<uint64_t> unplaced_tag_end;
  // Whether the pass has written an element over lines from a column
  // deeper than the one it gives the element's line: an element sharing its
  // line measured from the text's indentation where the pass moves the line
  // back. What hangs from its last line stands deeper than a later pass
  // puts it, so from then on no element is measured on a line of its own
  // ahead of the line breaks that set it there (a width narrower than the
  // next pass gives could break it for good).
  bool columns_from_text = false;

  // A frame above the open ones, now open.
  BodyFrame& open_frame() {
    if (open_frames == frames.size()) frames.push_back(std::make_unique<BodyFrame>());
    return *frames[open_frames++];
  }
  BodyFrame& innermost() { return *frames[open_frames - 1]; }
};

std::expected<bool, TemplateFormatFailure> plan_body(Walk& walk, const PlanScope& scope, GapCommentIndex& gaps,
                                                     const tp::SharedList<tp::TemplateElement>& body,
                                                     uint64_t body_start, uint64_t body_end,
                                                     std::optional<ParentTag> parent, bool enabled, uint64_t depth);

// Whether `item`, of layout `layout`, is an entry of its body: every item but
// a text that is transparent on its leading side without being a markup
// comment (a text is transparent there exactly when it is whitespace or a
// markup comment).
bool is_body_entry(const tp::TemplateElement& item, const ItemLayout& layout) {
  if (layout.leading != SideClass::None || layout.is_control_tag) return true;
  const auto* text = std::get_if<tp::Text>(&item.value);
  return text == nullptr || is_markup_comment_text(text->token.content);
}

// Whether the `count` item layouts at `layouts` let their body be laid out
// again: no control tag that is not block on both sides, and no item with a
// leading class that is inline on either side.
bool all_items_block(const ItemLayout* layouts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const ItemLayout& layout = layouts[i];
    if (layout.is_control_tag && (layout.leading != SideClass::Block || layout.trailing != SideClass::Block))
      return false;
    if (layout.leading != SideClass::None &&
        (layout.leading == SideClass::Inline || layout.trailing == SideClass::Inline))
      return false;
  }
  return true;
}

// The line break the walk recorded last, unless a protected range keeps
// its gap as written.
const LineBreakGap* last_recorded_break(Walk& walk) {
  const std::vector<LineBreakGap>& breaks = walk.inventory.line_breaks;
  if (breaks.empty()) return nullptr;
  const LineBreakGap& last = breaks.back();
  const bool kept = last.start == last.end ? walk.protected_ranges.holds(last.start)
                                           : walk.protected_ranges.overlaps(last.start, last.end);
  return kept ? nullptr : &last;
}

// The place the span [`start`, `end`) of a template attribute value being
// planned has once this pass has laid out the value's start tag, when it
// stands on the first line of its attribute: the tag broken or joined by
// this pass, not as the text has it. Measured where the text has it, an
// expression of a fragment value would break when its tag stands joined,
// break the tag in the next pass, and be measured again where that left it:
// the tag and the expression would each follow the other one pass late.
std::optional<LinePlace> planned_place(Walk& walk, uint64_t start, uint64_t end) {
  if (walk.value_tags.empty()) return std::nullopt;
  const Walk::ValueTag& tag = walk.value_tags.back();
  if (tag.places == nullptr || !tag.places->laid_out || start < tag.start || end > tag.end) return std::nullopt;
  return tag.places->laid_out->place(walk.index, tag.item, start, end);
}

// The characters after `position` of the template attribute value being
// planned up to the end of its line once this pass has laid out the value's
// start tag, for a position after an expression that has a planned place
// (`planned_place`).
uint64_t planned_suffix_after(Walk& walk, uint64_t position) {
  const Walk::ValueTag& tag = walk.value_tags.back();
  return tag.places->laid_out->suffix_after(walk.index, tag.item, position)
      .value_or(walk.index.width_to_line_end(position));
}

// The column `position` stands at in this pass's output when a start tag
// before it on its line is laid out by the pass otherwise than the text has
// it (`Walk::relaid_tag_end`): the text between the two keeps its width, so
// `position` moves with the tag's end. None when a line break of the text,
// one the pass records or a multi-line expression element stands between.
// Measured at its column in the text instead, an expression element after
// the end tag of an element whose start tag the pass breaks would be
// formatted for the line the joined tag gave it, and stay broken for good.
std::optional<uint64_t> column_after_relaid_tag(Walk& walk, uint64_t position) {
  const std::optional<Walk::ColumnAt>& tag_end = walk.relaid_tag_end;
  if (!tag_end || tag_end->at > position || walk.index.line_start(position) > tag_end->at) return std::nullopt;
  if (const std::vector<LineBreakGap>& breaks = walk.inventory.line_breaks;
      !breaks.empty() && breaks.back().start >= tag_end->at)
    return std::nullopt;
  if (const auto& written = walk.last_lines_written; written && written->end > tag_end->at) return std::nullopt;
  return tag_end->column + walk.index.column(position) - walk.index.column(tag_end->at);
}

// The column the start tag at `tag_start` will start at: where a line break
// recorded just before it puts it, or its place in the value it stands in,
// or where a start tag the pass lays out before it on its line leaves it,
// or its column in the text.
std::expected<uint64_t, TemplateFormatFailure> tag_start_column(Walk& walk, uint64_t tag_start) {
  if (const LineBreakGap* last = last_recorded_break(walk); last != nullptr && last->end == tag_start)
    return last->indent;
  if (const std::optional<LinePlace> place = planned_place(walk, tag_start, tag_start)) return place->column;
  if (const std::optional<uint64_t> moved = column_after_relaid_tag(walk, tag_start)) return *moved;
  return layout_column(walk.index, tag_start);
}

// The places of the items of `tag` (recorded as `layout`, its positions
// local to a scope at `base`) in the layout this pass gives it; none when a
// protected range keeps a line break of a gap between its items (see
// `StartTagPlaces::measure_around`). A range over an attribute alone (a
// `fmt: skip` target) leaves the gaps around it to the rewrite: the tag is
// laid out as any other, and the expressions of its template values are
// measured where the layout puts them. Measured where the text has them
// instead, such an expression would break for the joined tag one pass and
// the tag for the broken expression the next, each a pass behind the other.
std::expected<std::optional<StartTagPlaces>, TemplateFormatFailure> planned_places(Walk& walk,
                                                                                  const tp::HtmlStartTag& tag,
                                                                                  uint64_t base,
                                                                                  const StartTagLayout& layout) {
  const uint64_t tag_start = tag.token.start_index + base;
  const uint64_t start_column = TOLVO_TRY(tag_start_column(walk, tag_start));
  if (!walk.protected_ranges.overlaps(tag_start, tag.token.end_index + base))
    return TOLVO_TRY(StartTagPlaces::measure(walk.index.text(), layout, start_column));
  return StartTagPlaces::measure_around(walk.index.text(), walk.newline, layout, start_column,
                                        walk.protected_ranges);
}

// The indentation the line `position` stands on (a line as `ExpressionRuns`
// reads it) has once this pass's edits are made. A line that begins where a
// gap this pass turns into a line break ends is indented as that break
// says; one that begins at the last line break of an expression element the
// pass writes over several lines, as the element's last line; any other
// keeps the indentation it has in the text. The walk has recorded every gap
// and every element before `position` by then, in text order, so the last
// one recorded of each is the only one that can begin its line. Read from
// the text alone, an element after other content on a line that the pass
// moves would be placed from where the line was, and each pass would settle
// one more level of a nest of such elements.
uint64_t planned_line_indent(Walk& walk, uint64_t position) {
  const uint64_t line = walk.runs.continued_line_start(position);
  std::optional<uint64_t> indent;
  uint64_t begins = 0;  // where the line begins once the pass's edits are made
  if (const LineBreakGap* last = last_recorded_break(walk);
      last != nullptr && last->end <= position && last->end >= line) {
    indent = last->indent;
    begins = last->end;
  }
  if (const auto& written = walk.last_lines_written;
      written && written->end <= position && written->end >= line && (!indent || written->end > begins))
    indent = written->indent;
  return indent ? *indent : walk.runs.line_indent(position);
}

// Whether this pass writes a line break at the start of the body of
// `element`, the item at `index` of the body of `holder` (the innermost
// body when none is given): before its first
// child, where that body's layout puts one once the walk reaches it. Only a
// body the pass surely lays out again is read ahead (the element enabled,
// its column fixed, no comment inside it and no protected range over it);
// for any other the answer is false.
bool breaks_body_start(Walk& walk, const PlanScope& scope, const tp::NodeWithBody& element, size_t index,
                       const BodyFrame* holder = nullptr) {
  const BodyFrame& frame = holder != nullptr ? *holder : walk.innermost();
  const BodyLayout& layout = frame.layout;
  const bool enabled = index < layout.enabled.size() ? layout.enabled[index] != 0 : frame.enabled;
  if (!scope.layout_enabled || !enabled || layout.fixed[index] == 0) return false;
  const tp::HtmlStartTag& tag = element.start_tag;
  const LayoutClass element_class = classify_layout_tag(tag.name.content);
  if (element_class == LayoutClass::Verbatim || !gaps_may_break(element_class) || !tag.comments.empty()) return false;
  const uint64_t start = tag.token.start_index + scope.base;
  const uint64_t body_start = tag.token.end_index + scope.base;
  const uint64_t body_end = element.end_tag.token.start_index + scope.base;
  const uint64_t end = element.end_tag.token.end_index + scope.base;
  if (start > body_start || body_start > body_end || body_end > end || end > walk.index.text().size()) return false;
  const CommentMap& comments = walk.inventory.comments;
  if (comments.first_row_from(start) != comments.first_row_from(end) || walk.protected_ranges.overlaps(start, end))
    return false;
  std::vector<const tp::TemplateElement*>& items = walk.ahead_items;
  items.clear();
  for (const tp::TemplateElement& item : element.body.elements) items.push_back(&item);
  compute_item_layouts(items, tag.name.content, walk.control_layouts, walk.ahead_layouts);
  if (!all_items_block(walk.ahead_layouts.data(), items.size())) return false;
  // The first entry ends the body's first gap; the first entry with a
  // leading class gives the gap its kind.
  std::optional<uint64_t> gap_end;
  SideClass after = SideClass::None;
  for (size_t i = 0; i < items.size() && after == SideClass::None; ++i) {
    const ItemLayout& item_layout = walk.ahead_layouts[i];
    if (!is_body_entry(*items[i], item_layout)) continue;
    if (!gap_end) gap_end = element_span(*items[i]).start + scope.base;
    after = item_layout.leading;
  }
  return gap_kind(element_class, SideClass::None, after, body_start == gap_end.value_or(body_end)) == GapKind::Break;
}

// The start tag that follows the expression element ending at `end` on its
// way to the end of its body: the first element among the items `following`
// the expression, with only text between; its index among the items of the
// innermost body, and its absolute span. None when the first item after the
// texts is another expression, or none follows.
struct FollowingTag {
  const tp::Node* node = nullptr;
  size_t index = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};
std::optional<FollowingTag> following_tag(Walk& walk, const PlanScope& scope, uint64_t end,
                                          std::span<const tp::TemplateElement* const> following) {
  for (const tp::TemplateElement* const& item : following) {
    if (std::holds_alternative<tp::Text>(item->value)) continue;
    const tp::Node* node = item->node();
    if (node == nullptr) return std::nullopt;
    const tp::HtmlStartTag& tag = node->start_tag();
    const FollowingTag next{node, static_cast<size_t>(&item - walk.innermost().layout.items.data()),
                            tag.token.start_index + scope.base, tag.token.end_index + scope.base};
    if (next.start < end || next.end > walk.index.text().size()) return std::nullopt;
    return next;
  }
  return std::nullopt;
}

// The places of the items of the start tag of `node`, an element that
// formatting is `enabled` for, laid out from `column`, ahead of the walk
// reaching it. A tag with comments is measured around the ranges its own
// suppression walk protects (`StartTagPlaces::measure_around`); the caller
// makes sure no range recorded before it touches it. None when the tag's
// layout steps or its suppression walk fail on it, or its ranges keep a gap
// whose line the layout does not know.
std::optional<StartTagPlaces> places_from(Walk& walk, const PlanScope& scope, const tp::Node& node, uint64_t column,
                                          bool enabled = true) {
  StartTagLayout layout;
  if (!start_tag_layout_into(scope, node, column, layout)) return std::nullopt;
  const tp::HtmlStartTag& tag = node.start_tag();
  std::vector<ProtectedRange> ranges;
  if (!tag.comments.empty() || !enabled) {
    if (!start_tag_suppression_walk(tag, scope.base, enabled, ranges)) return std::nullopt;
  }
  const std::string_view text = walk.index.text();
  if (ranges.empty()) {
    auto places = StartTagPlaces::measure(text, layout, column);
    if (!places) return std::nullopt;
    return std::move(*places);
  }
  ProtectedRangeQueries queries(ranges, text.size());
  auto places = StartTagPlaces::measure_around(text, walk.newline, layout, column, queries);
  if (!places || !*places) return std::nullopt;
  return std::move(**places);
}

// A start tag on the line of the expression element ending at `end` in
// this pass's output: the first element after it, passing over texts and
// the end tags of the bodies the element is the last item of, with no line
// break between in the text and none the pass makes there. `following` are
// the items after the element in its body (the innermost). None when
// another expression comes first, the line ends first, or the root body of
// a template attribute value ends first.
struct TagOnLine {
  FollowingTag tag;  // `index` among the items of the body holding it
  const BodyFrame* holder = nullptr;  // that body
};

// The first line break of `layout` not yet recorded in a gap from `from` to
// `to`, if it holds one.
const LineBreakGap* break_between(const BodyLayout& layout, uint64_t from, uint64_t to) {
  for (size_t k = layout.next_break; k < layout.breaks.size(); ++k) {
    const LineBreakGap& gap = layout.breaks[k];
    if (gap.start >= from && gap.end <= to) return &gap;
    if (gap.start >= to) break;
  }
  return nullptr;
}

// Whether the element `item`, the item at `index` of the body of `frame`,
// stays whole on the line ending at `line_end` however the pass lays it
// out, so that the line goes on after it: its start tag has neither an
// attribute nor a comment (nothing to break at), its body holds only text
// and the pass does not open it, and the text writes it on one line.
bool stays_whole_on_line(Walk& walk, const BodyFrame& frame, const tp::TemplateElement& item, size_t index,
                         uint64_t line_end) {
  const tp::Node* node = item.node();
  if (node == nullptr) return false;
  const tp::HtmlStartTag& tag = node->start_tag();
  if (!tag.attrs.empty() || !tag.comments.empty()) return false;
  const ItemSpan span = element_span(item);
  const uint64_t start = span.start + frame.scope.base;
  const uint64_t end = span.end + frame.scope.base;
  if (end > line_end || start > end || walk.protected_ranges.overlaps(start, end)) return false;
  if (vesk::find_line_break(walk.index.text(), start, end) != end) return false;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
  if (with_body == nullptr) return true;
  for (const tp::TemplateElement& child : with_body->body.elements)
    if (!std::holds_alternative<tp::Text>(child.value)) return false;
  return !breaks_body_start(walk, frame.scope, *with_body, index, &frame);
}

// `line_break` is where the pass ends the element's line first, when a
// line break it makes in a gap comes before any start tag on the text's line.
// A start tag that stays whole on the line (`stays_whole_on_line`) is passed
// over: the line goes on to the next.
std::optional<TagOnLine> tag_on_expression_line(Walk& walk, uint64_t end,
                                                std::span<const tp::TemplateElement* const> following,
                                                std::optional<uint64_t>& line_break) {
  const uint64_t line_end = walk.index.line_end(end);
  line_break.reset();
  // Whether the pass breaks the line in a gap of `layout` between `from`
  // and `to` (noted in `line_break` when on the element's line).
  const auto breaks_before = [&](const BodyLayout& layout, uint64_t from, uint64_t to) {
    const LineBreakGap* gap = break_between(layout, from, to);
    if (gap != nullptr && gap->start < line_end) line_break = gap->start;
    return gap != nullptr;
  };
  size_t frame_at = walk.open_frames;  // the body searched is the frame below
  std::span<const tp::TemplateElement* const> items = following;
  while (frame_at > 0) {
    BodyFrame& frame = *walk.frames[frame_at - 1];
    for (const tp::TemplateElement* const& item : items) {
      const uint64_t start = element_span(*item).start + frame.scope.base;
      if (start > line_end) return std::nullopt;
      if (std::holds_alternative<tp::Text>(item->value)) continue;
      const tp::Node* node = item->node();
      if (node == nullptr || breaks_before(frame.layout, end, start)) return std::nullopt;
      const size_t index = static_cast<size_t>(&item - frame.layout.items.data());
      if (stays_whole_on_line(walk, frame, *item, index, line_end)) continue;
      const tp::HtmlStartTag& tag = node->start_tag();
      const TagOnLine found{
          {node, index, tag.token.start_index + frame.scope.base, tag.token.end_index + frame.scope.base}, &frame};
      if (found.tag.start < end || found.tag.end > walk.index.text().size()) return std::nullopt;
      return found;
    }
    // The body ends on the line: it goes on after the end tag of the
    // element whose body it is, among the items after that element.
    if (frame.element == nullptr || frame_at < 2 || breaks_before(frame.layout, end, UINT64_MAX))
      return std::nullopt;
    const BodyFrame& outer = *walk.frames[frame_at - 2];
    items = std::span<const tp::TemplateElement* const>(outer.layout.items).subspan(outer.next);
    --frame_at;
  }
  return std::nullopt;
}

// Whether the expression `value` comes back from the provider on one line at
// `width` (or is kept as written, at every width).
std::expected<bool, TemplateFormatFailure> one_line_at(Walk& walk, std::string_view value, uint64_t width) {
  const std::optional<std::string_view> formatted =
      TOLVO_TRY(walk.expressions.format_expression(value, width, walk.newline));
  return !formatted || !has_line_break(*formatted);
}

// The room of an expression element before a start tag on its line: the
// characters after the element the pass leaves on its line, and the start
// of the tag when the pass must break it for the element.
struct RoomBeforeTag {
  uint64_t suffix = 0;
  std::optional<uint64_t> broken_tag;
};

// The room of the expression element whose expression is `value`, at
// `column`, beside a start tag (starting at `tag_start`, laid out from
// `tag_column`) after which its line ends `joined` characters after the
// element when the pass keeps the tag on one line, and `through_name`
// characters after it when the pass breaks the tag: the joined tag where
// the element's one-line layout fits beside it; else the broken tag where
// that leaves it room, for an element the provider can break (not a name)
// and a tag the rewrite can break. None when neither holds.
std::expected<std::optional<RoomBeforeTag>, TemplateFormatFailure> room_beside_tag(
    Walk& walk, std::string_view value, uint64_t column, uint64_t joined, uint64_t through_name, uint64_t tag_column,
    uint64_t tag_start) {
  if (TOLVO_TRY(one_line_at(walk, value, expression_width(column, joined)))) return RoomBeforeTag{joined, std::nullopt};
  if (broken_item_column(tag_column) < kStartTagLineWidth && !TOLVO_TRY(one_line_at(walk, value, 0)) &&
      TOLVO_TRY(one_line_at(walk, value, expression_width(column, through_name))))
    return RoomBeforeTag{through_name, tag_start};
  return std::nullopt;
}

// The room of the expression element from `start` to `end`, whose expression is
// `value`, at `column` (written over lines whatever its room when
// `multiline`), when a start tag follows it on its line (`tag_on_expression_line`); `text_suffix` is
// what the element counts after it without one (the rest of its line in
// the text, or, `in_value_line`, of its line in a template attribute value
// whose tag the pass lays out: `planned_place`). The line ends where the pass
// ends it: at the end of the tag's name when the pass breaks the tag; with
// the whole tag when it joins it (the joined tag's first line and the text
// after it on its line, for a tag the text writes over lines; the text's
// line for one it writes on one line). The tag is laid out as the pass
// lays it out: from the element's own column when the element is written
// over lines (it hangs from the element's last line), else from its line's
// indentation. An element written on one line is never broken for the tag
// to stay whole: where the joined tag leaves it less than its one-line
// layout needs and the broken one does not, the pass breaks the tag; where
// neither does, the element breaks, and the tag hangs from its last line,
// laid out from there. Where the pass breaks the line in a gap before any
// start tag on it, the room reaches to that break. Measured from the
// text's line instead, the element would be broken for text the output
// does not put on its line, and its layout would depend on how the input
// happened to write the tag. None when no such tag follows and the pass
// does not break the line, or the tag cannot break (it has no attributes),
// or the pass does not lay it out knowably (a range recorded before it
// touches it, or one of its own keeps a gap over lines: `places_from`).
std::expected<std::optional<RoomBeforeTag>, TemplateFormatFailure> room_before_tag(
    Walk& walk, std::string_view value, uint64_t start, uint64_t end, uint64_t column, bool multiline,
    std::span<const tp::TemplateElement* const> following, uint64_t text_suffix, bool in_value_line) {
  std::optional<uint64_t> line_break;
  const std::optional<TagOnLine> found = tag_on_expression_line(walk, end, following, line_break);
  if (!found && line_break)
    return RoomBeforeTag{std::min(text_suffix, walk.index.column(*line_break) - walk.index.column(end)), std::nullopt};
  if (!found || !found->holder->scope.layout_enabled) return std::nullopt;
  const PlanScope& tag_scope = found->holder->scope;
  const FollowingTag& next = found->tag;
  const tp::HtmlStartTag& tag = next.node->start_tag();
  // A tag without attributes has nowhere to break.
  if (tag.attrs.empty() || walk.protected_ranges.overlaps(next.start, next.end)) return std::nullopt;
  const BodyLayout& holder = found->holder->layout;
  const bool enabled = next.index < holder.enabled.size() ? holder.enabled[next.index] != 0 : found->holder->enabled;
  const std::string_view text = walk.index.text();
  const uint64_t to_tag = walk.index.column(next.start) - walk.index.column(end);
  const uint64_t through_name = walk.index.column(tag.name.end_index + tag_scope.base) - walk.index.column(end);
  const bool written_joined = vesk::find_line_break(text, next.start, next.end) == next.end;
  // What the element counts after it when the tag, laid out as `places`
  // says, stays on one line.
  const auto joined_suffix = [&](const StartTagPlaces& places) {
    if (written_joined) return text_suffix;
    const uint64_t through_tag = to_tag + places.first_line_characters();
    // Where the pass begins the tag's body with a line break, the line
    // ends with the tag, whatever the text writes after it on that line.
    const auto* with_body = std::get_if<tp::NodeWithBody>(&next.node->value);
    if (with_body != nullptr && breaks_body_start(walk, tag_scope, *with_body, next.index, found->holder))
      return through_tag;
    // In a template attribute value, the line goes on as the value's tag
    // lays the value out.
    if (in_value_line) return through_tag + planned_suffix_after(walk, places.first_line_end());
    return through_tag + walk.index.width_to_line_end(places.first_line_end());
  };
  // The room with the tag hung from the element's last line.
  const auto hung = [&]() -> std::optional<RoomBeforeTag> {
    const auto places = places_from(walk, tag_scope, *next.node, column, enabled);
    if (!places) return std::nullopt;
    return RoomBeforeTag{places->broken() ? through_name : joined_suffix(*places), std::nullopt};
  };
  if (multiline) return hung();
  // The tag stands on the element's first line: where the text writes the
  // element over lines and the pass on one line, the tag's line in the text
  // is the element's last, and the pass moves it back.
  const uint64_t line_column = planned_line_indent(walk, start);
  const auto places = places_from(walk, tag_scope, *next.node, line_column, enabled);
  if (!places) return std::nullopt;
  if (places->broken()) {
    if (TOLVO_TRY(one_line_at(walk, value, expression_width(column, through_name))))
      return RoomBeforeTag{through_name, std::nullopt};
    return hung();
  }
  if (const auto room = TOLVO_TRY(
          room_beside_tag(walk, value, column, joined_suffix(*places), through_name, line_column, next.start)))
    return *room;
  return hung();
}

// The room of the expression element ending at `end`, whose expression is
// `value`, at `column` (written over lines whatever its room when
// `multiline`), when the pass ends its line at a start tag among the items
// `following` it: the first element among them, with only text between on
// the element's line, whose body the pass begins with a line break
// (`breaks_body_start`), its tag kept on one line when laid out from
// `tag_column`. The line then ends with the tag; but as beside any other
// start tag (`room_before_tag`), an element written on one line is never
// broken for the tag to stay whole: where the joined tag leaves it less
// than its one-line layout needs and the broken one does not, the pass
// breaks the tag, and the line ends with the tag's name.
// None when no such tag follows: the element's line may then go on to the
// next element.
std::expected<std::optional<RoomBeforeTag>, TemplateFormatFailure> line_end_at_body_start(
    Walk& walk, const PlanScope& scope, std::string_view value, uint64_t end, uint64_t column, bool multiline,
    std::span<const tp::TemplateElement* const> following, uint64_t tag_column) {
  const std::optional<FollowingTag> next = following_tag(walk, scope, end, following);
  if (!next) return std::nullopt;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&next->node->value);
  if (with_body == nullptr || vesk::find_line_break(walk.index.text(), end, next->start) != next->start ||
      !breaks_body_start(walk, scope, *with_body, next->index))
    return std::nullopt;
  const auto places = places_from(walk, scope, *next->node, tag_column);
  if (!places || places->broken()) return std::nullopt;
  // A tag the text writes over lines (as an earlier pass breaks it beside
  // the element) is measured joined, as the pass lays it out.
  const bool written_joined = vesk::find_line_break(walk.index.text(), next->start, next->end) == next->end;
  const uint64_t joined = written_joined ? walk.index.column(next->end) - walk.index.column(end)
                                         : walk.index.column(next->start) - walk.index.column(end) +
                                               places->first_line_characters();
  const tp::HtmlStartTag& tag = next->node->start_tag();
  if (multiline || tag.attrs.empty() || walk.protected_ranges.overlaps(next->start, next->end))
    return RoomBeforeTag{joined, std::nullopt};
  const uint64_t through_name = walk.index.column(tag.name.end_index + scope.base) - walk.index.column(end);
  if (const auto room =
          TOLVO_TRY(room_beside_tag(walk, value, column, joined, through_name, tag_column, next->start)))
    return *room;
  return RoomBeforeTag{joined, std::nullopt};
}

// Whether no other expression element ends on the line the expression
// element at `start` begins once this pass has made its line breaks: none
// does in the text, or a line break the pass has recorded stands between the
// last one and the element.
bool begins_line_apart(Walk& walk, uint64_t start) {
  if (!walk.runs.ends_on_line_before(start)) return true;
  const LineBreakGap* last = last_recorded_break(walk);
  const std::optional<uint64_t> before = walk.runs.end_before(start);
  return last != nullptr && before && last->start >= *before && last->end <= start;
}

// The place of the expression element `expr` (from `start` to `end`) in the
// template attribute value being planned (`planned_place`). An element
// written on one line, alone on its line, is never broken for the value's
// tag to stay whole: where the joined tag leaves it less room than its
// one-line layout needs and the broken tag does not, the pass breaks the
// tag, and the element (and every value of the tag planned after it) is
// placed where the broken tag puts it. Measured on the joined tag, the
// element would break for text the output does not put on its line; the
// next pass would break the tag around it, and an element written over
// lines stays so.
std::expected<std::optional<LinePlace>, TemplateFormatFailure> planned_expression_place(Walk& walk,
                                                                                       const tp::Expr& expr,
                                                                                       uint64_t start, uint64_t end) {
  const std::optional<LinePlace> place = planned_place(walk, start, end);
  if (!place) return place;
  Walk::ValueTag& tag = walk.value_tags.back();
  Walk::TagPlaces& places = *tag.places;
  if (!places.broken || walk.lines.over_lines(start, expr.token.content) || walk.runs.shares_line(start))
    return place;
  const std::string_view value = walk.lines.expression(start, expr.value.content, expr.token.content);
  if (TOLVO_TRY(one_line_at(walk, value, expression_width(place->column, place->suffix))) ||
      TOLVO_TRY(one_line_at(walk, value, 0)))
    return place;
  const std::optional<LinePlace> broken = places.broken->place(walk.index, tag.item, start, end);
  if (!broken || !TOLVO_TRY(one_line_at(walk, value, expression_width(broken->column, broken->suffix))))
    return place;
  places.laid_out = std::move(places.broken);
  places.broken.reset();
  walk.inventory.start_tags[places.record].breaks_beside_expression = true;
  return broken;
}

// The expression step of one `{{ ... }}` item; `following` are the items
// after it in its body.
[[gnu::noinline]] std::expected<void, TemplateFormatFailure> plan_expression(
    Walk& walk, const PlanScope& scope, const tp::Expr& expr, uint64_t body_start,
    const std::optional<ParentTag>& parent, std::span<const tp::TemplateElement* const> following) {
  const uint64_t start = expr.token.start_index + scope.base;
  const uint64_t end = expr.token.end_index + scope.base;
  if (walk.protected_ranges.overlaps(start, end)) return {};
  if (holds_no_expression(expr.value.content) || walk.expressions.is_suppressed(expr.value.content)) return {};
  uint64_t column = TOLVO_TRY(layout_column(walk.index, start));
  uint64_t width = 0;  // the width the element's expression is formatted at
  const bool multiline = walk.lines.over_lines(start, expr.token.content);
  const std::string_view value = walk.lines.expression(start, expr.value.content, expr.token.content);
  bool shares_line = walk.runs.shares_line(start);
  // An element written right after its parent's start tag that shares its
  // line in the text only across line breaks this pass makes (before its
  // parent's tag, and at the start of the body of a tag after it) stands on
  // a line of its own once the pass is done: it is measured so now, with the
  // rest of its line as the pass leaves it. Measured as sharing its line,
  // it would be formatted for more room than the next pass gives it, and a
  // nest of such elements would take a pass more to settle.
  const std::optional<LinePlace> place = TOLVO_TRY(planned_expression_place(walk, expr, start, end));
  std::optional<RoomBeforeTag> own_line_room;
  if (shares_line && !walk.columns_from_text && expr.token.start_index == body_start && parent && !place &&
      begins_line_apart(walk, start)) {
    // The tag hangs from the element's last line: the element's own column
    // when the element is written over lines.
    const uint64_t tag_column = multiline ? parent->column : planned_line_indent(walk, start);
    // Its column, as measured below: its parent's, or where the parent's
    // tag as laid out leaves it.
    const auto& after_tag = walk.column_after_tag;
    const uint64_t own_column = after_tag && after_tag->at == start ? after_tag->column : parent->column;
    own_line_room =
        TOLVO_TRY(line_end_at_body_start(walk, scope, value, end, own_column, multiline, following, tag_column));
    shares_line = !own_line_room;
  }
  bool placed_from_text = false;  // the element's column is the text's, deeper than the pass's
  if (shares_line) {
    // One of several elements on a line: measured from the line's
    // indentation alone, and broken over lines indented from there, so that
    // neither the elements after it nor where the ones before it left off
    // narrow its room (which would break every element of a long line, each
    // deeper than the last). The indentation is the deeper of the line's in
    // the text and once the pass's edits are made: a line the pass moves
    // deeper (the lines of a nest after such elements) is measured where the
    // pass puts it, and the nest settles in one pass; one it moves back is
    // measured where the text has it, and at its new place by the next pass.
    const uint64_t text_indent = walk.runs.line_indent(start);
    const uint64_t planned_indent = planned_line_indent(walk, start);
    column = std::max(text_indent, planned_indent);
    placed_from_text = text_indent > planned_indent;
    width = expression_width(column, 0);
  } else {
    // In a template attribute value, the value's place follows the layout
    // the value's tag gets beside the element (`planned_expression_place`),
    // which a tag noted before the element on its line does not know.
    if (const std::optional<uint64_t> moved = column_after_relaid_tag(walk, start)) column = *moved;
    if (place) column = place->column;
    if (expr.token.start_index == body_start && parent) column = parent->column;
    if (const auto& after_tag = walk.column_after_tag; after_tag && after_tag->at == start)
      column = after_tag->column;
    uint64_t suffix = 0;
    if (own_line_room) {
      suffix = own_line_room->suffix;
      if (own_line_room->broken_tag) walk.tag_broken_beside_expression = *own_line_room->broken_tag;
    } else {
      suffix = place ? place->suffix : TOLVO_TRY(suffix_width(walk.index, end));
      if (const auto room = TOLVO_TRY(room_before_tag(walk, value, start, end, column, multiline, following, suffix,
                                                      place.has_value()))) {
        suffix = room->suffix;
        if (room->broken_tag) walk.tag_broken_beside_expression = *room->broken_tag;
      }
    }
    width = expression_width(column, suffix);
  }
  const std::optional<std::string_view> formatted =
      TOLVO_TRY(walk.expressions.format_expression(value, width, walk.newline));
  if (!formatted) return {};  // kept as written
  std::string text = expression_element_text(*formatted, column, walk.newline, multiline);
  // A text that would read back otherwise in its place (closing a value
  // around it, or a string the parser pairs differently) is not written:
  // the element keeps the text the parser read.
  if (text != expr.token.content && (holds_enclosing_quote(text, scope.quotes) || !reads_as_one_element(text)))
    return {};
  if (has_line_break(text)) {
    walk.last_lines_written = Walk::WrittenLines{end, column};
    if (placed_from_text) walk.columns_from_text = true;
  }
  walk.inventory.replacements.push_back({std::move(text), start, end});
  return {};
}

// Whether something other than whitespace stands before `start` on its
// line of `text`. Only the whitespace right before it is read: each run of
// it comes before one item, so a page written on one line is read once.
bool follows_content_on_line(std::string_view text, uint64_t start) {
  if (start > text.size()) return false;
  for (uint64_t at = start; at > 0; --at) {
    const char c = text[at - 1];
    if (c == '\n' || c == '\r') return false;
    if (c != ' ' && c != '\t' && c != '\f') return true;
  }
  return false;
}

// The column the element `node`, an item of a body of `scope` at `column`,
// is laid out from: its own column, unless it keeps its place in the text
// after other content on its line; then the indentation of that line (lines
// as `ExpressionRuns` reads them), from which its start tag's attribute
// lines, closing delimiter and values and its body's lines and end tag are
// placed and measured, and whether its start tag fits on one line is
// decided. Laid out from where it stands, each element of a long line of
// inline elements would hang its lines from where the one before it left
// off, deeper and deeper: output growing as the square of the line.
uint64_t element_column(Walk& walk, const PlanScope& scope, const tp::Node& node, uint64_t column, bool indented) {
  const uint64_t start = node.start_tag().token.start_index + scope.base;
  if (indented || !follows_content_on_line(walk.index.text(), start)) return column;
  return planned_line_indent(walk, start);
}

// Where the text after the start tag recorded as `layout` stands when the
// pass breaks the tag: after its delimiter, which starts the tag's last line
// at the tag's column.
Walk::ColumnAt broken_tag_end(std::string_view text, const StartTagLayout& layout) {
  return {layout.delimiter_end,
          layout.column + count_characters(text.substr(layout.delimiter_start,
                                                       layout.delimiter_end - layout.delimiter_start))};
}

// Where the text after `tag` (recorded as `layout`, its positions local to
// a scope at `base`) stands once this pass lays the tag out as `places`
// says from `start_column`: after its delimiter on its last line when
// broken, after its first line when joined.
Walk::ColumnAt tag_end_in_layout(std::string_view text, const StartTagLayout& layout, const StartTagPlaces& places,
                                 uint64_t start_column) {
  if (!places.broken()) return {places.first_line_end(), start_column + places.first_line_characters()};
  return broken_tag_end(text, layout);
}

// Whether something before `tag_start` on its line of the text moves in
// ways the plan does not follow: a start tag laid out around a comment or
// a protected range, or an expression element the pass writes over lines,
// ends there.
bool moved_before(const Walk& walk, uint64_t tag_start) {
  const uint64_t line_start = walk.index.line_start(tag_start);
  const auto before_on_line = [&](uint64_t end) { return end >= line_start && end <= tag_start; };
  return (walk.unplaced_tag_end && before_on_line(*walk.unplaced_tag_end)) ||
         (walk.last_lines_written && before_on_line(walk.last_lines_written->end));
}

// Notes for the expression elements after the start tag `tag` on its line
// (recorded as `layout`, its positions local to a scope at `base`) where the
// pass puts the text after it (`Walk::relaid_tag_end`), when the pass lays
// the tag out on other lines than the text has it or from another column.
// A tag whose layout a protected range or a comment may keep as written
// ends the note: what follows it is measured where the text has it.
std::expected<void, TemplateFormatFailure> note_relaid_tag_end(Walk& walk, const tp::HtmlStartTag& tag,
                                                               uint64_t base, const StartTagLayout& layout) {
  const uint64_t tag_start = tag.token.start_index + base;
  const uint64_t tag_end = tag.token.end_index + base;
  if (!tag.comments.empty() || walk.protected_ranges.overlaps(tag_start, tag_end)) {
    walk.unplaced_tag_end = tag_end;
    walk.relaid_tag_end.reset();
    return {};
  }
  if (!walk.runs.starts_on_line_after(tag_end)) return {};
  const std::string_view text = walk.index.text();
  const uint64_t text_column = walk.index.column(tag_start);
  const uint64_t start_column = TOLVO_TRY(tag_start_column(walk, tag_start));
  const StartTagPlaces places = TOLVO_TRY(StartTagPlaces::measure(text, layout, start_column));
  if (!places.relaid() && !places.broken() && start_column == text_column) return {};
  // A tag the pass keeps on one line ends where it starts from: taken from
  // the text, that column holds only when nothing before the tag on its
  // line moves in ways the plan does not follow. A broken tag ends on a
  // line of its own.
  if (!places.broken() && start_column == text_column && moved_before(walk, tag_start)) {
    walk.relaid_tag_end.reset();
    return {};
  }
  walk.relaid_tag_end = tag_end_in_layout(text, layout, places, start_column);
  return {};
}

// The start-tag steps of one element: spans, suppression, comments, layout
// record, code-bearing values and the nested plans of template values.
[[gnu::noinline]] std::expected<void, TemplateFormatFailure> plan_start_tag(Walk& walk, const PlanScope& scope,
                                                                           const tp::Node& node, bool enabled,
                                                                           uint64_t column, uint64_t depth) {
  const tp::HtmlStartTag& tag = node.start_tag();
  // The layout record is written where the inventory keeps it, and taken
  // back when it is not to be kept or a step before its place in the walk
  // fails.
  std::vector<StartTagLayout>& start_tags = walk.inventory.start_tags;
  start_tags.emplace_back();
  std::vector<uint8_t> attribute_enabled;
  auto tag_steps = [&]() -> std::expected<void, TemplateFormatFailure> {
    TOLVO_TRY_VOID(start_tag_layout_into(scope, node, column, start_tags.back()));
    // Without a tag comment an enabled tag stays enabled throughout and
    // protects nothing: the walk is not needed, and an empty list reads as
    // every attribute enabled.
    if (!enabled || !tag.comments.empty())
      attribute_enabled =
          TOLVO_TRY(start_tag_suppression_walk(tag, scope.base, enabled, walk.inventory.protected_ranges));
    return associate_start_tag_comments(walk.inventory.comments, tag, scope.local_source, scope.base);
  };
  if (auto done = tag_steps(); !done || !scope.layout_enabled) {
    start_tags.pop_back();
    TOLVO_TRY_VOID(std::move(done));
  } else {
    if (walk.tag_broken_beside_expression == tag.token.start_index + scope.base)
      start_tags.back().breaks_beside_expression = true;
    TOLVO_TRY_VOID(note_relaid_tag_end(walk, tag, scope.base, start_tags.back()));
  }
  if (scope.format_expressions) {
    TOLVO_TRY_VOID(format_attribute_values(tag, scope.base, walk.newline, column, scope.quotes,
                                           walk.protected_ranges, walk.expressions, walk.inventory.replacements));
  }
  const auto is_template_value = [](const tp::HtmlAttr& attr) {
    return attr.kind == tp::HtmlAttrKind::Template && attr.inner_value.has_value();
  };
  if (std::none_of(tag.attrs.begin(), tag.attrs.end(), is_template_value)) return {};
  Walk::TagPlaces places;
  if (scope.layout_enabled) {
    StartTagLayout& layout = start_tags.back();
    places.record = start_tags.size() - 1;
    places.laid_out = TOLVO_TRY(planned_places(walk, tag, scope.base, layout));
    if (places.laid_out && !places.laid_out->broken() && !layout.breaks_beside_expression) {
      layout.breaks_beside_expression = true;
      auto broken = planned_places(walk, tag, scope.base, layout);
      layout.breaks_beside_expression = false;
      places.broken = TOLVO_TRY(std::move(broken));
      if (places.broken && !places.broken->broken()) places.broken.reset();
    }
  }
  struct ValueTagOnExit {
    Walk& walk;
    size_t size;
    ~ValueTagOnExit() { walk.value_tags.resize(size); }
  } value_tag_on_exit{walk, walk.value_tags.size()};
  size_t position = 0;
  for (const tp::HtmlAttr& attr : tag.attrs) {
    const size_t at = position++;
    if (!is_template_value(attr)) continue;
    if (depth + 1 > kMaxTemplateNesting)
      return too_deep(attr.token.start_index + scope.base, attr.token.end_index + scope.base);
    const AttributeFragment fragment = unwrap_fragment(attr.inner_value->content);
    auto nested = tp::parse_template_source(fragment.content, tp::ExpressionLanguageCode::Python);
    if (!nested)
      return std::unexpected(TemplateFormatFailure::invariant(
          "nested template parsed in the outer document but not in the formatter: " +
          tp::build_parse_diagnostic(nested.error()).message));
    PlanScope inner;
    inner.source = scope.source;
    inner.local_source = fragment.content;
    inner.comments = &nested->comments;
    inner.base = scope.base + attr.inner_value->start_index + fragment.offset;
    inner.base_indent = column + (fragment.is_fragment ? 4 : 2);
    if (fragment.is_fragment) inner.closing_indent = column + 2;
    inner.layout_enabled = scope.layout_enabled;
    inner.format_expressions = scope.format_expressions;
    inner.quotes = scope.quotes.with(attr.quote_char);
    GapCommentIndex nested_gaps(nested->comments, &walk.inventory.comments, inner.base);
    const bool attr_enabled = at < attribute_enabled.size() ? attribute_enabled[at] != 0 : enabled;
    const uint64_t attr_start = attr.token.start_index + scope.base;
    const std::optional<size_t> item = places.laid_out ? places.laid_out->item_at(attr_start) : std::nullopt;
    walk.value_tags.resize(value_tag_on_exit.size);
    walk.value_tags.push_back({item ? &places : nullptr, item.value_or(0), attr_start,
                               attr.token.end_index + scope.base});
    TOLVO_TRY_VOID(plan_body(walk, inner, nested_gaps, nested->elements, 0, fragment.content.size(), std::nullopt,
                        attr_enabled, depth + 1));
  }
  return {};
}

// For the start tag `tag` (recorded as `layout`, its positions local to a
// scope at `base`) in a template attribute value, followed on its line by
// the expression element from `start` to `end` (`between` characters after the
// tag, its expression `value`, `after` the items after it), which does not
// fit its line beside the tag joined: where the pass keeps the value's tag
// on one line but can break it, and this tag joined leaves the element room
// enough once the value's tag is broken, the value's tag breaks, and the
// column the element stands at is given. A line break in the value breaks
// the value's tag anyway: broken first, this tag stays whole. Broken after
// it instead, this tag would be joined again by the next pass (where the
// value's tag, broken, leaves it room), and broken again by the one after.
std::expected<std::optional<uint64_t>, TemplateFormatFailure> break_value_tag_first(
    Walk& walk, const tp::HtmlStartTag& tag, uint64_t base, const StartTagLayout& layout, uint64_t between,
    uint64_t start, uint64_t end, std::string_view value, std::span<const tp::TemplateElement* const> after) {
  if (walk.value_tags.empty()) return std::nullopt;
  Walk::ValueTag& value_tag = walk.value_tags.back();
  const uint64_t tag_start = tag.token.start_index + base;
  if (value_tag.places == nullptr || !value_tag.places->broken || tag_start < value_tag.start ||
      end > value_tag.end)
    return std::nullopt;
  Walk::TagPlaces& places = *value_tag.places;
  std::swap(places.laid_out, places.broken);
  const auto fits = [&]() -> std::expected<std::optional<uint64_t>, TemplateFormatFailure> {
    const std::optional<StartTagPlaces> own = TOLVO_TRY(planned_places(walk, tag, base, layout));
    if (!own || own->broken()) return std::nullopt;
    const uint64_t column = TOLVO_TRY(tag_start_column(walk, tag_start)) + own->first_line_characters() + between;
    uint64_t suffix = planned_suffix_after(walk, end);
    if (const auto room = TOLVO_TRY(room_before_tag(walk, value, start, end, column, false, after, suffix, true)))
      suffix = room->suffix;
    if (!TOLVO_TRY(one_line_at(walk, value, expression_width(column, suffix)))) return std::nullopt;
    return column;
  };
  auto column = fits();
  if (!column || !*column) {
    std::swap(places.laid_out, places.broken);
    return column;
  }
  places.broken.reset();
  walk.inventory.start_tags[places.record].breaks_beside_expression = true;
  return column;
}

// For the start tag of `node`, an element without a body just planned, when
// an expression element follows it on its line (glued to it, or after
// blanks) and shares that line with no other one: notes for the element's
// expression step the column it stands at once the pass lays the tag out
// (after the tag's delimiter on the tag's last line when broken, after the
// whole tag when joined), and breaks the tag when, joined, it would leave
// the element less room than its one-line layout needs while broken it
// would not. Measured where the text has it, an element after a tag the
// pass breaks would be formatted for the column the joined tag gave it.
std::expected<void, TemplateFormatFailure> place_expression_after_tag(
    Walk& walk, const PlanScope& scope, const tp::Node& node, std::span<const tp::TemplateElement* const> following) {
  if (!scope.layout_enabled || !scope.format_expressions || following.empty()) return {};
  size_t at = 0;
  if (const auto* blank = std::get_if<tp::Text>(&following[0]->value)) {
    const std::string_view content = blank->token.content;
    if (content.find_first_not_of(" \t") != std::string_view::npos) return {};
    at = 1;
  }
  if (at >= following.size()) return {};
  const auto* expr = std::get_if<tp::Expr>(&following[at]->value);
  std::vector<StartTagLayout>& start_tags = walk.inventory.start_tags;
  const tp::HtmlStartTag& tag = node.start_tag();
  const uint64_t tag_start = tag.token.start_index + scope.base;
  const uint64_t tag_end = tag.token.end_index + scope.base;
  if (expr == nullptr || start_tags.empty() || start_tags.back().tag_start != tag_start || tag.attrs.empty())
    return {};
  const uint64_t start = expr->token.start_index + scope.base;
  const uint64_t end = expr->token.end_index + scope.base;
  if (walk.protected_ranges.overlaps(tag_end, end) || walk.runs.shares_line(start) ||
      holds_no_expression(expr->value.content) || walk.expressions.is_suppressed(expr->value.content))
    return {};
  const std::string_view value = walk.lines.expression(start, expr->value.content, expr->token.content);
  StartTagLayout& layout = start_tags.back();
  const std::string_view text = walk.index.text();
  const uint64_t start_column = TOLVO_TRY(tag_start_column(walk, tag_start));
  // Laid out as the pass lays it out, around the ranges of a tag comment
  // or the ones recorded before; a tag whose delimiter the ranges keep off
  // its own line is left where the text has it.
  const std::optional<StartTagPlaces> places = TOLVO_TRY(planned_places(walk, tag, scope.base, layout));
  if (!places || (places->broken() && !places->delimiter_starts_line())) return {};
  const uint64_t between = walk.index.column(start) - walk.index.column(tag_end);
  const uint64_t broken_column = broken_tag_end(text, layout).column + between;
  if (places->broken()) {
    walk.column_after_tag = Walk::ColumnAt{start, broken_column};
    return {};
  }
  const uint64_t joined_column = start_column + places->first_line_characters() + between;
  walk.column_after_tag = Walk::ColumnAt{start, joined_column};
  if (walk.lines.over_lines(start, expr->token.content) || broken_item_column(layout.column) >= kStartTagLineWidth)
    return {};
  const std::span<const tp::TemplateElement* const> after = following.subspan(at + 1);
  // Whether the element stays on one line at `column`, measured as its
  // expression step measures it.
  const auto one_line_from = [&](uint64_t column) -> std::expected<bool, TemplateFormatFailure> {
    uint64_t suffix = TOLVO_TRY(suffix_width(walk.index, end));
    if (const auto room = TOLVO_TRY(room_before_tag(walk, value, start, end, column, false, after, suffix, false)))
      suffix = room->suffix;
    return one_line_at(walk, value, expression_width(column, suffix));
  };
  if (TOLVO_TRY(one_line_from(joined_column)) || TOLVO_TRY(one_line_at(walk, value, 0))) return {};
  if (const std::optional<uint64_t> column =
          TOLVO_TRY(break_value_tag_first(walk, tag, scope.base, layout, between, start, end, value, after))) {
    walk.column_after_tag = Walk::ColumnAt{start, *column};
    return {};
  }
  if (!TOLVO_TRY(one_line_from(broken_column))) return {};
  layout.breaks_beside_expression = true;
  if (walk.protected_ranges.overlaps(tag_start, tag_end)) {
    // Ranges may keep a gap that the broken layout writes otherwise.
    const std::optional<StartTagPlaces> broken = TOLVO_TRY(planned_places(walk, tag, scope.base, layout));
    if (!broken || !broken->delimiter_starts_line()) {
      layout.breaks_beside_expression = false;
      return {};
    }
  }
  walk.column_after_tag = Walk::ColumnAt{start, broken_column};
  return {};
}

// The body steps of an element with a body that come before its body is
// planned: end-tag spans and comments, embedded and verbatim bodies, the
// nesting limit. Gives the scope of the body. `layout_class` is that of the
// element's name.
[[gnu::noinline]] std::expected<PlanScope, TemplateFormatFailure> element_body_scope(
    Walk& walk, const PlanScope& scope, const tp::NodeWithBody& node, uint64_t column, bool column_fixed,
    uint64_t depth, LayoutClass layout_class) {
  const tp::HtmlStartTag& tag = node.start_tag;
  TOLVO_TRY_VOID(check_token_span(scope, node.end_tag.token, "end tag"));
  TOLVO_TRY_VOID(check_token_span(scope, node.end_tag.name, "end tag name"));
  if (!node.end_tag.comments.empty())
    TOLVO_TRY_VOID(associate_end_tag_comments(walk.inventory.comments, node.end_tag, scope.base));
  const uint64_t inner_start = tag.token.end_index;
  const uint64_t inner_end = node.end_tag.token.start_index;
  const bool verbatim = layout_class == LayoutClass::Verbatim;
  // Only script and style bodies are embedded, and both are verbatim.
  if (auto kind = verbatim ? classify_embedded_body(tag.attrs, tag.name.content) : std::nullopt) {
    bool interpolation = false;
    for (const tp::TemplateElement& child : node.body.elements)
      interpolation = interpolation || std::holds_alternative<tp::Expr>(child.value);
    walk.inventory.embedded_bodies.push_back(
        {inner_start + scope.base, inner_end + scope.base, column, kind->variant, kind->language, interpolation});
  }
  if (verbatim) {
    const uint64_t start = inner_start + scope.base;
    const uint64_t end = inner_end + scope.base;
    if (start > end || !is_char_boundary(scope.source, start) || !is_char_boundary(scope.source, end))
      return span_failure(start, end, "verbatim body is not valid UTF-8 source");
    walk.inventory.verbatim_bodies.emplace_back(scope.source.substr(start, end - start));
  }
  if (depth + 1 > kMaxTemplateNesting)
    return too_deep(tag.token.start_index + scope.base, tag.token.end_index + scope.base);
  PlanScope inner = scope;
  inner.base_indent.reset();
  inner.closing_indent.reset();
  inner.layout_enabled = scope.layout_enabled && column_fixed && !verbatim;
  inner.format_expressions = scope.format_expressions && !verbatim;
  return inner;
}

// Whether one of the `count` items at `items` is a control tag by its name.
bool has_control_tag(const tp::TemplateElement* const* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const tp::Node* node = items[i]->node();
    if (node != nullptr && classify_control_tag(node->start_tag().name.content) != ControlTagKind::None) return true;
  }
  return false;
}

// The layouts of items none of which is a control tag, as far as a body
// whose gaps never break reads them: a whitespace or markup comment text is
// transparent on its leading side (as its full layout is), every other item
// inline.
void lay_out_texts_only(const tp::TemplateElement* const* items, size_t count, std::vector<ItemLayout>& out) {
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    ItemLayout layout{false, SideClass::Inline, SideClass::Inline, ControlTagKind::None};
    if (const auto* text = std::get_if<tp::Text>(&items[i]->value);
        text != nullptr && (is_structural_whitespace(text->token.content) || is_markup_comment_text(text->token.content))) {
      layout.leading = SideClass::None;
      layout.trailing = SideClass::Block;
    }
    out[i] = layout;
  }
}

// Steps 1 to 10 of a body: spans, suppression, comments, entries, gaps and
// columns, written into `out`. `parent_class` is the layout class of the
// parent's name (Root without a parent). The working lists are read and
// written through plain pointers and counts kept here: nothing else writes
// them while the body is laid out.
[[gnu::noinline]] std::expected<void, TemplateFormatFailure> plan_body_layout(
    Walk& walk, const PlanScope& scope, GapCommentIndex& gaps, const tp::SharedList<tp::TemplateElement>& body,
    uint64_t body_start, uint64_t body_end, const std::optional<ParentTag>& parent, LayoutClass parent_class,
    bool enabled, const tp::NodeWithBody* element, BodyLayout& out) {
  SourceInventory& inventory = walk.inventory;
  const uint64_t base = scope.base;
  const std::string_view local = scope.local_source;
  const std::string_view source = scope.source;
  // In the document's own scope the positions proved character boundaries
  // of the local text are boundaries of the whole text: they are not
  // proved again.
  const bool document_scope = base == 0 && local.data() == source.data() && local.size() == source.size();
  // 1, 2. The body's span and its elements' spans.
  if (body_start > body_end || !is_char_boundary(local, body_start) || !is_char_boundary(local, body_end))
    return span_failure(body_start + base, body_end + base, "template body span is not valid UTF-8 source");
  std::vector<const tp::TemplateElement*>& items = out.items;
  std::vector<ItemSpan>& spans = walk.spans;
  out.breaks.clear();
  out.next_break = 0;
  items.clear();
  spans.clear();
  for (const tp::TemplateElement& element : body) {
    items.push_back(&element);
    spans.push_back(element_span(element));
  }
  const size_t count = items.size();
  const tp::TemplateElement* const* item_at = items.data();
  const ItemSpan* span_at = spans.data();
  {
    // Items mostly follow one another directly: a start where the item
    // before ended is a boundary already proved.
    uint64_t proved = UINT64_MAX;
    for (size_t i = 0; i < count; ++i) {
      const ItemSpan& span = span_at[i];
      if (span.start > span.end || (span.start != proved && !is_char_boundary(local, span.start)) ||
          !is_char_boundary(local, span.end))
        return span_failure(span.start + base, span.end + base, "template element span is not valid UTF-8 source");
      proved = span.end;
    }
  }
  // 3, 4. Suppression and the comments of the gaps.
  collect_gap_comments(spans, gaps, body_start, body_end, walk.gap_comments);
  const std::vector<const tp::Comment*>& gap_comments = walk.gap_comments.comments;
  const size_t comment_count = gap_comments.size();
  if (comment_count == 0 && enabled) {
    // Without comments nothing can switch formatting off: every item is
    // enabled, as the body is.
    out.enabled.clear();
    out.enabled_at_end = true;
  } else {
    // The flags are written over the storage of the layout's last body.
    BodySuppression suppression{std::move(out.enabled), true};
    TOLVO_TRY_VOID(suppression_walk(items, gap_comments, body_start, body_end, base, enabled,
                                    inventory.protected_ranges, suppression));
    out.enabled = std::move(suppression.item_enabled);
    out.enabled_at_end = suppression.enabled_at_end;
  }
  TOLVO_TRY_VOID(
      associate_body_comments(inventory.comments, spans, walk.gap_comments, local, base, body_start, body_end));
  // 5. Item layouts. The gaps of an inline or verbatim parent's body never
  // break, so there the sides of an item tell only whether a text is
  // whitespace or a markup comment (and of a control tag, whether its
  // column is fixed): a body without control tags has its texts' sides
  // read and no layout worked out.
  // The body of a control tag was laid out already, with the body that
  // holds the tag: its tag's layout comes from its items'.
  const std::span<const ItemLayout> known =
      element != nullptr ? walk.control_layouts.body_layouts(*element) : std::span<const ItemLayout>();
  if (!gaps_may_break(parent_class) && !has_control_tag(item_at, count))
    lay_out_texts_only(item_at, count, walk.layouts);
  else if (!known.empty() && known.size() == count)
    walk.layouts.assign(known.begin(), known.end());
  else
    compute_item_layouts(std::span<const tp::TemplateElement* const>(item_at, count),
                         parent ? std::optional<std::string_view>(parent->name) : std::nullopt, walk.control_layouts,
                         walk.layouts);
  const ItemLayout* layout_at = walk.layouts.data();
  // 6, 7. Entries, sorted and checked: every item but whitespace texts, and
  // the gap comments. A text's layout is transparent on its leading side
  // exactly when it is whitespace or a markup comment.
  hold_at_least(walk.entries, count + comment_count);
  BodyEntry* const entry_at = walk.entries.data();
  size_t entry_count = 0;
  for (size_t i = 0; i < count; ++i) {
    const ItemLayout& layout = layout_at[i];
    if (!is_body_entry(*item_at[i], layout)) continue;
    entry_at[entry_count++] = {true, i, span_at[i].start + base, span_at[i].end + base, layout.leading,
                               layout.trailing};
  }
  for (const tp::Comment* comment : gap_comments)
    entry_at[entry_count++] = {false, 0, comment->token.start_index + base, comment->token.end_index + base,
                               SideClass::None, SideClass::None};
  const auto before = [](const BodyEntry& a, const BodyEntry& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  // Items come in source order: a body without gap comments is sorted.
  if (!std::is_sorted(entry_at, entry_at + entry_count, before))
    std::stable_sort(entry_at, entry_at + entry_count, before);
  {
    uint64_t p = body_start + base;
    for (size_t k = 0; k < entry_count; ++k) {
      const BodyEntry& entry = entry_at[k];
      if (entry.start < p || entry.end > body_end + base)
        return span_failure(entry.start, entry.end, "body items overlap or lie outside their body");
      if (entry.start > entry.end || ((!document_scope || !entry.is_item) && !is_char_boundary(source, entry.end)))
        return span_failure(entry.start, entry.end, "body item is not valid UTF-8 source");
      p = entry.end;
    }
  }
  // 8. Body properties.
  const bool all_block = scope.layout_enabled && all_items_block(layout_at, count);
  // Whether the body's gaps may become line breaks at all; the ranges are
  // only asked about when they may.
  bool relayout = all_block;
  bool inner_may_break = true;
  if (relayout) {
    ProtectedRangeQueries& ranges = walk.protected_ranges;
    bool any_significant = false;
    bool any_free = false;
    for (size_t k = 0; k < entry_count; ++k) {
      const BodyEntry& entry = entry_at[k];
      if (entry.leading == SideClass::None) continue;
      any_significant = true;
      if (!ranges.contains(entry.start, entry.end)) {
        any_free = true;
        break;
      }
    }
    inner_may_break = any_free || !any_significant;
    relayout = inner_may_break || (!ranges.holds(body_start + base) && !ranges.holds(body_end + base));
  }
  uint64_t child_indent = 0;
  uint64_t closing_indent = 0;
  if (parent) {
    child_indent = parent->column + 2;
    closing_indent = parent->column;
  } else {
    if (scope.base_indent)
      child_indent = *scope.base_indent;
    else if (entry_count != 0)
      child_indent = TOLVO_TRY(layout_column(walk.index, entry_at[0].start));
    closing_indent = scope.closing_indent ? *scope.closing_indent : child_indent;
  }
  // 9. Gaps: one before each entry and one after the last. Their kinds only
  // matter to a body being laid out again.
  GapKind* gap_kinds = nullptr;
  {
    SideClass* after = nullptr;
    if (relayout) {
      // The trailing class of the nearest entry before each gap whose
      // classes are both other than None, and the leading class of the
      // nearest entry after it whose leading class is not None.
      hold_at_least(walk.gap_kinds, entry_count + 1);  // every gap's kind is written below
      hold_at_least(walk.after, entry_count + 1);
      gap_kinds = walk.gap_kinds.data();
      after = walk.after.data();
      after[entry_count] = SideClass::None;
      for (size_t g = entry_count; g-- > 0;)
        after[g] = entry_at[g].leading != SideClass::None ? entry_at[g].leading : after[g + 1];
    }
    SideClass before_class = SideClass::None;
    for (size_t g = 0; g <= entry_count; ++g) {
      const uint64_t start = g == 0 ? body_start + base : entry_at[g - 1].end;
      const uint64_t end = g == entry_count ? body_end + base : entry_at[g].start;
      // Only the start of a gap comment is new here in the document's scope.
      const bool proved = document_scope && (g == entry_count || entry_at[g].is_item);
      if (start > end || (!proved && (!is_char_boundary(source, start) || !is_char_boundary(source, end))))
        return span_failure(start, end, "structural body gap is not valid UTF-8 source");
      if (!is_structural_whitespace(source.substr(start, end - start)))
        return span_failure(start, end, "body gap contains non-whitespace source");
      if (!relayout) continue;
      if (g > 0 && entry_at[g - 1].leading != SideClass::None && entry_at[g - 1].trailing != SideClass::None)
        before_class = entry_at[g - 1].trailing;
      gap_kinds[g] = gap_kind(parent_class, before_class, after[g], start == end);
      const bool edge = g == 0 || g == entry_count;
      if (gap_kinds[g] == GapKind::Break && (edge || inner_may_break))
        out.breaks.push_back({start, end, g == entry_count ? closing_indent : child_indent});
    }
  }
  // 10. Columns: an item whose gap before it breaks, and every item of a
  // root body with a base indentation, takes the body's indentation; the
  // others keep the column they have in the text.
  hold_at_least(out.columns, count);
  hold_at_least(out.fixed, count);
  hold_at_least(out.indented, count);
  uint64_t* const columns = out.columns.data();
  uint8_t* const fixed = out.fixed.data();
  uint8_t* const indented = out.indented.data();
  std::fill_n(fixed, count, uint8_t{1});
  std::fill_n(indented, count, uint8_t{0});
  const bool root_indent = !parent && scope.base_indent;
  for (size_t k = 0; k < entry_count; ++k) {
    if (!entry_at[k].is_item) continue;
    const size_t i = entry_at[k].index;
    const bool breaks = relayout && gap_kinds[k] == GapKind::Break && (k == 0 || inner_may_break);
    if (breaks || root_indent) indented[i] = 1;
    const ItemLayout& layout = layout_at[i];
    if (layout.is_control_tag && (layout.leading != SideClass::Block || layout.trailing != SideClass::Block))
      fixed[i] = 0;
  }
  // Every item's column is measured, in body order, and the first position
  // that is no character boundary fails. In the document's own scope every
  // item's start was proved a character boundary of the text above, so no
  // column can fail: only elements read theirs, and only an element that
  // keeps its column in the text has it measured.
  for (size_t i = 0; i < count; ++i) {
    if (document_scope && (indented[i] != 0 || item_at[i]->node() == nullptr)) {
      if (indented[i] != 0) columns[i] = child_indent;
      continue;
    }
    const uint64_t column = TOLVO_TRY(layout_column(walk.index, span_at[i].start + base));
    columns[i] = indented[i] != 0 ? child_indent : column;
  }
  return {};
}

// An expression or text item.
[[gnu::noinline]] std::expected<void, TemplateFormatFailure> plan_leaf(
    Walk& walk, const PlanScope& scope, const tp::TemplateElement& item, uint64_t body_start,
    const std::optional<ParentTag>& parent, std::span<const tp::TemplateElement* const> following) {
  if (const auto* expr = std::get_if<tp::Expr>(&item.value)) {
    TOLVO_TRY_VOID(check_token_span(scope, expr->token, "expression"));
    TOLVO_TRY_VOID(check_token_span(scope, expr->value, "expression value"));
    if (scope.format_expressions) return plan_expression(walk, scope, *expr, body_start, parent, following);
    return {};
  }
  return check_token_span(scope, std::get<tp::Text>(item.value).token, "text");
}

// Whether the plan of the element with a body `element` (from `start`, with
// `tail` characters after it on its line) depends on what stands beside it
// outside its bytes, past what the memo's key holds: the pass breaks its
// start tag for an expression element before it (`room_before_tag`), a
// start tag the pass lays out before it on its line moves it, an expression
// element after it on its line is placed from a start tag inside it
// (`column_after_relaid_tag`), or
// it ends with an expression element (only texts and end tags after it)
// whose line goes on after the element, where a start tag may end the line
// that element is measured with.
bool reads_beside_expression(Walk& walk, const tp::NodeWithBody& element, uint64_t start, uint64_t end,
                             uint64_t tail) {
  if (walk.tag_broken_beside_expression == start) return true;
  // A start tag that the pass lays out before the element on its line moves
  // the element, and one inside it what follows the element on its line.
  if (column_after_relaid_tag(walk, start) || walk.runs.starts_on_line_after(end)) return true;
  if (tail == 0) return false;
  const tp::SharedList<tp::TemplateElement>* body = &element.body.elements;
  while (true) {
    const tp::TemplateElement* last = nullptr;
    for (const tp::TemplateElement& item : *body)
      if (!std::holds_alternative<tp::Text>(item.value)) last = &item;
    if (last == nullptr) return false;
    if (std::holds_alternative<tp::Expr>(last->value)) return true;
    const tp::Node* node = last->node();
    const auto* with_body = node != nullptr ? std::get_if<tp::NodeWithBody>(&node->value) : nullptr;
    if (with_body == nullptr) return false;
    body = &with_body->body.elements;
  }
}

// Whether the element with a body `element`, an item of a body of `scope`
// whose element spans `parent_size` bytes, is answered from the memo: true
// when its records were replayed. Otherwise `keep_as` is the context of the
// element's key when its plan is to be kept, none when it is not. Only an element of the
// document's own scope, entered with formatting enabled, no protected range
// recorded yet and its comments' rows untouched, of at least `kMinBytes` and
// at most a quarter of its parent's bytes is looked up: every byte of the
// text then lies in a few looked-up elements at most, however deep the
// nesting.
bool replay_element(Walk& walk, const PlanScope& scope, const tp::NodeWithBody& element, uint64_t parent_size,
                    uint64_t column, bool column_fixed, uint64_t depth, bool enabled,
                    std::optional<ElementPlanContext>& keep_as) {
  keep_as.reset();
  if (walk.memo == nullptr || !enabled || !walk.inventory.protected_ranges.empty()) return false;
  if (scope.base != 0 || scope.local_source.data() != scope.source.data() ||
      scope.local_source.size() != scope.source.size())
    return false;
  const uint64_t start = element.start_tag.token.start_index;
  const uint64_t end = element.end_tag.token.end_index;
  if (end < start || end > scope.source.size()) return false;
  // An element holding an expression element that this text writes on
  // other lines than the caller does is planned afresh: its plan reads the
  // caller's lines, which its bytes do not tell.
  if (!walk.lines.as_the_caller_writes(start, end)) return false;
  const uint64_t size = end - start;
  if (size < ElementPlanMemo::kMinBytes || size > parent_size / 4) return false;
  // The comment map's rows of the comments that start inside the element.
  const CommentMap& map = walk.inventory.comments;
  const size_t comments_from = map.first_row_from(start);
  const size_t comments_to = map.first_row_from(end);
  for (size_t row = comments_from; row < comments_to; ++row)
    if (!map.untouched(row)) return false;
  const auto text_column = layout_column(walk.index, start);
  const auto start_column = tag_start_column(walk, start);
  const auto tail = suffix_width(walk.index, end);
  if (!text_column || !start_column || !tail) return false;
  if (reads_beside_expression(walk, element, start, end, *tail)) return false;
  const ElementPlanContext context{column,
                                   *text_column,
                                   *start_column,
                                   *tail,
                                   walk.runs.line_indent(start),
                                   planned_line_indent(walk, start),
                                   depth,
                                   static_cast<uint64_t>(comments_to - comments_from),
                                   column_fixed,
                                   scope.layout_enabled,
                                   scope.format_expressions,
                                   walk.runs.ends_on_line_before(start),
                                   walk.runs.starts_on_line_after(end),
                                   begins_line_apart(walk, start),
                                   walk.columns_from_text,
                                   moved_before(walk, start),
                                   walk.newline};
  // An element the parse moved unchanged from the text the last plan
  // planned is found where that plan placed it, without reading its bytes.
  if (walk.memo->replay_moved(element, start, end, context, scope.source, walk.inventory)) return true;
  // Only an entry whose key is as long as this element's may answer: the
  // key is made and looked up when there may be one.
  if (walk.memo->may_replay(context, size)) {
    walk.memo->key(context, scope.source.substr(start, size));
    if (walk.memo->replay(element, start, end, walk.inventory)) return true;
  }
  keep_as = context;
  return false;
}

// Whether the line breaks and replacements recorded since `mark` already
// stand in the text (the edits a pass makes of them would change nothing).
bool keeps_its_text(const Walk& walk, const InventoryMark& mark) {
  const std::string_view text = walk.index.text();
  const std::span<const LineBreakGap> gaps = std::span(walk.inventory.line_breaks).subspan(mark.line_breaks);
  for (const LineBreakGap& gap : gaps) {
    if (gap.end < gap.start || gap.end > text.size()) return false;
    const std::string_view held = text.substr(gap.start, gap.end - gap.start);
    if (held.size() != walk.newline.size() + gap.indent || !held.starts_with(walk.newline) ||
        held.find_first_not_of(' ', walk.newline.size()) != std::string_view::npos)
      return false;
  }
  const std::span<const Replacement> replacements =
      std::span(walk.inventory.replacements).subspan(mark.replacements);
  for (const Replacement& replacement : replacements)
    if (!holds_replacement(text, replacement.start, replacement.end, replacement.text)) return false;
  return true;
}

// Records the line breaks of the gaps of `layout` that start at or before
// `position` (all of them with `UINT64_MAX`) and are not recorded yet.
[[gnu::always_inline]] inline void record_breaks_up_to(SourceInventory& inventory, BodyLayout& layout,
                                                      uint64_t position) {
  const size_t count = layout.breaks.size();
  size_t next = layout.next_break;
  // Mostly the one gap before the item reached.
  while (next < count && layout.breaks[next].start <= position) inventory.line_breaks.push_back(layout.breaks[next++]);
  layout.next_break = next;
}

// Opens a frame for a body and lays the body out in it (steps 1 to 10).
std::expected<void, TemplateFormatFailure> open_body(Walk& walk, const PlanScope& scope, GapCommentIndex& gaps,
                                                     const tp::SharedList<tp::TemplateElement>& body,
                                                     uint64_t body_start, uint64_t body_end,
                                                     const std::optional<ParentTag>& parent, LayoutClass parent_class,
                                                     bool enabled, uint64_t depth, const tp::NodeWithBody* element,
                                                     const std::optional<ElementPlanContext>& memo_context,
                                                     const InventoryMark& mark) {
  BodyFrame& frame = walk.open_frame();
  frame.scope = scope;
  frame.body_start = body_start;
  frame.parent = parent;
  frame.depth = depth;
  frame.enabled = enabled;
  frame.next = 0;
  frame.element = element;
  frame.memo_context = memo_context;
  frame.mark = mark;
  return plan_body_layout(walk, frame.scope, gaps, body, body_start, body_end, frame.parent, parent_class, enabled,
                          element, frame.layout);
}

// Plans `body` and, in document order, every element body below it, with a
// stack of bodies on the heap: the nesting depth of elements costs no C
// stack. A template attribute value starts a walk of its own from
// `plan_start_tag`, over frames above this walk's; the quoting of values
// bounds how deep those go.
std::expected<bool, TemplateFormatFailure> plan_body(Walk& walk, const PlanScope& scope, GapCommentIndex& gaps,
                                                     const tp::SharedList<tp::TemplateElement>& body,
                                                     uint64_t body_start, uint64_t body_end,
                                                     std::optional<ParentTag> parent, bool enabled, uint64_t depth) {
  // The frames below `floor` are those of the walks this one is nested in;
  // whatever ends this walk closes its own.
  const size_t floor = walk.open_frames;
  struct CloseOnExit {
    Walk& walk;
    size_t floor;
    ~CloseOnExit() { walk.open_frames = floor; }
  } close_on_exit{walk, floor};
  {
    const LayoutClass parent_class = parent ? classify_layout_tag(parent->name) : LayoutClass::Root;
    TOLVO_TRY_VOID(open_body(walk, scope, gaps, body, body_start, body_end, parent, parent_class, enabled, depth,
                             nullptr, std::nullopt, InventoryMark{}));
  }
  while (true) {
    BodyFrame& frame = walk.innermost();
    BodyLayout& layout = frame.layout;
    // 11. Items in body order.
    if (frame.next < layout.items.size()) {
      const size_t i = frame.next++;
      const tp::TemplateElement& item = *layout.items[i];
      if (layout.next_break < layout.breaks.size())
        record_breaks_up_to(walk.inventory, layout, element_span(item).start + frame.scope.base);
      const tp::Node* node = item.node();
      if (node == nullptr) {
        TOLVO_TRY_VOID(plan_leaf(walk, frame.scope, item, frame.body_start, frame.parent,
                                 std::span<const tp::TemplateElement* const>(layout.items).subspan(i + 1)));
        continue;
      }
      const bool item_enabled = i < layout.enabled.size() ? layout.enabled[i] != 0 : frame.enabled;
      const uint64_t column = element_column(walk, frame.scope, *node, layout.columns[i], layout.indented[i] != 0);
      const bool column_fixed = layout.fixed[i] != 0;
      const uint64_t item_depth = frame.depth;
      const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
      std::optional<ElementPlanContext> memo_context;
      InventoryMark mark;
      if (with_body != nullptr && walk.memo != nullptr) {
        const uint64_t parent_size =
            frame.element != nullptr
                ? frame.element->end_tag.token.end_index - frame.element->start_tag.token.start_index
                : frame.scope.source.size();
        if (replay_element(walk, frame.scope, *with_body, parent_size, column, column_fixed, item_depth,
                           item_enabled, memo_context))
          continue;
        // Read only when the element's plan is to be kept.
        if (memo_context) mark = InventoryMark::of(walk.inventory);
      }
      TOLVO_TRY_VOID(plan_start_tag(walk, frame.scope, *node, item_enabled, column, item_depth));
      if (with_body == nullptr) {
        TOLVO_TRY_VOID(place_expression_after_tag(
            walk, frame.scope, *node, std::span<const tp::TemplateElement* const>(layout.items).subspan(i + 1)));
        continue;
      }
      const LayoutClass element_class = classify_layout_tag(with_body->start_tag.name.content);
      const PlanScope inner = TOLVO_TRY(
          element_body_scope(walk, frame.scope, *with_body, column, column_fixed, item_depth, element_class));
      TOLVO_TRY_VOID(open_body(walk, inner, gaps, with_body->body.elements, with_body->start_tag.token.end_index,
                               with_body->end_tag.token.start_index,
                               ParentTag{with_body->start_tag.name.content, column}, element_class, item_enabled,
                               item_depth + 1, with_body, memo_context, mark));
      continue;
    }
    record_breaks_up_to(walk.inventory, layout, UINT64_MAX);
    const bool enabled_at_end = layout.enabled_at_end;
    const tp::NodeWithBody* element = frame.element;
    const uint64_t base = frame.scope.base;
    const std::optional<ElementPlanContext> memo_context = frame.memo_context;
    const InventoryMark mark = frame.mark;
    --walk.open_frames;
    if (walk.open_frames == floor) return enabled_at_end;
    // An end tag without comments, formatting enabled, protects nothing.
    if (!enabled_at_end || !element->end_tag.comments.empty())
      TOLVO_TRY_VOID(
          end_tag_suppression_walk(element->end_tag, base, enabled_at_end, walk.inventory.protected_ranges));
    // Kept only when nothing protected was recorded meanwhile, and only when
    // the pass leaves its gaps and expressions as they are: an element the
    // pass rewrites comes back with other bytes, under another key.
    // An element whose plan placed a line from the text changed what the
    // plan after it does: it is not kept, so that every replay leaves the
    // walk as planning the element would.
    if (memo_context && walk.inventory.protected_ranges.size() == mark.protected_ranges &&
        memo_context->columns_from_text == walk.columns_from_text && keeps_its_text(walk, mark)) {
      // The element lies in the document's own scope (see `replay_element`).
      const uint64_t start = element->start_tag.token.start_index;
      const uint64_t end = element->end_tag.token.end_index;
      walk.memo->key(*memo_context, walk.index.text().substr(start, end - start));
      walk.memo->keep(walk.memo->take_key(), *element, start, end, walk.inventory, mark);
    }
  }
}

// The first element, in document order, whose body would open a level of
// element nesting past the limit below `body`, found with an explicit stack:
// a template deeper than the limit is refused with it, whatever failure the
// plan met earlier in the text. Levels opened by template attribute values
// are counted by the planner.
const tp::HtmlStartTag* first_too_deep_element(const tp::SharedList<tp::TemplateElement>& body) {
  struct Level {
    tp::SharedList<tp::TemplateElement>::const_iterator next;
  };
  std::vector<Level> stack;
  stack.push_back({body.begin()});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == body.end()) {  // every list ends in the same empty iterator
      stack.pop_back();
      continue;
    }
    const tp::TemplateElement& element = *level.next;
    ++level.next;
    const tp::Node* node = element.node();
    const auto* with_body = node != nullptr ? std::get_if<tp::NodeWithBody>(&node->value) : nullptr;
    if (with_body == nullptr) continue;
    // The body of an element in a body at depth d is planned at depth d + 1.
    if (stack.size() > kMaxTemplateNesting) return &with_body->start_tag;
    stack.push_back({with_body->body.elements.begin()});
  }
  return nullptr;
}

}  // namespace

std::expected<bool, TemplateFormatFailure> plan_structural_edits(
    const PlanScope& scope, const tp::SharedList<tp::TemplateElement>& body, uint64_t body_start,
    uint64_t body_end, std::optional<ParentTag> parent, bool enabled, ExpressionCache& expressions,
    SourceInventory& inventory, ElementPlanMemo* memo, CallerLines* caller) {
  const TextIndex index(scope.source);
  ProtectedRangeQueries protected_ranges(inventory.protected_ranges, scope.source.size());
  ExpressionRuns runs(index, body, scope.base);
  if (caller != nullptr && !caller->known()) caller->note(runs, scope.source);
  ExpressionLines lines(runs, scope.source, caller != nullptr && caller->serve_plan() ? caller : nullptr);
  const std::string_view newline = scope.newline.empty() ? newline_of(scope.source) : scope.newline;
  Walk walk{index, newline, inventory, protected_ranges, runs, expressions, lines, {}, {}};
  const tp::SharedList<tp::Comment> no_comments;
  if (memo != nullptr) {
    memo->begin_plan();
    walk.memo = memo;
  }
  GapCommentIndex gaps(scope.comments != nullptr ? *scope.comments : no_comments, &inventory.comments, scope.base);
  auto planned = plan_body(walk, scope, gaps, body, body_start, body_end, parent, enabled, 0);
  // An element too deep is the failure, whatever failure the plan met
  // earlier in the text. A plan that succeeds met none: it checks the depth
  // of every body it plans, and an element it answers from the memo was
  // planned at the same depth by a plan that succeeded there. So the tree is
  // searched only when the plan failed.
  if (!planned) {
    if (const tp::HtmlStartTag* tag = first_too_deep_element(body))
      return too_deep(tag->token.start_index + scope.base, tag->token.end_index + scope.base);
  }
  return planned;
}

}  // namespace tolvo::template_formatter
