// Element plans remembered over the passes of a run.
#include "tolvo_template_formatter/element_plan_memo.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

// The markers of a shape.
enum : uint64_t { kWithBody = 1, kSelfClosing, kExpr, kText, kBodyEnd, kAttr, kAttrsEnd, kComment };

template <class Sink>
[[gnu::always_inline]] inline void token_shape(const tp::Token& token, uint64_t origin, Sink& out) {
  out.put(token.start_index - origin);
  out.put(token.end_index - origin);
}

template <class Sink>
[[gnu::always_inline]] inline void comments_shape(const tp::SharedList<tp::Comment>& comments, uint64_t origin, Sink& out) {
  for (const tp::Comment& comment : comments) {
    out.put(kComment);
    token_shape(comment.token, origin, out);
  }
}

template <class Sink>
void start_tag_shape(const tp::HtmlStartTag& tag, uint64_t origin, Sink& out) {
  token_shape(tag.token, origin, out);
  token_shape(tag.name, origin, out);
  out.put(tag.is_self_closing ? 1 : 0);
  for (const tp::HtmlAttr& attr : tag.attrs) {
    out.put(kAttr + (static_cast<uint64_t>(attr.kind) << 8) + (uint64_t{attr.value.has_value()} << 16) +
                  (uint64_t{attr.inner_value.has_value()} << 17) + (uint64_t{attr.fill_data_pattern.has_value()} << 18) +
                  (uint64_t{attr.quote_char.has_value()} << 19));
    token_shape(attr.token, origin, out);
    token_shape(attr.key, origin, out);
    if (attr.value) token_shape(*attr.value, origin, out);
    if (attr.inner_value) token_shape(*attr.inner_value, origin, out);
    if (attr.quote_char) out.put(*attr.quote_char);
    comments_shape(attr.comments, origin, out);
  }
  out.put(kAttrsEnd);
  comments_shape(tag.comments, origin, out);
}

// Where one record's offsets move: from `from` to `to` (offsets are never
// below the element's first byte, so the move cannot wrap).
struct Shift {
  uint64_t from;
  uint64_t to;
  uint64_t operator()(uint64_t offset) const { return offset - from + to; }
};

// Writes `layout` moved by `shift` into `out`, a record as default-constructed:
// its items are copied and moved in one sweep.
void write_moved(const StartTagLayout& layout, Shift shift, StartTagLayout& out) {
  if (layout.empty_body) out.empty_body = std::pair{shift(layout.empty_body->first), shift(layout.empty_body->second)};
  if (!layout.items.empty()) {
    out.items.reserve(layout.items.size());
    for (StartTagItem item : layout.items) {
      item.start = shift(item.start);
      item.end = shift(item.end);
      // Offsets an item does not have stay 0.
      if (item.has_value == 1) {
        item.value_start = shift(item.value_start);
        item.value_end = shift(item.value_end);
      }
      if (item.has_value != StartTagItem::kComment) {
        item.key_start = shift(item.key_start);
        item.key_end = shift(item.key_end);
      }
      out.items.push_back(item);
    }
  }
  out.tag_start = shift(layout.tag_start);
  out.tag_end = shift(layout.tag_end);
  out.name_start = shift(layout.name_start);
  out.name_end = shift(layout.name_end);
  out.delimiter_start = shift(layout.delimiter_start);
  out.delimiter_end = shift(layout.delimiter_end);
  out.column = layout.column;
  out.breaks_beside_expression = layout.breaks_beside_expression;
}

// Views of the records of one element.
struct RecordSpans {
  std::span<const StartTagLayout> start_tags;
  std::span<const LineBreakGap> line_breaks;
  std::span<const Replacement> replacements;
  std::span<const EmbeddedBody> embedded_bodies;
  std::span<const std::string> verbatim_bodies;
};

// Appends `from` to `to` (an inventory or an element's records), each record
// moved by `shift`.
// Room in `list` for `more` further elements, grown at least twofold, so
// that appends stay amortised and one append needs one allocation at most.
template <class T>
void make_room(std::vector<T>& list, size_t more) {
  const size_t wanted = list.size() + more;
  if (wanted > list.capacity()) list.reserve(std::max(wanted, 2 * list.capacity()));
}

template <class Records>
void append_moved(const RecordSpans& from, Records& to, Shift shift) {
  make_room(to.start_tags, from.start_tags.size());
  make_room(to.line_breaks, from.line_breaks.size());
  make_room(to.replacements, from.replacements.size());
  for (const StartTagLayout& layout : from.start_tags) write_moved(layout, shift, to.start_tags.emplace_back());
  for (const LineBreakGap& gap : from.line_breaks) to.line_breaks.push_back({shift(gap.start), shift(gap.end), gap.indent});
  for (const Replacement& r : from.replacements) to.replacements.push_back({r.text, shift(r.start), shift(r.end)});
  for (const EmbeddedBody& body : from.embedded_bodies) {
    EmbeddedBody out = body;
    out.start = shift(body.start);
    out.end = shift(body.end);
    to.embedded_bodies.push_back(out);
  }
  to.verbatim_bodies.insert(to.verbatim_bodies.end(), from.verbatim_bodies.begin(), from.verbatim_bodies.end());
}

RecordSpans spans_of(const ElementPlanRecords& records) {
  return {records.start_tags, records.line_breaks, records.replacements, records.embedded_bodies,
          records.verbatim_bodies};
}

// The records of `inventory` from `mark` on.
RecordSpans spans_since(const SourceInventory& inventory, const InventoryMark& mark) {
  return {std::span(inventory.start_tags).subspan(mark.start_tags),
          std::span(inventory.line_breaks).subspan(mark.line_breaks),
          std::span(inventory.replacements).subspan(mark.replacements),
          std::span(inventory.embedded_bodies).subspan(mark.embedded_bodies),
          std::span(inventory.verbatim_bodies).subspan(mark.verbatim_bodies)};
}

// Puts the shape of `element` into `out`, reading bodies with `stack` (a
// body's element is closed, its end tag read, once its list is done). Stops
// early once `out` is done.
template <class Sink>
void walk_shape(const tp::NodeWithBody& element, uint64_t origin, Sink& out, std::vector<ShapeLevel>& stack) {
  stack.clear();
  auto open = [&](const tp::NodeWithBody& node) {
    out.put(kWithBody);
    start_tag_shape(node.start_tag, origin, out);
    stack.push_back({node.body.elements.begin(), node.body.elements.end(), &node});
  };
  open(element);
  while (!stack.empty() && !out.done()) {
    ShapeLevel& level = stack.back();
    if (level.next == level.end) {
      const tp::HtmlEndTag& end_tag = level.element->end_tag;
      out.put(kBodyEnd);
      token_shape(end_tag.token, origin, out);
      token_shape(end_tag.name, origin, out);
      comments_shape(end_tag.comments, origin, out);
      stack.pop_back();
      continue;
    }
    const tp::TemplateElement& item = *level.next;
    ++level.next;
    if (const tp::Node* node = item.node()) {
      if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) {
        open(*with_body);  // `level` may move with the stack
        continue;
      }
      out.put(kSelfClosing);
      start_tag_shape(node->start_tag(), origin, out);
    } else if (const auto* expr = std::get_if<tp::Expr>(&item.value)) {
      out.put(kExpr);
      token_shape(expr->token, origin, out);
      token_shape(expr->value, origin, out);
      comments_shape(expr->comments, origin, out);
    } else {
      out.put(kText);
      token_shape(std::get<tp::Text>(item.value).token, origin, out);
    }
  }
}

// A shape written out, in 32-bit words: every offset of an element of
// less than 4 GiB fits.
struct ShapeWriter {
  std::vector<uint32_t>& out;
  uint64_t high = 0;  // every value written, or-ed together
  [[gnu::always_inline]] void put(uint64_t value) {
    high |= value;
    out.push_back(static_cast<uint32_t>(value));
  }
  bool fits() const { return high <= UINT32_MAX; }
  static bool done() { return false; }
};

// A shape compared with a written one as it is read; done at the first
// difference.
struct ShapeReader {
  std::span<const uint32_t> shape;
  size_t at = 0;
  bool differs = false;
  [[gnu::always_inline]] void put(uint64_t value) {
    if (at == shape.size() || shape[at] != value)
      differs = true;
    else
      ++at;
  }
  bool done() const { return differs; }
};

// Whether the words of `shape` before the body of its element and after it
// are those of the start tag and the end tag of `element` at `origin`.
// `room` is working room.
bool has_tag_shapes(const tp::NodeWithBody& element, uint64_t origin, std::span<const uint32_t> shape,
                    std::vector<uint32_t>& room) {
  room.clear();
  ShapeWriter head{room};
  head.put(kWithBody);
  start_tag_shape(element.start_tag, origin, head);
  const size_t head_size = room.size();
  if (!head.fits() || head_size > shape.size() || !std::equal(room.begin(), room.end(), shape.begin())) return false;
  room.clear();
  ShapeWriter tail{room};
  tail.put(kBodyEnd);
  token_shape(element.end_tag.token, origin, tail);
  token_shape(element.end_tag.name, origin, tail);
  comments_shape(element.end_tag.comments, origin, tail);
  return tail.fits() && head_size + room.size() <= shape.size() &&
         std::equal(room.begin(), room.end(), shape.end() - static_cast<ptrdiff_t>(room.size()));
}

// Writes the words of the shape of `element` at `origin` that stand before
// its body and after it (its start tag and its end tag) into `out`; false
// when a value does not fit.
bool tag_shapes(const tp::NodeWithBody& element, uint64_t origin, std::vector<uint32_t>& out) {
  out.clear();
  ShapeWriter writer{out};
  writer.put(kWithBody);
  start_tag_shape(element.start_tag, origin, writer);
  writer.put(kBodyEnd);
  token_shape(element.end_tag.token, origin, writer);
  token_shape(element.end_tag.name, origin, writer);
  comments_shape(element.end_tag.comments, origin, writer);
  return writer.fits();
}

}  // namespace

InventoryMark InventoryMark::of(const SourceInventory& inventory) {
  return {inventory.start_tags.size(),      inventory.line_breaks.size(),     inventory.replacements.size(),
          inventory.embedded_bodies.size(), inventory.verbatim_bodies.size(), inventory.protected_ranges.size()};
}

bool element_shape(const tp::NodeWithBody& element, uint64_t origin, std::vector<uint32_t>& out,
                   std::vector<ShapeLevel>& stack) {
  out.clear();
  ShapeWriter writer{out};
  walk_shape(element, origin, writer, stack);
  return writer.fits();
}

bool has_shape(const tp::NodeWithBody& element, uint64_t origin, std::span<const uint32_t> shape,
               std::vector<ShapeLevel>& stack) {
  ShapeReader reader{shape};
  walk_shape(element, origin, reader, stack);
  return !reader.differs && reader.at == shape.size();
}

void ElementPlanMemo::begin_plan() {
  previous_.clear();
  if (!moves_.empty() && moves_after_ == plan_) {
    previous_.swap(placed_);
    std::sort(previous_.begin(), previous_.end(),
              [](const Placement& a, const Placement& b) { return a.start < b.start; });
  } else {
    moves_.clear();
  }
  placed_.clear();
  const uint64_t last = plan_;
  std::erase_if(entries_, [last](const auto& entry) { return entry.second.plan < last; });
  whole_entries_ = 0;
  whole_key_sizes_.fill(0);
  for (const auto& entry : entries_) {
    if (!entry.second.whole_shape) continue;
    ++whole_entries_;
    note_whole_key_size(entry.first.bytes.size());
  }
  ++plan_;
}

void ElementPlanMemo::moved_bodies(std::span<const tp::MovedBody> bodies) {
  moves_.assign(bodies.begin(), bodies.end());
  moves_after_ = plan_;
}

size_t ElementPlanMemo::key_prefix(const ElementPlanContext& context, size_t more) {
  const uint64_t numbers[kKeyNumbers] = {context.column,
                                         context.text_column,
                                         context.start_column,
                                         context.tail,
                                         context.line_indent,
                                         context.planned_line_indent,
                                         context.depth,
                                         context.comments,
                                         uint64_t{context.column_fixed} | uint64_t{context.layout_enabled} << 1 |
                                             uint64_t{context.format_expressions} << 2 |
                                             uint64_t{context.expression_before} << 3 |
                                             uint64_t{context.expression_after} << 4 |
                                             uint64_t{context.begins_apart} << 5 |
                                             uint64_t{context.columns_from_text} << 6 |
                                             uint64_t{context.moved_before} << 7};
  const size_t size = key_size(context, 0);
  key_.bytes.resize(size + more);
  key_.hashed = false;
  char* at = key_.bytes.data();
  std::memcpy(at, numbers, sizeof numbers);
  at += sizeof numbers;
  *at++ = static_cast<char>(context.newline.size());
  std::memcpy(at, context.newline.data(), context.newline.size());
  return size;
}

void ElementPlanMemo::key(const ElementPlanContext& context, std::string_view bytes) {
  const size_t prefix = key_prefix(context, bytes.size());
  std::memcpy(key_.bytes.data() + prefix, bytes.data(), bytes.size());
}

bool ElementPlanMemo::replay(const tp::NodeWithBody& element, uint64_t origin, uint64_t end,
                             SourceInventory& inventory) {
  if (whole_entries_ == 0 || !may_hold_key_size(key_.bytes.size())) return false;
  key_.hash_once();
  auto it = entries_.find(key_);
  if (it == entries_.end() || !it->second.whole_shape) return false;
  if (!has_shape(element, origin, it->second.shape, levels_)) return false;
  return place(*it, origin, end, inventory);
}

bool ElementPlanMemo::replay_moved(const tp::NodeWithBody& element, uint64_t origin, uint64_t end,
                                   const ElementPlanContext& context, std::string_view text,
                                   SourceInventory& inventory) {
  if (previous_.empty() || end < origin || end > text.size()) return false;
  // The moved body the element lies in, or its own body moved: bodies are
  // disjoint and in text order, so their ends ascend with their starts.
  const uint64_t body_start = element.start_tag.token.end_index;
  const uint64_t body_end = element.end_tag.token.start_index;
  if (body_start < origin || body_end < body_start || end < body_end) return false;
  auto move = std::partition_point(moves_.begin(), moves_.end(),
                                   [&](const tp::MovedBody& m) { return m.end <= origin; });
  const bool inside = move != moves_.end() && move->start <= origin && end <= move->end;
  if (!inside) {
    move = std::partition_point(moves_.begin(), moves_.end(),
                                [&](const tp::MovedBody& m) { return m.start < body_start; });
    if (move == moves_.end() || move->start != body_start || move->end != body_end) return false;
  }
  // Where the element stood in the text the last plan planned.
  const uint64_t was = origin - move->start + move->previous_start;
  const auto placed = std::partition_point(previous_.begin(), previous_.end(),
                                           [&](const Placement& p) { return p.start < was; });
  if (placed == previous_.end() || placed->start != was || placed->end - placed->start != end - origin) return false;
  Slot& slot = *placed->slot;
  const Entry& entry = slot.second;
  if (entry.made != placed->made) return false;
  // Its context must be the one it had; its bytes are those it had, read by
  // the parse that moved it, but for its own tags when only its body moved.
  const size_t prefix = key_prefix(context, 0);
  const std::string& kept = slot.first.bytes;
  if (kept.size() != prefix + (end - origin) || std::memcmp(kept.data(), key_.bytes.data(), prefix) != 0) return false;
  if (!inside) {
    const std::string_view bytes = std::string_view(kept).substr(prefix);
    const uint64_t head = body_start - origin;
    const uint64_t tail = end - body_end;
    if (text.substr(origin, head) != bytes.substr(0, head) ||
        text.substr(body_end, tail) != bytes.substr(bytes.size() - tail) ||
        !has_tag_shapes(element, origin, entry.shape, ends_))
      return false;
  }
  if (!place(slot, origin, end, inventory)) return false;
  ++moved_hits_;
  return true;
}

bool ElementPlanMemo::place(Slot& slot, uint64_t origin, uint64_t end, SourceInventory& inventory) {
  Entry& entry = slot.second;
  CommentMap& map = inventory.comments;
  const std::vector<CommentRowTie>& ties = entry.records.comments;
  const size_t first = map.first_row_from(origin);
  const size_t last = map.first_row_from(end);
  if (last - first != ties.size()) return false;
  for (size_t k = 0; k < ties.size(); ++k) {
    const CommentKey& key = map.key(first + k);
    const CommentKey& kept = ties[k].key;
    if (key.start - origin != kept.start || key.end - origin != kept.end || key.kind != kept.kind ||
        !map.untouched(first + k))
      return false;
  }
  const Shift shift{0, origin};
  for (size_t k = 0; k < ties.size(); ++k) {
    CommentMap::Tie tie = ties[k].tie;
    tie.scope = {shift(tie.scope.first), shift(tie.scope.second)};
    tie.target = {shift(tie.target.first), shift(tie.target.second)};
    if (!tie.has_scope) tie.scope = {0, 0};
    if (!tie.has_target) tie.target = {0, 0};
    map.set_tie(first + k, tie);
  }
  append_moved(spans_of(entry.records), inventory, shift);
  entry.plan = plan_;
  placed_.push_back({&slot, origin, end, entry.made, true});
  ++hits_;
  return true;
}

void ElementPlanMemo::keep(ElementPlanKey key, const tp::NodeWithBody& element, uint64_t origin, uint64_t end,
                           const SourceInventory& inventory, const InventoryMark& mark) {
  Entry entry;
  const CommentMap& map = inventory.comments;
  const auto inside = [&](const OffsetPair& pair) {
    return origin <= pair.first && pair.first <= pair.second && pair.second <= end;
  };
  for (size_t row = map.first_row_from(origin), last = map.first_row_from(end); row < last; ++row) {
    CommentMap::Tie tie = map.tie_of(row);
    if ((tie.has_scope && !inside(tie.scope)) || (tie.has_target && !inside(tie.target))) return;
    const CommentKey& key = map.key(row);
    if (tie.has_scope) tie.scope = {tie.scope.first - origin, tie.scope.second - origin};
    if (tie.has_target) tie.target = {tie.target.first - origin, tie.target.second - origin};
    entry.records.comments.push_back({{key.start - origin, key.end - origin, key.kind}, tie});
  }
  // The first plan's elements are met again by their bytes (the text the
  // next plan reads was rewritten around them); later plans' elements come
  // back moved by the parse, which reads only their tags' shapes.
  entry.whole_shape = plan_ == 1;
  if (!(entry.whole_shape ? element_shape(element, origin, shape_, levels_) : tag_shapes(element, origin, shape_)))
    return;
  entry.shape.assign(shape_.begin(), shape_.end());
  append_moved(spans_since(inventory, mark), entry.records, Shift{origin, 0});
  entry.plan = plan_;
  entry.made = ++made_;
  if (entry.whole_shape) {
    ++whole_entries_;
    note_whole_key_size(key.bytes.size());
  }
  key.hash_once();
  Slot& kept = *entries_.insert_or_assign(std::move(key), std::move(entry)).first;
  placed_.push_back({&kept, origin, end, kept.second.made, false});
  ++kept_;
}

void ElementPlanMemo::reserve(SourceInventory& inventory) const {
  inventory.start_tags.reserve(last_sizes_.start_tags);
  inventory.line_breaks.reserve(last_sizes_.line_breaks);
  inventory.replacements.reserve(last_sizes_.replacements);
}

void ElementPlanMemo::note_sizes(const SourceInventory& inventory) { last_sizes_ = InventoryMark::of(inventory); }

void ElementPlanMemo::settled_spans(std::vector<std::pair<uint64_t, uint64_t>>& out) const {
  out.clear();
  for (const Placement& placed : placed_)
    if (placed.replayed && placed.slot->second.settled) out.emplace_back(placed.start, placed.end);
}

void ElementPlanMemo::settle(std::span<const SourceEdit> edits, bool protected_free) {
  if (!protected_free) return;
  // An entry placed twice is settled only when neither placement was
  // touched.
  for (const Placement& placed : placed_) placed.slot->second.settled = true;
  for (const Placement& placed : placed_) {
    // Checked edits neither overlap nor run backwards, so their ends ascend
    // with their starts: the element is touched when the first edit ending
    // past its first byte starts before its end.
    const auto first = std::partition_point(edits.begin(), edits.end(),
                                            [&](const SourceEdit& edit) { return edit.end <= placed.start; });
    if (first != edits.end() && first->start < placed.end) placed.slot->second.settled = false;
  }
}

}  // namespace tolvo::template_formatter
