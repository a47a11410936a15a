// The pass driver and the inventory of one pass.
#include "tolvo_template_formatter/format_passes.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/expression_runs.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_formatter/start_tag_rewrite.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_formatter/tag_comments.h"
#include "tolvo_template_formatter/text_index.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_support/stop.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

// The parse of one text of a run; the texts of a run share `memo`, so each
// expression text is read once in the whole run.
std::expected<tp::Template, tp::TemplateParseError> parse(std::string_view text, const tp::SharedExpressionMemo& memo) {
  return tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven, memo);
}

// `text` as `parse`, a parse of it, holds it: the contents of the tree's
// tokens are views of that copy, so a plan over it finds each token spelled
// where it lies without comparing bytes. `text` itself when the parse holds
// other bytes or none.
std::string_view parsed_text(std::string_view text, const tp::ReusableParse& parse) {
  if (parse.source != nullptr && *parse.source == text) return *parse.source;
  return text;
}

std::string parse_error_text(const tp::TemplateParseError& error) { return tp::build_parse_diagnostic(error).message; }

// Stable sort by a key; the lists are sorted once per pass. The planner
// records most of them in text order already.
template <class T, class Key>
void sort_by(std::vector<T>& items, Key key) {
  const auto before = [&](const T& a, const T& b) { return key(a) < key(b); };
  if (!std::is_sorted(items.begin(), items.end(), before)) std::stable_sort(items.begin(), items.end(), before);
}

// Spans of the text whose records a pass passes over, ascending and
// disjoint, asked with ascending positions.
class SettledSpans {
 public:
  explicit SettledSpans(std::span<const std::pair<uint64_t, uint64_t>> spans) : spans_(spans) {}

  /// Whether `start` lies in a span; with `inclusive`, its first byte
  /// counts, otherwise only the bytes after it (an empty gap at an element's
  /// first byte is its parent's).
  bool covers(uint64_t start, bool inclusive) {
    while (at_ < spans_.size() && spans_[at_].second <= start) ++at_;
    if (at_ == spans_.size()) return false;
    return inclusive ? spans_[at_].first <= start : spans_[at_].first < start;
  }

 private:
  std::span<const std::pair<uint64_t, uint64_t>> spans_;
  size_t at_ = 0;
};

// Whether the gap already reads `line_ending` and then `gap.indent` spaces:
// `holds_replacement` with that text, asked without making it (most gaps
// of a pass hold their break already).
bool holds_line_break(std::string_view text, const LineBreakGap& gap, std::string_view line_ending) {
  if (gap.start > gap.end || gap.end > text.size() || gap.end - gap.start < line_ending.size() ||
      gap.end - gap.start - line_ending.size() != gap.indent)
    return false;
  if (!is_char_boundary(text, gap.start) || !is_char_boundary(text, gap.end)) return false;
  const std::string_view held = text.substr(gap.start, gap.end - gap.start);
  return held.starts_with(line_ending) &&
         std::all_of(held.begin() + static_cast<ptrdiff_t>(line_ending.size()), held.end(),
                     [](char c) { return c == ' '; });
}

// The edits of one pass over `text` planned by `inventory`, sorted, into
// `edits` (its earlier content dropped), line breaks written as
// `line_ending`. The records that start inside `settled` (elements whose
// records are known to make no edit over these bytes) are passed over.
std::expected<void, TemplateFormatFailure> pass_edits(std::string_view text, std::string_view line_ending,
                                                      const SourceInventory& inventory,
                                                      std::span<const std::pair<uint64_t, uint64_t>> settled,
                                                      std::vector<SourceEdit>& edits) {
  const std::span<const ProtectedRange> ranges = inventory.protected_ranges;
  edits.clear();
  std::string line_break;
  SettledSpans settled_gaps(settled);
  for (const LineBreakGap& gap : inventory.line_breaks) {
    if (settled_gaps.covers(gap.start, false) || holds_line_break(text, gap, line_ending)) continue;
    line_break.assign(line_ending).append(gap.indent, ' ');
    if (auto pushed = push_source_edit(text, ranges, edits, gap.start, gap.end, line_break); !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  SettledSpans settled_replacements(settled);
  for (const Replacement& replacement : inventory.replacements) {
    if (settled_replacements.covers(replacement.start, false)) continue;
    if (holds_replacement(text, replacement.start, replacement.end, replacement.text)) continue;
    if (auto pushed = push_source_edit(text, ranges, edits, replacement.start, replacement.end, replacement.text);
        !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  SettledSpans settled_tags(settled);
  for (const StartTagLayout& layout : inventory.start_tags) {
    if (settled_tags.covers(layout.tag_start, true)) continue;
    if (auto pushed = rewrite_start_tag(text, line_ending, ranges, edits, layout); !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  sort_source_edits(edits);
  return {};
}

}  // namespace

std::string_view pass_line_ending(std::string_view text, std::string_view without_breaks) {
  return text.find_first_of("\r\n") == std::string_view::npos ? without_breaks : newline_of(text);
}

void merge_protected_ranges(std::vector<ProtectedRange>& ranges) {
  size_t kept = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ProtectedRange r = ranges[i];
    if (kept == 0 || r.start > ranges[kept - 1].end) {
      ranges[kept++] = r;
      continue;
    }
    ProtectedRange& last = ranges[kept - 1];
    if (r.end > last.end) {
      last.end = r.end;
      last.skip = r.skip;
    } else if (r.end == last.end) {
      last.skip = static_cast<uint8_t>(last.skip & r.skip);
    }
  }
  ranges.resize(kept);
}

std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const tp::Template& tree) {
  ExpressionCache expressions;
  return build_source_inventory(text, tree, expressions);
}

std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const tp::Template& tree,
                                                                             ExpressionCache& expressions,
                                                                             ElementPlanMemo* elements,
                                                                             CallerLines* caller) {
  return build_source_inventory(text, tree, expressions, elements, caller, pass_line_ending(text));
}

std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const tp::Template& tree,
                                                                             ExpressionCache& expressions,
                                                                             ElementPlanMemo* elements,
                                                                             CallerLines* caller,
                                                                             std::string_view line_ending) {
  for (const tp::Comment& comment : tree.comments) {
    const tp::Token& token = comment.token;
    const bool spelled = token.start_index <= token.end_index && is_char_boundary(text, token.start_index) &&
                         is_char_boundary(text, token.end_index) &&
                         token.end_index - token.start_index == token.content.size() &&
                         text.substr(token.start_index, token.content.size()) == token.content;
    if (!spelled)
      return std::unexpected(TemplateFormatFailure{std::pair{token.start_index, token.end_index},
                                                   "comment span does not match its source content", std::nullopt,
                                                   TemplateFormatErrorKind::SourceSpan});
  }
  SourceInventory inventory;
  inventory.comments = CommentMap::from_comments(tree.comments);
  // The parse lists the comments of most tags, but not all (see
  // `tag_comments`): those it left out are added, so that every comment the
  // plan meets is in the map.
  if (may_lack_tag_comments(text, inventory.comments)) {
    const TagComments found = tag_comments(tree);
    inventory.comments = CommentMap::from_comments(tree.comments, found.comments);
  }
  if (elements != nullptr) elements->reserve(inventory);

  PlanScope scope;
  scope.source = text;
  scope.local_source = text;
  scope.comments = &tree.comments;
  scope.newline = line_ending;
  if (auto planned = plan_structural_edits(scope, tree.elements, 0, text.size(), std::nullopt, true, expressions,
                                           inventory, elements, caller);
      !planned)
    return std::unexpected(std::move(planned.error()));

  if (const size_t unassociated = inventory.comments.unassociated_count(); unassociated != 0)
    return std::unexpected(TemplateFormatFailure::invariant("formatter could not associate " +
                                                            std::to_string(unassociated) + " template comment(s)"));

  sort_by(inventory.start_tags, [](const StartTagLayout& t) { return t.tag_start; });
  sort_by(inventory.line_breaks, [](const LineBreakGap& g) { return g.start; });
  sort_by(inventory.replacements, [](const Replacement& r) { return r.start; });
  sort_by(inventory.protected_ranges, [](const ProtectedRange& r) { return std::pair{r.start, r.end}; });
  merge_protected_ranges(inventory.protected_ranges);
  if (elements != nullptr) elements->note_sizes(inventory);
  return inventory;
}

uint64_t pass_limit(const SourceInventory& first) {
  return first.start_tags.size() + first.line_breaks.size() + first.replacements.size() + 2;
}

uint64_t growth_limit(uint64_t input_size) { return 16 * input_size + (uint64_t{16} << 20); }

namespace {

// Drops the records of `plan` that only its pass's edits read, keeping what
// the final checks compare with a plan of the output: the comment map, the
// protected ranges and the verbatim bodies.
void keep_checked_records(SourceInventory& plan) {
  std::vector<StartTagLayout>().swap(plan.start_tags);
  std::vector<LineBreakGap>().swap(plan.line_breaks);
  std::vector<Replacement>().swap(plan.replacements);
  std::vector<EmbeddedBody>().swap(plan.embedded_bodies);
}

// One run of the driver after its first plan, stepped from outside.
// `edit` applies the current plan; when it changed the text, `reparse`
// parses `next()` and plans it. Each parse after the first takes over from
// the run's parse before it the elements and bodies that the pass's edits
// left alone; the parse of the text the run starts from is taken apart only
// when the run was given it (`initial`), never when a caller holds it. With
// `memo`, the memo of element plans `build` plans with (and the first plan
// was made with), the records of settled elements are passed over and each
// pass's edits tell the memo which elements settled. The text a run starts
// from is the caller's, which must outlive the run; every later text is
// handed to its parse as the parse's source, not copied, and the run's
// result copies the last one once. Every pass writes the line ending of
// its own text, `line_ending` (the call's) when that has none left, and
// `build` must plan with the same.
class PassRun {
 public:
  PassRun(std::string_view text, std::string_view line_ending, SourceInventory first, const InventoryBuilder& build,
          ElementPlanMemo* memo = nullptr, std::optional<tp::ReusableParse> initial = std::nullopt)
      : build_(build),
        memo_(memo),
        line_ending_(line_ending),
        limit_(pass_limit(first)),
        size_limit_(growth_limit(text.size())),
        current_(text),
        first_(std::move(first)),
        parse_(std::move(initial)) {}

  /// One pass's edits over the current text. True when they changed it (the
  /// new text is `next()`); false when the run is over, settled or failed.
  bool edit() {
    if (failure_) return false;
    const SourceInventory& inventory = later_ ? *later_ : first_;
    const bool protected_free = inventory.protected_ranges.empty();
    settled_.clear();
    if (memo_ != nullptr && protected_free) memo_->settled_spans(settled_);
    if (auto made = pass_edits(current_, pass_line_ending(current_, line_ending_), inventory, settled_, edits_); !made)
      return fail(std::move(made.error()));
    if (auto checked = check_source_edits(current_, edits_, inventory.protected_ranges); !checked)
      return fail(std::move(checked.error()));
    if (memo_ != nullptr) memo_->settle(edits_, protected_free);
    changes_.clear();
    changes_.reserve(edits_.size());
    for (const SourceEdit& e : edits_) changes_.push_back({e.start, e.end, e.replacement.size()});
    if (edited_size_bound(current_, edits_) > size_limit_)
      return fail(TemplateFormatFailure{std::nullopt,
                                        "formatted template would grow past " + std::to_string(size_limit_) + " bytes",
                                        std::nullopt, TemplateFormatErrorKind::Unsupported});
    // A pass without edits leaves the text as it is: it settled.
    if (edits_.empty()) return false;
    // The new text is built in `next_`, which `reparse` hands to the parse.
    if (auto applied = apply_source_edits(current_, edits_, next_); !applied)
      return fail(std::move(applied.error()));
    return next_ != current_;
  }

  /// Once the first pass's edits are made, keeps of the first plan only
  /// what the final checks compare (see `keep_checked_records`).
  void keep_first_for_checks() { first_for_checks_ = true; }

  /// The text the last `edit` made.
  const std::string& next() const { return next_; }

  /// Parses `next()` and plans it; it becomes the current text.
  void reparse(const tp::SharedExpressionMemo& memo) {
    later_.reset();  // its edits are made: no step reads it again
    if (first_for_checks_) keep_checked_records(first_);
    auto source = std::make_shared<const std::string>(std::move(next_));
    next_.clear();
    auto parsed = tp::parse_template_reusing(source, memo, parse_ ? &*parse_ : nullptr, changes_);
    parse_.reset();  // taken apart by the parse that followed it
    if (!parsed) {
      fail(TemplateFormatFailure::invariant("an intermediate formatter pass did not reparse: " +
                                            parse_error_text(parsed.error())));
      return;
    }
    parse_ = std::move(*parsed);
    if (memo_ != nullptr) memo_->moved_bodies(parse_->moved_bodies);
    replan(std::move(source), parse_->tree);
  }

  /// The parse of the current text when `reparse` made it.
  const tp::Template* current_tree() const { return parse_ ? &parse_->tree : nullptr; }
  /// The plan of the current text when `reparse` made it.
  const SourceInventory* current_plan() const { return later_ ? &*later_ : nullptr; }
  /// The current text.
  std::string_view current() const { return current_; }

  /// Bytes the run's parses took over from the parse before them.
  uint64_t reused_bytes() const { return reused_bytes_; }

 private:
  /// Plans the new text `source` from its parse `tree`; it becomes the
  /// current text.
  void replan(std::shared_ptr<const std::string> source, const tp::Template& tree) {
    reused_bytes_ += parse_->reused_bytes;
    auto rebuilt = build_(*source, tree);
    if (!rebuilt) {
      fail(TemplateFormatFailure::invariant("an intermediate formatter pass failed source validation: " +
                                            rebuilt.error().message));
      return;
    }
    if (++changing_passes_ == limit_) {
      fail(TemplateFormatFailure::invariant("formatter did not converge after " + std::to_string(limit_) +
                                            " passes"));
      return;
    }
    current_source_ = std::move(source);
    current_ = *current_source_;
    later_ = std::move(*rebuilt);
  }


 public:
  bool failed() const { return failure_.has_value(); }

  /// The plan of the current text once a pass changed the text (what the
  /// last `replan` built), handed over; none otherwise.
  std::optional<SourceInventory> take_last_plan() { return std::exchange(later_, std::nullopt); }

  /// The run's own parse of the current text, handed over; none when the
  /// run was given no parse and no pass changed the text.
  std::optional<tp::ReusableParse> take_parse() { return std::exchange(parse_, std::nullopt); }

  /// What the run gave, once `edit` returned false.
  std::expected<FormatPassesResult, TemplateFormatFailure> finish() && {
    if (failure_) return std::unexpected(std::move(*failure_));
    return FormatPassesResult{std::string(current_), std::move(first_), changing_passes_ + 1};
  }

 private:
  bool fail(TemplateFormatFailure failure) {
    failure_ = std::move(failure);
    return false;
  }

  const InventoryBuilder& build_;
  ElementPlanMemo* memo_;
  std::string_view line_ending_;
  std::vector<std::pair<uint64_t, uint64_t>> settled_;  // reused from pass to pass
  std::vector<SourceEdit> edits_;                       // the last pass's edits; reused from pass to pass
  uint64_t limit_;
  uint64_t size_limit_;
  std::string_view current_;  // the caller's text, or `*current_source_`
  std::shared_ptr<const std::string> current_source_;  // the current text once a pass changed it
  std::string next_;
  SourceInventory first_;
  std::optional<SourceInventory> later_;  // the plan of `current_` once a pass changed the text
  std::vector<tp::TextChange> changes_;    // the last pass's edits, from `current_` to `next_`
  std::optional<tp::ReusableParse> parse_;  // the parse of `current_` when this run made it
  uint64_t reused_bytes_ = 0;
  uint64_t changing_passes_ = 0;
  bool first_for_checks_ = false;  // see `keep_first_for_checks`
  std::optional<TemplateFormatFailure> failure_;
};

// The passes of a run whose first plan, `first`, is made: edit, apply,
// re-parse and re-plan with `build` until a pass changes nothing; `elements`
// is the memo of element plans of `build`, when it has one.
std::expected<FormatPassesResult, TemplateFormatFailure> run_planned_passes(std::string_view text,
                                                                           std::string_view line_ending,
                                                                           SourceInventory first,
                                                                           const InventoryBuilder& build,
                                                                           ElementPlanMemo* elements = nullptr) {
  PassRun run(text, line_ending, std::move(first), build, elements);
  const tp::SharedExpressionMemo memo = tp::make_expression_memo();
  while (run.edit()) run.reparse(memo);
  return std::move(run).finish();
}

// What the passes of one run share: the call's line ending (written by a
// pass whose text has no line break left), and what each keeps for the
// next: the provider's answers, the plans of elements and the lines the
// caller writes expression elements on (noted by the run's first plan).
struct RunMemory {
  explicit RunMemory(std::string_view line_ending) : line_ending(line_ending) {}

  // The line ending a pass over `text` writes.
  std::string_view ending_of(std::string_view text) const { return pass_line_ending(text, line_ending); }

  std::string_view line_ending;
  ExpressionCache expressions;
  ElementPlanMemo elements;
  CallerLines lines;
};

// The builder of a run whose passes share `memory`.
InventoryBuilder cached_builder(RunMemory& memory) {
  return [&memory](std::string_view text, const tp::Template& tree) {
    return build_source_inventory(text, tree, memory.expressions, &memory.elements, &memory.lines,
                                  memory.ending_of(text));
  };
}

// A run from the parse of `text`; its first plan keeps element plans for
// the later passes when `keep_elements` holds.
std::expected<FormatPassesResult, TemplateFormatFailure> run_parsed_passes(std::string_view text, bool keep_elements) {
  RunMemory memory(pass_line_ending(text));
  std::expected<SourceInventory, TemplateFormatFailure> first;
  {
    auto tree = parse(text, tp::make_expression_memo());  // released before the passes
    if (!tree) return std::unexpected(syntax_error_from_parse(tree.error()));
    first = build_source_inventory(text, *tree, memory.expressions, keep_elements ? &memory.elements : nullptr,
                                   &memory.lines, memory.line_ending);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  return run_planned_passes(text, memory.line_ending, std::move(*first), cached_builder(memory), &memory.elements);
}

}  // namespace

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text) {
  return run_parsed_passes(text, true);
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_settling_passes(std::string_view text) {
  return run_parsed_passes(text, false);
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_settling_passes(std::string_view text,
                                                                             tp::ReusableParse parse,
                                                                             std::string_view line_ending) {
  VESK_ASSERT(parse.source != nullptr && *parse.source == text);
  RunMemory memory(line_ending.empty() ? pass_line_ending(text) : line_ending);
  auto first = build_source_inventory(parsed_text(text, parse), parse.tree, memory.expressions, nullptr,
                                      &memory.lines, memory.ending_of(text));
  if (!first) return std::unexpected(std::move(first.error()));
  const InventoryBuilder build = cached_builder(memory);
  PassRun run(text, memory.line_ending, std::move(*first), build, &memory.elements, std::move(parse));
  const tp::SharedExpressionMemo memo = tp::make_expression_memo();
  while (run.edit()) run.reparse(memo);
  return std::move(run).finish();
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const tp::Template& tree) {
  RunMemory memory(pass_line_ending(text));
  auto first =
      build_source_inventory(text, tree, memory.expressions, &memory.elements, &memory.lines, memory.line_ending);
  if (!first) return std::unexpected(std::move(first.error()));
  return run_planned_passes(text, memory.line_ending, std::move(*first), cached_builder(memory), &memory.elements);
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           SourceInventory first) {
  RunMemory memory(pass_line_ending(text));
  // The plan given was made without the run's memory: the caller's lines
  // are noted from its text.
  if (auto tree = parse(text, tp::make_expression_memo())) {
    const TextIndex index(text);
    ExpressionRuns runs(index, tree->elements, 0);
    memory.lines.note(runs, text);
  }
  return run_planned_passes(text, memory.line_ending, std::move(first), cached_builder(memory), &memory.elements);
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const InventoryBuilder& build) {
  std::expected<SourceInventory, TemplateFormatFailure> first;
  {
    auto tree = parse(text, tp::make_expression_memo());
    if (!tree) return std::unexpected(syntax_error_from_parse(tree.error()));
    first = build(text, *tree);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  return run_planned_passes(text, pass_line_ending(text), std::move(*first), build);
}

namespace {

// Runs `run` to its end, parsing its later texts through `memo`; what it
// gave, and its parse of its last text (when it made one) and its plan of
// it (when a pass changed the text). Everything else the run held, its
// working room included, is released on return.
struct FinishedRun {
  std::expected<FormatPassesResult, TemplateFormatFailure> result;
  std::optional<tp::ReusableParse> parse;
  std::optional<SourceInventory> last_plan;
};

FinishedRun run_to_end(PassRun run, const tp::SharedExpressionMemo& memo) {
  while (run.edit()) run.reparse(memo);
  FinishedRun out;
  out.last_plan = run.take_last_plan();
  out.parse = run.take_parse();
  out.result = std::move(run).finish();
  return out;
}

// Keeps of `parse` its tree and its source only: the grammar's matches and
// the records of what a later parse could take over go, as no later parse
// of the run will. A parse that follows it anyway builds everything afresh.
void keep_tree_only(tp::ReusableParse& parse) {
  parse.matches.reset();
  std::vector<tp::ElementReach>().swap(parse.element_reach);
  std::vector<tp::ReusableBody>().swap(parse.bodies);
  std::vector<tp::ReusableTag>().swap(parse.tags);
  std::vector<tp::MovedBody>().swap(parse.moved_bodies);
}

// The two runs, each builder with the memo of element plans it plans with
// (none for a builder of the caller's), one after the other: the first run
// keeps only its result and its last plan for the second's time (with a
// reader, its text only), and `release_first` lets go of what its builder
// remembered, before the reader reads. The first run
// plans `tree`, or `initial`'s tree when given, and then owns `initial`:
// its first reparse takes over from it.
TwinPassesResult run_twins(std::string_view text, const tp::Template* tree, std::optional<tp::ReusableParse> initial,
                           const InventoryBuilder& build_first, ElementPlanMemo* first_memo,
                           const std::function<void()>& release_first, const InventoryBuilder& build_second,
                           ElementPlanMemo* second_memo, tp::SharedExpressionMemo expressions,
                           const FirstOutputReader& read_first_output = nullptr) {
  if (expressions == nullptr) expressions = tp::make_expression_memo();
  const std::string_view line_ending = pass_line_ending(text);
  TwinPassesResult out;
  {
    auto first_plan = initial ? build_first(parsed_text(text, *initial), initial->tree) : build_first(text, *tree);
    if (!first_plan) {
      out.first = std::unexpected(std::move(first_plan.error()));
      return out;
    }
    PassRun run(text, line_ending, std::move(*first_plan), build_first, first_memo, std::move(initial));
    if (read_first_output) run.keep_first_for_checks();
    FinishedRun first = run_to_end(std::move(run), expressions);
    out.first = std::move(first.result);
    if (!out.first) return out;
    if (out.first->passes > 1) out.final_inventory = std::move(first.last_plan);
    first.last_plan.reset();
    // From here on only the tree of the run's last parse is read.
    if (first.parse) keep_tree_only(*first.parse);
    if (release_first) release_first();
    if (read_first_output) {
      FirstOutput output{out.first->text, first.parse ? first.parse->tree : *tree,
                         std::move(out.first->first_inventory), std::move(out.final_inventory)};
      out.first->first_inventory = SourceInventory{};
      out.final_inventory.reset();
      read_first_output(output);
    }
  }
  expressions.reset();
  // The second run shares nothing with the first, not even the parse of the
  // text they start from, so that a result that depends on anything but the
  // text shows as a difference between the two.
  const tp::SharedExpressionMemo second_expressions = tp::make_expression_memo();
  // Its own parse, which its first reparse takes over from.
  auto own = tp::parse_template_reusing(text, second_expressions, nullptr, {});
  if (!own) {
    out.second = std::unexpected(syntax_error_from_parse(own.error()));
    return out;
  }
  auto second_plan = build_second(parsed_text(text, *own), own->tree);
  if (!second_plan) {
    out.second = std::unexpected(std::move(second_plan.error()));
    return out;
  }
  PassRun run(text, line_ending, std::move(*second_plan), build_second, second_memo, std::move(*own));
  if (read_first_output) run.keep_first_for_checks();
  FinishedRun second = run_to_end(std::move(run), second_expressions);
  out.second = std::move(second.result);
  if (out.second && second.parse) {
    keep_tree_only(*second.parse);
    out.second_parse = std::move(second.parse);
  }
  return out;
}

}  // namespace

TwinPassesResult run_format_passes_twice(std::string_view text, const tp::Template& tree,
                                         const InventoryBuilder& build_first, const InventoryBuilder& build_second,
                                         tp::SharedExpressionMemo expressions) {
  return run_twins(text, &tree, std::nullopt, build_first, nullptr, nullptr, build_second, nullptr,
                   std::move(expressions));
}

ReparseCheck check_reparses(std::string_view text) {
  ReparseCheck out;
  RunMemory memory(pass_line_ending(text));
  // The run starts from a parse it owns, as the second run of a call does:
  // its first reparse takes over from it.
  const tp::SharedExpressionMemo memo = tp::make_expression_memo();
  auto initial = tp::parse_template_reusing(text, memo, nullptr, {});
  if (!initial) return out;
  auto first = build_source_inventory(text, initial->tree, memory.expressions, &memory.elements, &memory.lines,
                                      memory.line_ending);
  if (!first) return out;
  const InventoryBuilder build = cached_builder(memory);
  PassRun run(text, memory.line_ending, std::move(*first), build, &memory.elements, std::move(*initial));
  while (run.edit()) {
    // The caller's lines as the run's plan of the next text finds them.
    const CallerLines lines = memory.lines;
    run.reparse(memo);
    if (run.failed()) break;
    ++out.parses;
    const std::string pass = "pass " + std::to_string(out.parses);
    auto full = parse(run.current(), tp::make_expression_memo());
    if (!full) {
      out.differences.push_back(pass + ": the text parses only when taken over");
      continue;
    }
    if (!(*full == *run.current_tree())) {
      out.differences.push_back(pass + ": the tree differs from a full parse");
      continue;
    }
    // A fresh plan knows the caller's lines too, and nothing else of the run.
    ExpressionCache fresh_answers;
    CallerLines fresh_lines = lines;
    auto fresh = build_source_inventory(run.current(), *full, fresh_answers, nullptr, &fresh_lines,
                                        memory.ending_of(run.current()));
    if (!fresh || !(*fresh == *run.current_plan()))
      out.differences.push_back(pass + ": the plan differs from a fresh plan");
  }
  out.reused_bytes = run.reused_bytes();
  out.moved_elements = memory.elements.moved_hits();
  return out;
}

TwinPassesResult run_format_passes_twice(std::string_view text, const tp::Template& tree,
                                         tp::SharedExpressionMemo expressions) {
  auto first_memory = std::make_unique<RunMemory>(pass_line_ending(text));
  RunMemory second_memory(pass_line_ending(text));
  const InventoryBuilder first = cached_builder(*first_memory);
  const InventoryBuilder second = cached_builder(second_memory);
  return run_twins(text, &tree, std::nullopt, first, &first_memory->elements, [&] { first_memory.reset(); }, second,
                   &second_memory.elements, std::move(expressions));
}

TwinPassesResult run_format_passes_twice(std::string_view text, tp::ReusableParse input,
                                         tp::SharedExpressionMemo expressions,
                                         const FirstOutputReader& read_first_output) {
  auto first_memory = std::make_unique<RunMemory>(pass_line_ending(text));
  RunMemory second_memory(pass_line_ending(text));
  const InventoryBuilder first = cached_builder(*first_memory);
  const InventoryBuilder second = cached_builder(second_memory);
  return run_twins(text, nullptr, std::move(input), first, &first_memory->elements, [&] { first_memory.reset(); },
                   second, &second_memory.elements, std::move(expressions), read_first_output);
}

}  // namespace tolvo::template_formatter
