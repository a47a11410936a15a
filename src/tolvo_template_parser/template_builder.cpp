// The template tree builder.
#include "tolvo_template_parser/template_builder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_parser/attribute_parser.h"
#include "tolvo_template_parser/expression_parsing.h"
#include "tolvo_template_parser/match_children.h"
#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/node_assembly.h"
#include "tolvo_template_parser/open_element.h"
#include "tolvo_template_parser/position_shift.h"
#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/template_match.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_support/try.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

using Status = std::expected<void, TemplateParseError>;
using R = TemplateRule;

/// The rules of one text-container family (script, style, textarea,
/// title): its element rule and the five that follow it in value order.
struct ContainerRules {
  R start_tag, end_tag, content, text;

  explicit ContainerRules(R element)
      : start_tag(offset(element, 1)), end_tag(offset(element, 2)), content(offset(element, 3)),
        text(offset(element, 4)) {}

 private:
  static R offset(R rule, int by) { return static_cast<R>(static_cast<int>(rule) + by); }
};

/// A start tag with what its attributes bring.
struct BuiltStartTag {
  HtmlStartTag tag;
  SharedList<Token> introduced_variables;
  std::vector<StaticNamedSlot> attribute_slots;
};

/// The smallest body worth keeping for a later parse to take over, in bytes.
constexpr uint64_t kMinReusableBody = 64;

/// The bodies (or start tags) of a parse by their first byte, in a table of
/// open addressing filled once per build: no allocation per entry, no
/// ordering. Of entries that start at one byte (one at most in a parse) the
/// first counts.
class BodyStarts {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  template <class Entry>
  void fill(const std::vector<Entry>& bodies) {
    VESK_ASSERT(bodies.size() < kNone);
    unsigned bits = 4;
    while ((size_t{1} << bits) < 2 * bodies.size()) ++bits;
    shift_ = 64 - bits;
    slots_.assign(size_t{1} << bits, Slot{0, kNone});
    for (uint32_t i = 0; i < bodies.size(); ++i) {
      const uint64_t start = bodies[i].start;
      size_t at = home(start);
      while (slots_[at].entry != kNone && slots_[at].start != start) at = (at + 1) & (slots_.size() - 1);
      if (slots_[at].entry == kNone) slots_[at] = {start, i};
    }
  }

  /// The entry of the body starting at `start`, or `kNone`.
  uint32_t find(uint64_t start) const {
    if (slots_.empty()) return kNone;
    for (size_t at = home(start);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].entry == kNone || slots_[at].start == start) return slots_[at].entry;
    }
  }

 private:
  struct Slot {
    uint64_t start;
    uint32_t entry;  // kNone: free
  };

  size_t home(uint64_t start) const { return static_cast<size_t>((start * 0x9E3779B97F4A7C15ull) >> shift_); }

  std::vector<Slot> slots_;  // at least twice as many as the bodies, a power of two
  unsigned shift_ = 64;
};

/// The name no plain start or end tag may have.
constexpr std::string_view kRawTagName = "c-raw";

constexpr std::string_view kReservedRawName =
    "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax instead.";

/// One build: the template under construction and the open elements.
class TreeBuilder {
 public:
  explicit TreeBuilder(const ParserContext& context, BuildReuse* reuse = nullptr)
      : context_(context), reuse_(reuse) {}

  std::expected<Template, TemplateParseError> build(std::string_view text);

 private:
  /// Where elements, comments and used variables found now go; an open
  /// element's body takes its room here.
  Template& current_body() {
    if (open_.empty()) return template_;
    OpenElement& open = open_.back();
    if (open.room != 0) open.body.elements.reserve(std::exchange(open.room, 0));
    return open.body;
  }

  Status add_element(const TemplateMatch& element);
  /// With a reuse state: notes the body the element whose start tag is
  /// `element` (just opened) begins, and takes it over from the previous
  /// parse when it can, setting `skip_to_record_`.
  void open_body(const TemplateMatch& element);
  /// With a reuse state: notes the body of the element just closed by the
  /// end tag `element`, attached last to the current body; `whole` tells
  /// whether the whole element may be taken over later.
  void close_body(const TemplateMatch& element, bool whole);
  /// With a previous parse: takes over from it the whole element whose start
  /// tag is the `template_element` match `element`, when the edits left all
  /// of it alone, and sets `skip_to_record_`. False when it did not.
  std::expected<bool, TemplateParseError> take_element(const TemplateMatch& element);
  /// With a previous parse: takes over into `built` the start tag, and the
  /// variables it introduces, of the previous parse's element whose start
  /// tag the `template_element` match `element` is, when the edits left the
  /// tag alone. False when it did not (`built` is then untouched).
  bool take_start_tag(const TemplateMatch& element, BuiltStartTag& built);
  /// With a previous parse: takes over into `end` the end tag of the
  /// previous parse's element whose start tag the innermost open element
  /// took over, when the `template_element` match `element` is that end tag
  /// in bytes the edits left alone. False when it is not.
  bool take_end_tag(const TemplateMatch& element, HtmlEndTag& end);
  /// Whether the previous parse's `count` records from `old_first`, the
  /// matches of `size` bytes from `old_start`, are the same as this build's
  /// from record `first` on, starting at `start`.
  bool same_matches(uint32_t old_first, uint32_t count, uint64_t old_start, uint32_t first, uint64_t start,
                    uint64_t size) const;
  /// Whether the grammar copied this build's `count` records from `first`
  /// on from the previous parse's from `old_first` on, moved by `shift`
  /// bytes: their bytes and matches are then the same. Asked with ascending
  /// `first`.
  bool copied_matches(uint32_t old_first, uint32_t count, uint32_t first, int64_t shift);
  /// The previous parse's body that the body starting at `start` would be,
  /// or null; with `whole`, only a body whose whole element lies in the
  /// same unchanged stretch.
  /// Sets `*in` to the stretch it lies in.
  const ReusableBody* previous_body(uint64_t start, size_t* in, bool whole = false);
  /// The first stretch that may hold this text's bytes up to `end`, after
  /// moving `stretch_` on to it; only it and the one after it can (two when
  /// a change removed bytes without adding any).
  size_t first_stretch_reaching(uint64_t end);
  /// Where this text's [`start`, `start` + `size`] was in the previous text,
  /// when stretch `k` holds all of it.
  std::optional<uint64_t> previous_start(size_t k, uint64_t start, uint64_t size) const;
  /// How the previous parse's subtrees in stretch `k` move to this text (the
  /// same for every subtree of the stretch: its bytes and line breaks moved
  /// alike, the columns of the stretch's first line by the same number).
  const PositionShift& stretch_shift(size_t k);
  /// Moves the previous parse's entries [`begin`, `end`) of bodies taken
  /// over to this parse's list: their bytes by `bytes`, their records by
  /// `records`, their kept nodes from `first_kept` on by `kept` (the kept
  /// nodes before `first_kept` lie outside what was taken over: the node
  /// enclosing them now is `shadowing_.enclosing()`). Gives the index of
  /// the first entry added.
  uint32_t carry_bodies(uint32_t begin, uint32_t end, int64_t bytes, int64_t records, uint32_t first_kept,
                        int64_t kept);
  Status add_html_comment(const TemplateMatch& comment);
  Status add_tag(const TemplateMatch& tag);
  Status close_element(const TemplateMatch& tag, const TemplateMatch& end_tag);
  Status add_raw(const TemplateMatch& raw);
  Status add_text_container(const TemplateMatch& container);

  /// The start tag of `match`: a start tag of any kind, or (when
  /// `self_closing`) a self-closing tag, whose name must be `html_tag_name`.
  /// (The records are filled in place, `built` and the others given empty.)
  Status build_start_tag(const TemplateMatch& match, bool self_closing, BuiltStartTag& built);
  Status build_end_tag(const TemplateMatch& match, HtmlEndTag& end);
  Status build_template_expression(const TemplateMatch& match, Expr& expr);
  /// Adds the expression of `match` to `body`: its comments to the body's
  /// comments, the `Expr` to the elements.
  Status add_template_expression(const TemplateMatch& match, Template& body);
  /// The node of a void element or a self-closing tag.
  static TemplateElement self_closing_node(BuiltStartTag& built, bool with_attribute_comments);
  Status validate(TemplateElement&& node, std::vector<StaticNamedSlot>&& attribute_slots,
                  bool start_tag_checked = false) {
    current_body();  // the body the node joins takes its room
    if (!open_bodies_.empty() && node.as_node().start_tag().name.content == "c-fill")
      open_bodies_.back().holds_fill = true;
    return validate_tag(std::move(node), std::move(attribute_slots), open_, template_, context_, start_tag_checked);
  }

  /// Reads the top-level matches once before the build: the template
  /// comments among them (those of spacing matches and those standing as
  /// elements) go to the template's comments, and the number of elements
  /// each body will hold, reserved when it opens, is counted.
  Status scan_top_level(TemplateMatchList matches);

  /// Splits the inner matches of a tag or expression into `children_`,
  /// whose room serves every split of the build; what it holds is valid
  /// until the next split.
  std::expected<void, TemplateParseError> split_children(const TemplateMatch& match) {
    return collect_element_children(context_, match.inner(), children_);
  }

  const ParserContext& context_;
  Template template_;
  ElementChildren children_;
  std::vector<OpenElement> open_;
  /// The element count of the top level, then of each start tag's body in
  /// source order (a hint: an ill-formed text may count wrongly).
  std::vector<uint32_t> body_sizes_;
  /// The deepest nesting of open elements the same pass found (a hint too):
  /// the room of `open_`, so that deep nesting never moves the open records.
  size_t max_open_ = 0;
  size_t next_body_ = 1;
  /// With a previous parse: per top-level match, the bodies the matches
  /// before it open (one entry more for the end), so that passing over the
  /// matches of a body taken over is a jump.
  std::vector<uint32_t> bodies_before_;
  /// The nodes that introduce names, for the shadowing check.
  ShadowingCheck shadowing_;
  /// The `template_element` match being added.
  TemplateMatch current_element_{nullptr, 0};

  /// Taking over bodies of a previous parse (null: a plain build).
  BuildReuse* reuse_;
  const TemplateMatchTree* matches_ = nullptr;  // this build's matches
  /// Per open element: where its body starts, its first node kept by the
  /// shadowing check, the kept node enclosing it, and whether a `<c-fill>`
  /// lies inside it.
  struct OpenBody {
    uint64_t start;
    uint32_t first_record;
    uint32_t inner_begin;
    uint32_t first_kept;
    int32_t enclosing;
    bool holds_fill;
    uint64_t element_start;
    uint32_t element_first_record;
    uint32_t element_first_kept;
    int32_t outer_enclosing;
    uint32_t taken_tag;  // the previous parse's tag its start tag took over, or `BodyStarts::kNone`
  };
  std::vector<OpenBody> open_bodies_;
  /// The unchanged stretches between the changes: the previous text's
  /// [`start`, `end`] at `start` + `shift` of this one. Asked in text order.
  struct Stretch {
    uint64_t start;
    uint64_t end;
    int64_t shift;
  };
  std::vector<Stretch> stretches_;
  size_t stretch_ = 0;
  size_t shifted_stretch_ = SIZE_MAX;  // the stretch `stretch_shift_` is the move of
  PositionShift stretch_shift_;
  BodyStarts previous_by_start_;  // the previous parse's bodies by their start
  BodyStarts previous_tags_;      // the previous parse's start tags by their start
  /// The previous parse's element whose start tag the tag being opened took
  /// over (its name is then this tag's), or null.
  const NodeWithBody* tag_taken_from_ = nullptr;
  uint32_t taken_tag_ = BodyStarts::kNone;  // its entry among the previous parse's tags
  std::vector<CopiedRecords> copied_;  // the records the grammar copied from the previous parse
  size_t next_copied_ = 0;             // the first of them not yet passed
  BlockOwners owners_;
  uint32_t next_reuse_ = 0;
  /// Set when a body was taken over: the matches before this record are in it.
  uint32_t skip_to_record_ = 0;
  /// The shadowing check's kept nodes and enclosing node before the start
  /// tag being opened joined it.
  uint32_t kept_before_tag_ = 0;
  int32_t enclosing_before_tag_ = -1;
};

// The grammar is flat: every element of every body is a top-level match. One
// pass pairs start and end tags the way the build does, so each body's list
// is allocated once at its final size (element records are large, and
// growing a list by doubling would hold up to three times their room), and
// so is the stack of open elements. The same pass sets the template comments
// apart, so that the build reads the matches in place, as the grammar left
// them, without a list of them.
Status TreeBuilder::scan_top_level(TemplateMatchList matches) {
  body_sizes_.assign(1, 0);
  max_open_ = 0;
  std::vector<Comment> comments;
  std::vector<size_t> open;  // indices into body_sizes_
  auto count_one = [&] { ++body_sizes_[open.empty() ? 0 : open.back()]; };
  const bool note_bodies = !stretches_.empty();
  if (note_bodies) bodies_before_.reserve(matches.size() + 1);
  for (const TemplateMatch match : matches) {
    if (note_bodies) bodies_before_.push_back(static_cast<uint32_t>(body_sizes_.size() - 1));
    if (is_spacing(match.rule())) {
      TOLVO_TRY_VOID(collect_spacing_comments(context_, match, comments));
      continue;
    }
    if (match.rule() != R::template_element || match.inner().empty()) continue;
    const TemplateMatch inner = match.inner().front();
    if (inner.rule() == R::template_comment) {
      comments.push_back(TOLVO_TRY(comment_from_template_comment(context_, inner)));
      continue;
    }
    if (inner.rule() != R::html_tag || inner.inner().empty()) {
      count_one();
      continue;
    }
    const TemplateMatch tag = inner.inner().front();
    if (tag.rule() == R::html_end_tag) {
      if (!open.empty()) open.pop_back();
      count_one();
      continue;
    }
    if (tag.rule() == R::html_start_tag) {
      std::string_view name;
      for (const TemplateMatch part : tag.inner()) {
        if (part.rule() == R::html_tag_name) {
          name = part.text();
          break;
        }
      }
      if (!is_void_element(name)) {
        open.push_back(body_sizes_.size());
        body_sizes_.push_back(0);
        max_open_ = std::max(max_open_, open.size());
        continue;
      }
    }
    count_one();
  }
  if (note_bodies) bodies_before_.push_back(static_cast<uint32_t>(body_sizes_.size() - 1));
  template_.comments = std::move(comments);
  return {};
}

std::expected<Template, TemplateParseError> TreeBuilder::build(std::string_view text) {
  if (text.empty()) return Template{};
  const bool previous = reuse_ != nullptr && reuse_->previous != nullptr && reuse_->previous->matches != nullptr;
  std::vector<UnchangedStretch> unchanged;
  if (previous) {
    const ReusableParse& before = *reuse_->previous;
    previous_by_start_.fill(before.bodies);
    previous_tags_.fill(before.tags);
    owners_.reserve(before.moved_blocks);
    uint64_t from = 0;
    int64_t shift = 0;
    for (const TextChange& change : *reuse_->changes) {
      stretches_.push_back({from, change.start, shift});
      shift += static_cast<int64_t>(change.size) - static_cast<int64_t>(change.end - change.start);
      from = change.end;
    }
    stretches_.push_back({from, before.source->size(), shift});
    unchanged.reserve(stretches_.size());
    for (const Stretch& s : stretches_)
      unchanged.push_back({static_cast<peg::TextSize>(s.start), static_cast<peg::TextSize>(s.end), s.shift});
  }
  // The grammar's matches: with a reuse state, those of the previous parse
  // are copied where the text is unchanged.
  std::optional<TemplateMatchTree> matched;
  if (reuse_ == nullptr) {
    matched.emplace(TOLVO_TRY(match_template_text(text, context_)));
  } else {
    GrammarReuse grammar{previous ? reuse_->previous->matches.get() : nullptr,
                         previous ? &reuse_->previous->element_reach : nullptr, unchanged,
                         &reuse_->out->element_reach};
    matched.emplace(TOLVO_TRY(match_template_text(text, context_, grammar)));
    reuse_->out->copied_bytes = grammar.copied_bytes;
    copied_ = std::move(grammar.copied);
  }
  TemplateMatchTree& tree = *matched;
  matches_ = &tree;
  if (tree.top_level().empty())
    return std::unexpected(error_at_source_range(*context_.source, 0, context_.source->size(), "Template is empty"));
  const TemplateMatch root = TOLVO_TRY(expect_rule(context_, tree.top_level().front(), R::template_));
  const TemplateMatchList top_level = root.inner();
  TOLVO_TRY_VOID(scan_top_level(top_level));
  if (reuse_ != nullptr) reuse_->out->tags.reserve(body_sizes_.size() - 1);
  template_.elements.reserve(body_sizes_[0]);
  open_.reserve(max_open_);
  // `passed` counts the top-level matches read, the index of `bodies_before_`.
  size_t passed = 0;
  for (auto next = top_level.begin(); next != top_level.end();) {
    const TemplateMatch match = *next;
    ++next;
    ++passed;
    // The comments were set apart by the scan.
    if (match.rule() == R::EOI || is_spacing(match.rule()) || is_comment_element(match)) continue;
    // The shape check of every element, without a result to copy on success.
    if (match.rule() != R::template_element)
      return std::unexpected(unexpected_rule_error(context_, match, R::template_element));
    TOLVO_TRY_VOID(add_element(match));
    if (skip_to_record_ == 0) continue;
    // A body taken over: its matches are passed over, each a jump to the
    // next sibling, and the later bodies find their room past the bodies
    // those would open.
    while (next != top_level.end() && (*next).index() < skip_to_record_) {
      ++next;
      ++passed;
    }
    next_body_ = 1 + size_t{bodies_before_[passed]};
    skip_to_record_ = 0;
  }
  if (!open_.empty()) {
    const HtmlStartTag& innermost = open_.back().start_tag;
    const TokenText& name = innermost.name.content;
    return std::unexpected(error_at_token(
        context_, innermost.token,
        "Unclosed tag <" + vesk::bounded_quote(name) + ">: expected </" + vesk::bounded_quote(name) +
        "> before end of template"));
  }
  template_.used_variables = body_used_variables(template_);
  TOLVO_TRY_VOID(shadowing_.check(
      template_, context_,
      reuse_ != nullptr && reuse_->previous != nullptr ? reuse_->previous->shadowing.get() : nullptr));
  if (reuse_ != nullptr) {
    reuse_->conflict = owners_.conflict();
    reuse_->out->moved_blocks = owners_.noted();
    matches_ = nullptr;
    reuse_->out->matches = std::make_unique<const TemplateMatchTree>(std::move(tree));
    reuse_->out->source = context_.source;
    reuse_->out->shadowing = std::make_shared<const ShadowingCheck>(std::move(shadowing_));
    reuse_->out->nested = context_.nested_template_variables;
  }
  return std::move(template_);
}

Status TreeBuilder::add_element(const TemplateMatch& element) {
  current_element_ = element;
  if (element.inner().empty())
    return std::unexpected(error_at_match(context_, element, "template_element should always have an inner rule"));
  const TemplateMatch inner = element.inner().front();
  switch (inner.rule()) {
    case R::html_comment:
      return add_html_comment(inner);
    case R::html_directive:
    case R::html_processing_instruction:
    case R::text:
      current_body().elements.emplace_back(Text{shifted_token_from_match(context_, inner)});
      return {};
    case R::html_raw:
      return add_raw(inner);
    case R::html_text_container:
      return add_text_container(inner);
    case R::html_tag:
      if (!stretches_.empty() && TOLVO_TRY(take_element(element))) return {};
      return add_tag(inner);
    case R::template_expression:
      return add_template_expression(inner, current_body());
    default:
      return std::unexpected(
          error_at_match(context_, inner, "Unexpected template element rule: " + std::string(rule_name(inner.rule()))));
  }
}

Status TreeBuilder::add_html_comment(const TemplateMatch& comment) {
  const TemplateMatch content = TOLVO_TRY(first_inner_match(context_, comment, R::html_comment_content));
  Token token = shifted_token_from_match(context_, comment);
  Template& body = current_body();
  body.comments.push_back(Comment{token, shifted_token_from_match(context_, content)});
  body.elements.emplace_back(Text{std::move(token)});
  return {};
}

Status TreeBuilder::add_tag(const TemplateMatch& tag) {
  if (tag.inner().empty())
    return std::unexpected(
        error_at_match(context_, tag, "html_tag should contain a start, end, or self-closing tag"));
  const TemplateMatch inner = tag.inner().front();
  switch (inner.rule()) {
    case R::html_start_tag: {
      BuiltStartTag built;
      tag_taken_from_ = nullptr;
      taken_tag_ = BodyStarts::kNone;
      if (stretches_.empty() || !take_start_tag(current_element_, built))
        TOLVO_TRY_VOID(build_start_tag(inner, false, built));
      const bool is_void = is_void_element(built.tag.name.content);
      kept_before_tag_ = static_cast<uint32_t>(shadowing_.kept());
      enclosing_before_tag_ = shadowing_.enclosing();
      shadowing_.add_node(built.tag, built.introduced_variables, !is_void, context_);
      if (is_void) return validate(self_closing_node(built, false), std::move(built.attribute_slots));
      const uint32_t room = next_body_ < body_sizes_.size() ? body_sizes_[next_body_++] : 0;
      open_.emplace_back(std::move(built.tag), Template{}, std::move(built.introduced_variables),
                         std::move(built.attribute_slots), room, tag_taken_from_ != nullptr);
      if (reuse_ != nullptr) open_body(current_element_);
      return {};
    }
    case R::html_end_tag:
      return close_element(tag, inner);
    case R::html_self_closing_tag: {
      BuiltStartTag built;
      TOLVO_TRY_VOID(build_start_tag(inner, true, built));
      shadowing_.add_node(built.tag, built.introduced_variables, false, context_);
      return validate(self_closing_node(built, true), std::move(built.attribute_slots));
    }
    default:
      return std::unexpected(
          error_at_match(context_, inner, "Unexpected HTML tag rule: " + std::string(rule_name(inner.rule()))));
  }
}

Status TreeBuilder::close_element(const TemplateMatch& tag, const TemplateMatch& end_tag) {
  HtmlEndTag end;
  if (stretches_.empty() || !take_end_tag(current_element_, end)) TOLVO_TRY_VOID(build_end_tag(end_tag, end));
  if (open_.empty())
    return std::unexpected(error_at_match(
        context_, tag, "Unexpected closing tag '</" + vesk::bounded_quote(end.name.content) +
                       ">': no matching opening tag"));
  const TokenText& open_name = open_.back().start_tag.name.content;
  if (!equal_ignoring_ascii_case(open_name, end.name.content))
    return std::unexpected(error_at_match(context_, tag,
                                          "Mismatched tags: expected closing tag '</" + vesk::bounded_quote(open_name) +
                                          ">', found '</" +
                                              vesk::bounded_quote(end.name.content) + ">'"));
  // The node takes the parts of its open record, which then leaves the
  // stack: the parent's body is the one the node joins.
  OpenElement& element = open_.back();
  shadowing_.close_body();
  element.body.used_variables = body_used_variables(element.body);
  TemplateElement node = finish_with_body_node(std::move(element.start_tag), std::move(end),
                                               std::move(element.body), std::move(element.introduced_variables));
  std::vector<StaticNamedSlot> attribute_slots = std::move(element.attribute_slots);
  const bool start_tag_checked = element.start_tag_checked;
  open_.pop_back();
  const bool whole = attribute_slots.empty();
  TOLVO_TRY_VOID(validate(std::move(node), std::move(attribute_slots), start_tag_checked));
  if (reuse_ != nullptr) close_body(current_element_, whole);
  return {};
}

TemplateElement TreeBuilder::self_closing_node(BuiltStartTag& built, bool with_attribute_comments) {
  TemplateElement made;  // a self-closing node, filled in its box
  NodeSelfClosing& node = std::get<NodeSelfClosing>(made.as_node().value);
  node.introduced_variables = std::move(built.introduced_variables);
  node.used_variables = node_used_variables({}, built.tag, node.introduced_variables);
  node.comments = built.tag.comments;
  if (with_attribute_comments)
    for (const HtmlAttr& attr : built.tag.attrs.flat()) node.comments.append(attr.comments);
  node.start_tag = std::move(built.tag);
  return made;
}

Status TreeBuilder::add_raw(const TemplateMatch& raw) {
  TemplateMatchList parts = raw.inner();
  auto next = parts.begin();
  if (next == parts.end())
    return std::unexpected(error_at_match(context_, raw, "html_raw should contain html_raw_start_tag"));
  const TemplateMatch start_match = TOLVO_TRY(expect_rule(context_, *next, R::html_raw_start_tag));
  BuiltStartTag start;
  TOLVO_TRY_VOID(build_start_tag(start_match, false, start));
  // The raw start tag's introduced variables are dropped.
  shadowing_.add_node(start.tag, {}, false, context_);
  if (++next == parts.end())
    return std::unexpected(error_at_match(context_, raw, "html_raw should contain html_raw_content"));
  const TemplateMatch content = TOLVO_TRY(expect_rule(context_, *next, R::html_raw_content));
  Template body;
  body.elements.emplace_back(Text{shifted_token_from_match(context_, content)});
  if (++next == parts.end())
    return std::unexpected(error_at_match(context_, raw, "html_raw should contain html_raw_end_tag"));
  const TemplateMatch end_match = TOLVO_TRY(expect_rule(context_, *next, R::html_raw_end_tag));
  HtmlEndTag end;
  TOLVO_TRY_VOID(build_end_tag(end_match, end));
  // The raw start tag's introduced variables and attribute slots are dropped.
  // The body is one text: it reads nothing.
  TemplateElement element = finish_with_body_node(std::move(start.tag), std::move(end), std::move(body), {});
  const Node& node = element.as_node();
  const std::string_view source = *context_.source;
  TOLVO_TRY_VOID(check_client_props_directives(node.start_tag(), source));
  TOLVO_TRY_VOID(check_tag_rules(node, *context_.user_rules, source));
  TOLVO_TRY_VOID(check_meta_attribute_placement(node.start_tag(), source));
  // A raw element does not pass `validate_tag`: its comments and variables
  // stay on the node.
  current_body().elements.push_back(std::move(element));
  return {};
}

Status TreeBuilder::add_text_container(const TemplateMatch& container) {
  if (container.inner().empty())
    return std::unexpected(
        error_at_match(context_, container, "html_text_container should contain one tag-specific rule"));
  const TemplateMatch kind = container.inner().front();
  if (kind.rule() != R::html_script && kind.rule() != R::html_style && kind.rule() != R::html_textarea &&
      kind.rule() != R::html_title)
    return std::unexpected(error_at_match(
        context_, kind, "Unexpected HTML text-container rule: " + std::string(rule_name(kind.rule()))));
  const ContainerRules rules(kind.rule());
  TemplateMatchList parts = kind.inner();
  auto next = parts.begin();
  if (next == parts.end())
    return std::unexpected(error_at_match(context_, kind, "HTML text container should contain a start tag"));
  const TemplateMatch start_match = TOLVO_TRY(expect_rule(context_, *next, rules.start_tag));
  BuiltStartTag start;
  TOLVO_TRY_VOID(build_start_tag(start_match, false, start));
  // Its body holds texts and expressions only: no node is read inside it.
  shadowing_.add_node(start.tag, start.introduced_variables, false, context_);
  if (++next == parts.end())
    return std::unexpected(error_at_match(context_, kind, "HTML text container should contain a body"));
  const TemplateMatch content = TOLVO_TRY(expect_rule(context_, *next, rules.content));
  Template body;
  for (const TemplateMatch part : content.inner()) {
    if (part.rule() == rules.text) {
      body.elements.emplace_back(Text{shifted_token_from_match(context_, part)});
    } else if (part.rule() == R::template_expression) {
      TOLVO_TRY_VOID(add_template_expression(part, body));
    } else if (part.rule() == R::template_comment) {
      body.comments.push_back(TOLVO_TRY(comment_from_template_comment(context_, part)));
    } else {
      return std::unexpected(error_at_match(
          context_, part, "Unexpected HTML text-container body rule: " + std::string(rule_name(part.rule()))));
    }
  }
  if (++next == parts.end())
    return std::unexpected(error_at_match(context_, kind, "HTML text container should contain an end tag"));
  const TemplateMatch end_match = TOLVO_TRY(expect_rule(context_, *next, rules.end_tag));
  HtmlEndTag end;
  TOLVO_TRY_VOID(build_end_tag(end_match, end));
  body.used_variables = body_used_variables(body);
  return validate(finish_with_body_node(std::move(start.tag), std::move(end), std::move(body),
                                        std::move(start.introduced_variables)),
                  std::move(start.attribute_slots));
}

Status TreeBuilder::build_start_tag(const TemplateMatch& match, bool self_closing, BuiltStartTag& built) {
  built.tag.token = shifted_token_from_match(context_, match);
  built.tag.is_self_closing = self_closing;
  TOLVO_TRY_VOID(split_children(match));
  ElementChildren& children = children_;
  // Most tags hold no comment: an empty list is left as it is.
  if (!children.comments.empty()) built.tag.comments = std::move(children.comments);
  if (children.matches.empty())
    return std::unexpected(error_at_match(context_, match,
                                          self_closing ? "html_self_closing_tag should contain html_tag_name"
                                                       : "html_start_tag should contain html_tag_name"));
  const TemplateMatch name =
      self_closing ? TOLVO_TRY(expect_rule(context_, children.matches.front(), R::html_tag_name))
                   : TOLVO_TRY(expect_one_of(context_, children.matches.front(),
                                                   {R::html_tag_name, R::html_raw_tag_name, R::html_script_tag_name,
                                                    R::html_style_tag_name, R::html_textarea_tag_name,
                                                    R::html_title_tag_name}));
  built.tag.name = shifted_token_from_match(context_, name);
  if (name.rule() == R::html_tag_name && built.tag.name.content == kRawTagName)
    return std::unexpected(error_at_token(context_, built.tag.name, std::string(kReservedRawName)));
  ParsedAttributes attributes;
  TOLVO_TRY_VOID(parse_attribute(std::span(children.matches).subspan(1), context_, attributes));
  built.introduced_variables = TOLVO_TRY(parse_directive_attribute(
      built.tag.name.content, built.tag.token.start_index, built.tag.token.end_index, attributes.attrs, context_));
  built.tag.attrs = std::move(attributes.attrs);
  built.attribute_slots = std::move(attributes.slots);
  return {};
}

Status TreeBuilder::build_end_tag(const TemplateMatch& match, HtmlEndTag& end) {
  end.token = shifted_token_from_match(context_, match);
  TOLVO_TRY_VOID(split_children(match));
  ElementChildren& children = children_;
  if (!children.comments.empty()) end.comments = std::move(children.comments);
  const auto rule = [&] { return std::string(rule_name(match.rule())); };
  if (children.matches.empty())
    return std::unexpected(error_at_match(context_, match, rule() + " should contain tag name"));
  const TemplateMatch name = TOLVO_TRY(
      expect_one_of(context_, children.matches.front(),
                    {R::html_tag_name, R::html_raw_tag_name, R::html_script_tag_name, R::html_style_tag_name,
                     R::html_textarea_tag_name, R::html_title_tag_name}));
  end.name = shifted_token_from_match(context_, name);
  if (name.rule() == R::html_tag_name && end.name.content == kRawTagName)
    return std::unexpected(error_at_token(context_, end.name, std::string(kReservedRawName)));
  if (children.matches.size() > 1)
    return std::unexpected(error_at_match(context_, children.matches[1], rule() + " must not contain any attributes"));
  return {};
}

Status TreeBuilder::build_template_expression(const TemplateMatch& match, Expr& expr) {
  expr.token = shifted_token_from_match(context_, match);
  TOLVO_TRY_VOID(split_children(match));
  ElementChildren& children = children_;
  if (children.matches.empty())
    return std::unexpected(error_at_match(context_, match, "python_expr should contain python_expr"));
  const TemplateMatch value = children.matches.front();
  expr.value = shifted_token_from_match(context_, value);
  ExpressionFindings findings =
      TOLVO_TRY(parse_with_expression_language(expr.value, value.range(), context_));
  expr.used_variables = std::move(findings.used_variables);
  if (children.comments.empty() && findings.comments.empty()) return {};  // most have none
  std::vector<Comment> comments = std::move(children.comments);
  comments.insert(comments.end(), std::make_move_iterator(findings.comments.begin()),
                  std::make_move_iterator(findings.comments.end()));
  expr.comments = std::move(comments);
  return {};
}

Status TreeBuilder::add_template_expression(const TemplateMatch& match, Template& body) {
  Expr expr;
  TOLVO_TRY_VOID(build_template_expression(match, expr));
  // The used variables of a body are gathered when its element completes
  // (`body_used_variables`), not along the way.
  body.comments.append(expr.comments);
  body.elements.emplace_back(std::move(expr));
  return {};
}

const ReusableBody* TreeBuilder::previous_body(uint64_t start, size_t* in, bool whole) {
  // The stretches that hold `start` in this text (two when a change removed
  // bytes without adding any): the body there would be the previous one
  // starting at the same place of the stretch and ending inside it.
  for (size_t k = first_stretch_reaching(start), last = std::min(k + 2, stretches_.size()); k < last; ++k) {
    const Stretch& stretch = stretches_[k];
    const std::optional<uint64_t> old_start = previous_start(k, start, 0);
    if (!old_start) continue;
    const uint32_t found = previous_by_start_.find(*old_start);
    if (found == BodyStarts::kNone) continue;
    const ReusableBody& body = reuse_->previous->bodies[found];
    *in = k;
    if (!whole && body.end <= stretch.end) return &body;
    if (whole && body.whole && body.element_start >= stretch.start && body.element_end <= stretch.end) return &body;
  }
  return nullptr;
}

size_t TreeBuilder::first_stretch_reaching(uint64_t end) {
  while (stretch_ < stretches_.size() &&
         static_cast<int64_t>(stretches_[stretch_].end) + stretches_[stretch_].shift < static_cast<int64_t>(end))
    ++stretch_;
  return stretch_;
}

std::optional<uint64_t> TreeBuilder::previous_start(size_t k, uint64_t start, uint64_t size) const {
  const Stretch& stretch = stretches_[k];
  const int64_t old_start = static_cast<int64_t>(start) - stretch.shift;
  if (old_start < static_cast<int64_t>(stretch.start) ||
      old_start + static_cast<int64_t>(size) > static_cast<int64_t>(stretch.end))
    return std::nullopt;
  return static_cast<uint64_t>(old_start);
}

bool TreeBuilder::copied_matches(uint32_t old_first, uint32_t count, uint32_t first, int64_t shift) {
  while (next_copied_ < copied_.size() && copied_[next_copied_].end_record <= first) ++next_copied_;
  if (next_copied_ == copied_.size()) return false;
  const CopiedRecords& copy = copied_[next_copied_];
  // The records copied as one stretch from where the old ones were (the
  // match after them then starts where the old ones ended).
  return copy.first_record <= first && uint64_t{first} + count <= copy.end_record &&
         old_first >= copy.earlier_first && first - copy.first_record == old_first - copy.earlier_first &&
         shift == copy.shift;
}

bool TreeBuilder::same_matches(uint32_t old_first, uint32_t count, uint64_t old_start, uint32_t first,
                               uint64_t start, uint64_t size) const {
  const auto& before = reuse_->previous->matches->records();
  const auto& now = matches_->records();
  if (uint64_t{first} + count >= now.size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const auto& a = before[old_first + i];
    const auto& b = now[first + i];
    if (a.rule != b.rule || a.start - old_start != b.start - start || a.end - old_start != b.end - start ||
        a.next - old_first != b.next - first)
      return false;
  }
  // The matches end where the previous ones did: the next match starts there.
  return now[first + count].start == start + size;
}

uint32_t TreeBuilder::carry_bodies(uint32_t begin, uint32_t end, int64_t bytes, int64_t records,
                                   uint32_t first_kept, int64_t kept) {
  std::vector<ReusableBody>& bodies = reuse_->out->bodies;
  const std::vector<ReusableBody>& previous = reuse_->previous->bodies;
  const auto base = static_cast<uint32_t>(bodies.size());
  const auto kept_node = [&](int32_t node) {
    return node < static_cast<int64_t>(first_kept) ? shadowing_.enclosing() : static_cast<int32_t>(node + kept);
  };
  const auto record = [&](uint32_t index) { return static_cast<uint32_t>(index + records); };
  const auto kept_index = [&](uint32_t index) { return static_cast<uint32_t>(index + kept); };
  for (uint32_t i = begin; i < end; ++i) {
    ReusableBody inner = previous[i];
    inner.start += static_cast<uint64_t>(bytes);
    inner.end += static_cast<uint64_t>(bytes);
    inner.element_start += static_cast<uint64_t>(bytes);
    inner.element_end += static_cast<uint64_t>(bytes);
    inner.first_record = record(inner.first_record);
    inner.end_record = record(inner.end_record);
    inner.element_first_record = record(inner.element_first_record);
    inner.element_end_record = record(inner.element_end_record);
    inner.inner_begin = inner.inner_begin - begin + base;
    inner.first_kept = kept_index(inner.first_kept);
    inner.end_kept = kept_index(inner.end_kept);
    inner.element_first_kept = kept_index(inner.element_first_kept);
    inner.enclosing = kept_node(inner.enclosing);
    inner.outer_enclosing = kept_node(inner.outer_enclosing);
    bodies.push_back(inner);
  }
  return base;
}

/// How the subtree of the previous text at `old_start` moves to `start` of
/// this one.
static PositionShift shift_between(const TemplateMatchTree& before, uint64_t old_start, const TemplateMatchTree& now,
                                   uint64_t start) {
  const LineCol was = before.line_col(old_start);
  const LineCol is = now.line_col(start);
  return {static_cast<int64_t>(start) - static_cast<int64_t>(old_start),
          static_cast<int64_t>(is.line) - static_cast<int64_t>(was.line), was.line,
          static_cast<int64_t>(is.column) - static_cast<int64_t>(was.column)};
}

const PositionShift& TreeBuilder::stretch_shift(size_t k) {
  if (shifted_stretch_ != k) {
    const Stretch& stretch = stretches_[k];
    stretch_shift_ = shift_between(*reuse_->previous->matches, stretch.start, *matches_,
                                   static_cast<uint64_t>(static_cast<int64_t>(stretch.start) + stretch.shift));
    shifted_stretch_ = k;
  }
  return stretch_shift_;
}

/// Moves the variables of the template-valued attributes of the shadowing
/// check's kept nodes [`first`, `end`), taken over from `previous` by
/// `shift`, into this parse's map.
static void move_nested_variables(const ShadowingCheck& check, size_t first, size_t end,
                                  const NestedTemplateVariables& previous, NestedTemplateVariables& now,
                                  const PositionShift& shift) {
  check.for_each_nested(first, end, [&](const std::pair<uint64_t, uint64_t>& key) {
    const std::pair<uint64_t, uint64_t> was_key{key.first - static_cast<uint64_t>(shift.bytes),
                                               key.second - static_cast<uint64_t>(shift.bytes)};
    std::vector<Token> variables = previous.at(was_key);
    for (Token& variable : variables) shift_token(variable, shift);
    now[key] = std::move(variables);
  });
}

std::expected<bool, TemplateParseError> TreeBuilder::take_element(const TemplateMatch& element) {
  const uint64_t start = element.range().start();
  const uint64_t body_start = element.range().end();
  size_t in = 0;
  const ReusableBody* old = previous_body(body_start, &in, true);
  if (old == nullptr || old->start - old->element_start != body_start - start) return false;
  const uint64_t size = old->element_end - old->element_start;
  const std::string_view before = *reuse_->previous->source;
  const std::string_view now = *context_.source;
  if (start + size > now.size()) return false;
  const uint32_t first = element.index();
  const uint32_t count = old->element_end_record - old->element_first_record;
  const int64_t bytes = static_cast<int64_t>(start) - static_cast<int64_t>(old->element_start);
  if (!copied_matches(old->element_first_record, count, first, bytes) &&
      (before.substr(old->element_start, size) != now.substr(start, size) ||
       !same_matches(old->element_first_record, count, old->element_start, first, start, size)))
    return false;

  const PositionShift shift = stretch_shift(in);
  // The element's kept nodes, its own first when it was kept, join the
  // shadowing check here, under the node that encloses the element now.
  const auto first_kept = static_cast<uint32_t>(shadowing_.kept());
  if (!shadowing_.take_over(*reuse_->previous->shadowing, old->element_first_kept, old->end_kept,
                            old->outer_enclosing, shift.bytes))
    return false;
  move_nested_variables(shadowing_, first_kept, shadowing_.kept(), *reuse_->previous->nested,
                        *context_.nested_template_variables, shift);
  if (shift.bytes != 0 || shift.lines != 0 || shift.columns != 0)
    shift_positions(*old->element, shift, owners_, next_reuse_);
  ++next_reuse_;
  TemplateElement made;
  NodeWithBody& node = made.as_node().value.emplace<NodeWithBody>(std::move(*old->element));
  const bool holds_fill = old->holds_fill || node.start_tag.name.content == "c-fill";

  // The bodies inside it and its own stay available to the parse after
  // this one.
  const auto own = static_cast<uint32_t>(old - reuse_->previous->bodies.data());
  const int64_t kept = int64_t{first_kept} - int64_t{old->element_first_kept};
  const uint32_t base = carry_bodies(old->inner_begin, own + 1, shift.bytes,
                                     int64_t{first} - int64_t{old->element_first_record},
                                     old->element_first_kept, kept);
  reuse_->out->bodies.back().element = &node;
  reuse_->out->bodies.back().inner_begin = base;
  reuse_->out->reused_bytes += size;
  reuse_->out->moved_bodies.push_back({body_start, body_start + (old->end - old->start), old->start});

  current_body();  // the body the node joins takes its room
  if (holds_fill && !open_bodies_.empty()) open_bodies_.back().holds_fill = true;
  TOLVO_TRY_VOID(attach_taken_node(std::move(made), open_, template_, context_));
  skip_to_record_ = first + count;
  return true;
}

bool TreeBuilder::take_start_tag(const TemplateMatch& element, BuiltStartTag& built) {
  const uint64_t start = element.range().start();
  const uint64_t end = element.range().end();
  // The stretches that hold the whole tag in this text.
  for (size_t k = first_stretch_reaching(end), last = std::min(k + 2, stretches_.size()); k < last; ++k) {
    const Stretch& stretch = stretches_[k];
    const std::optional<uint64_t> old_start = previous_start(k, start, end - start);
    if (!old_start) continue;
    const uint32_t found = previous_tags_.find(*old_start);
    if (found == BodyStarts::kNone) continue;
    const ReusableTag& old = reuse_->previous->tags[found];
    const uint32_t first = element.index();
    const uint32_t count = element.subtree_end() - first;
    const uint64_t size = end - start;
    if (old.end_record - old.first_record != count) return false;
    if (!copied_matches(old.first_record, count, first, stretch.shift) &&
        (reuse_->previous->source->compare(old.start, size, *context_.source, start, size) != 0 ||
         !same_matches(old.first_record, count, old.start, first, start, size)))
      return false;

    NodeWithBody& node = *old.element;
    const PositionShift shift = stretch_shift(k);
    if (shift.bytes != 0 || shift.lines != 0 || shift.columns != 0)
      shift_positions(node.start_tag, node.introduced_variables, shift, owners_, next_reuse_);
    ++next_reuse_;
    built.tag = std::move(node.start_tag);
    built.introduced_variables = std::move(node.introduced_variables);
    // The variables of its template-valued attributes move with it.
    const NestedTemplateVariables* nested = reuse_->previous->nested.get();
    if (nested != nullptr && !nested->empty()) {
      built.tag.attrs.for_each([&](const HtmlAttr& attr) {
        const std::pair<uint64_t, uint64_t> key{attr.token.start_index, attr.token.end_index};
        const auto was = nested->find({key.first - static_cast<uint64_t>(shift.bytes),
                                       key.second - static_cast<uint64_t>(shift.bytes)});
        if (was == nested->end()) return;
        std::vector<Token> variables = was->second;
        for (Token& variable : variables) shift_token(variable, shift);
        (*context_.nested_template_variables)[key] = std::move(variables);
      });
    }
    reuse_->out->reused_tag_bytes += size;
    tag_taken_from_ = &node;
    taken_tag_ = found;
    return true;
  }
  return false;
}

bool TreeBuilder::take_end_tag(const TemplateMatch& element, HtmlEndTag& end) {
  if (open_bodies_.empty() || open_bodies_.back().taken_tag == BodyStarts::kNone) return false;
  const ReusableTag& old = reuse_->previous->tags[open_bodies_.back().taken_tag];
  const uint64_t start = element.range().start();
  const uint64_t size = element.range().end() - start;
  const uint32_t first = element.index();
  const uint32_t count = element.subtree_end() - first;
  if (old.end_tag_end_record - old.end_tag_first_record != count) return false;
  for (size_t k = first_stretch_reaching(start + size), last = std::min(k + 2, stretches_.size()); k < last; ++k) {
    const Stretch& stretch = stretches_[k];
    if (previous_start(k, start, size) != old.end_tag_start) continue;
    if (!copied_matches(old.end_tag_first_record, count, first, stretch.shift) &&
        (reuse_->previous->source->compare(old.end_tag_start, size, *context_.source, start, size) != 0 ||
         !same_matches(old.end_tag_first_record, count, old.end_tag_start, first, start, size)))
      return false;
    HtmlEndTag& taken = old.element->end_tag;
    const PositionShift shift = stretch_shift(k);
    if (shift.bytes != 0 || shift.lines != 0 || shift.columns != 0)
      shift_positions(taken, shift, owners_, next_reuse_);
    ++next_reuse_;
    end = std::move(taken);
    reuse_->out->reused_tag_bytes += size;
    return true;
  }
  return false;
}

void TreeBuilder::open_body(const TemplateMatch& element) {
  const uint64_t start = element.range().end();
  const uint32_t first = element.subtree_end();
  open_bodies_.push_back({start, first, static_cast<uint32_t>(reuse_->out->bodies.size()),
                          static_cast<uint32_t>(shadowing_.kept()), shadowing_.enclosing(), false,
                          element.range().start(), element.index(), kept_before_tag_, enclosing_before_tag_,
                          taken_tag_});
  if (stretches_.empty()) return;
  size_t in = 0;
  const ReusableBody* old = previous_body(start, &in);
  if (old == nullptr) return;
  const uint64_t size = old->end - old->start;
  const std::string_view before = *reuse_->previous->source;
  const std::string_view now = *context_.source;
  OpenElement& open = open_.back();
  // (A start tag taken over from the same element has its name.)
  if ((old->element != tag_taken_from_ && old->element->start_tag.name.content != open.start_tag.name.content) ||
      start + size > now.size())
    return;
  const uint32_t count = old->end_record - old->first_record;
  if (!copied_matches(old->first_record, count, first,
                      static_cast<int64_t>(start) - static_cast<int64_t>(old->start)) &&
      (before.substr(old->start, size) != now.substr(start, size) ||
       !same_matches(old->first_record, count, old->start, first, start, size)))
    return;

  const PositionShift shift = stretch_shift(in);
  // The body's kept nodes join the shadowing check here, under the node
  // that encloses the body now, with the variables of their template-valued
  // attributes moved along.
  OpenBody& opened = open_bodies_.back();
  if (!shadowing_.take_over(*reuse_->previous->shadowing, old->first_kept, old->end_kept, old->enclosing, shift.bytes))
    return;
  move_nested_variables(shadowing_, opened.first_kept, shadowing_.kept(), *reuse_->previous->nested,
                        *context_.nested_template_variables, shift);
  // A body that stays where it was is taken as it is: no list of it is
  // shared with a list outside it but those of the nodes enclosing it,
  // which this build makes anew, so no other move rewrites it.
  if (shift.bytes != 0 || shift.lines != 0 || shift.columns != 0)
    shift_positions(old->element->body, shift, owners_, next_reuse_);
  ++next_reuse_;
  open.body = std::move(old->element->body);
  open.room = 0;
  opened.holds_fill = old->holds_fill;

  // The bodies inside it stay available to the parse after this one.
  const auto own = static_cast<uint32_t>(old - reuse_->previous->bodies.data());
  carry_bodies(old->inner_begin, own, shift.bytes, int64_t{first} - int64_t{old->first_record}, old->first_kept,
               int64_t{opened.first_kept} - int64_t{old->first_kept});
  reuse_->out->reused_bytes += size;
  reuse_->out->moved_bodies.push_back({start, start + size, old->start});
  skip_to_record_ = first + count;
}

void TreeBuilder::close_body(const TemplateMatch& element, bool whole) {
  const OpenBody body = open_bodies_.back();
  open_bodies_.pop_back();
  if (body.holds_fill && !open_bodies_.empty()) open_bodies_.back().holds_fill = true;
  const uint64_t end = element.range().start();
  const Template& parent = current_body();
  auto* node = const_cast<Node*>(std::as_const(parent.elements).back().node());
  auto& with_body = std::get<NodeWithBody>(node->value);
  if (whole)
    reuse_->out->tags.push_back({body.element_start, body.element_first_record, body.first_record, &with_body,
                                 element.range().start(), element.index(), element.subtree_end()});
  // The placement checks of the fills inside a control-flow body look past
  // it, to the component around it.
  if ((body.holds_fill && is_control_flow_tag(with_body.start_tag.name.content)) ||
      end - body.start < kMinReusableBody)
    return;
  ReusableBody kept{body.start, end, body.first_record, element.index(), body.inner_begin,
                    body.first_kept, static_cast<uint32_t>(shadowing_.kept()), body.enclosing,
                    body.holds_fill};
  kept.whole = whole;
  kept.element_start = body.element_start;
  kept.element_end = element.range().end();
  kept.element_first_record = body.element_first_record;
  kept.element_end_record = element.subtree_end();
  kept.element_first_kept = body.element_first_kept;
  kept.outer_enclosing = body.outer_enclosing;
  kept.element = &with_body;
  reuse_->out->bodies.push_back(kept);
}

}  // namespace

std::expected<Template, TemplateParseError> build_template(std::string_view text, const ParserContext& context) {
  return TreeBuilder(context).build(text);
}

std::expected<Template, TemplateParseError> build_template(std::string_view text, const ParserContext& context,
                                                           BuildReuse& reuse) {
  VESK_ASSERT(context.byte_offset == 0 && context.line_offset == 0 && context.column_offset == 0);
  return TreeBuilder(context, &reuse).build(text);
}

namespace {

// The bytes of a name of at most 7 bytes as one integer, the first byte
// lowest, with the length in the top byte (so that a name ending in NUL
// bytes packs apart from the shorter one).
constexpr uint64_t packed_name(std::string_view name) {
  uint64_t packed = uint64_t{name.size()} << 56;
  for (size_t i = 0; i < name.size(); ++i) packed |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return packed;
}

/// One bit per lower-case letter of `letters`, 'a' lowest.
constexpr uint32_t letter_bits(std::string_view letters) {
  uint32_t bits = 0;
  for (char c : letters) bits |= uint32_t{1} << (c - 'a');
  return bits;
}

}  // namespace

bool is_void_element(std::string_view name) {
  // The name folded to lower case and packed into one integer, compared
  // with the packed element names at once.
  if (name.size() < 2 || name.size() > 6) return false;
  // The first letters of the void names of each length, one bit per letter:
  // most other names are turned away before they are folded.
  static constexpr uint32_t kFirstLetters[7] = {
      0, 0, letter_bits("bh"), letter_bits("ciw"), letter_bits("ablm"), letter_bits("eipt"), letter_bits("s")};
  const auto first = static_cast<unsigned char>(ascii_lower(name[0]));
  if (first < 'a' || first > 'z' || (kFirstLetters[name.size()] >> (first - 'a') & 1) == 0) return false;
  uint64_t folded = uint64_t{name.size()} << 56;
  for (size_t i = 0; i < name.size(); ++i)
    folded |= uint64_t{static_cast<unsigned char>(ascii_lower(name[i]))} << (8 * i);
  switch (folded) {
    case packed_name("area"):
    case packed_name("base"):
    case packed_name("br"):
    case packed_name("col"):
    case packed_name("embed"):
    case packed_name("hr"):
    case packed_name("img"):
    case packed_name("input"):
    case packed_name("link"):
    case packed_name("meta"):
    case packed_name("param"):
    case packed_name("source"):
    case packed_name("track"):
    case packed_name("wbr"):
      return true;
    default:
      return false;
  }
}

}  // namespace tolvo::template_parser
