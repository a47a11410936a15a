// Fits measurement over the layered queue and call stack.
#include "vesk_formatter/printer/measure.h"

#include "vesk_formatter/printer/run_class.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/display_width.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk::printer {

std::expected<bool, InvalidDocument> condition_holds(const PrinterState& state, Condition condition,
                                                     const Frame& current) {
  // Without a group the condition asks about the enclosing frame. With one it asks the mode table,
  // where this same measurement may have recorded the answer a few elements earlier.
  if (condition.group == GroupId::None) return current.mode == condition.mode;
  auto mode = state.group_modes.get(condition.group);
  if (!mode) return std::unexpected(mode.error());
  return *mode == condition.mode;
}

// The two vectors must be declared before `queue_` and `stack_`, which are layered over them. Line
// width and pending indentation are copies, so measuring moves them on without touching the
// printer's own.
Measurer::Measurer(PrinterState& state, const PrintQueue& queue, const std::vector<Frame>& stack, bool must_be_flat)
    : state_(state),
      own_queue_(std::move(state.fits_queue)),
      own_stack_(std::move(state.fits_stack)),
      queue_(own_queue_, queue),
      stack_(own_stack_, stack),
      line_width_(state.line_width),
      pending_indentation_(state.pending_indentation),
      has_line_suffix_(!state.line_suffixes.empty()),
      must_be_flat_(must_be_flat) {}

Measurer::~Measurer() {
  // Clearing keeps the capacity for the next measurement; a frame left behind would be taken for
  // the top of that measurement's stack.
  own_queue_.clear();
  own_stack_.clear();
  state_.fits_queue = std::move(own_queue_);
  state_.fits_stack = std::move(own_stack_);
}

Measurer::Verdict Measurer::invalid(InvalidDocument error) {
  state_.error = std::move(error);
  return Verdict::Invalid;
}

inline Measurer::Verdict Measurer::measure_run(Slice& slice) {
  const FormatElement* p = slice.next;
  if (p == slice.end) return Verdict::Maybe;
  // The frame on top decides the classes and the limit; it changes only at
  // the tags taken here.
  const uint16_t line_width = state_.options.line_width;
  // Held in a local for speed, so it must be read again after each push or pop, as is done at the
  // end of the loop.
  MeasureRunFrame frame = measure_run_frame(stack_.top(), line_width);
  uint32_t width = line_width_;
  Verdict verdict = Verdict::Maybe;
  for (; p != slice.end; ++p) {
    if (is_run_addition(frame.additions, *p)) [[likely]] {
      // A text on one line adds its width, a space one column, the rest
      // none: the width of each.
      width += p->width().raw() - 1;
      // A width equal to the limit still fits. With a limit of UINT32_MAX this test is never true.
      if (width > frame.limit) {
        verdict = Verdict::No;
        ++p;
        break;
      }
      continue;
    }
    if (p->is(ElementKind::Line)) {
      // Flat, only hard and empty lines stop here: a break.
      if (frame.mode == PrintMode::Flat) {
        verdict = must_be_flat_ ? Verdict::No : Verdict::Yes;
        ++p;
        break;
      }
      // Measuring on past a line break resets the width and leaves indentation pending, which a
      // run cannot carry. The line stays in the slice for `measure_line`.
      if (frame.measure != FitsMeasure::FirstLineFits) break;
      verdict = Verdict::Yes;
      ++p;
      break;
    }
    if (!p->is_tag()) break;
    if (p->is_start(TagKind::Indent)) {
      // A reference into the stack's storage, which a push may move: the new frame is finished
      // before it is pushed.
      const Frame& args = stack_.top();
      Frame indent = args.of_kind(TagKind::Indent);
      indent.indentation = args.indentation.indented(state_.options.indent_style);
      stack_.push(indent);
    } else if (p->is_start(TagKind::Group)) {
      // The distance from the start tag to the group's end tag, 0 when the content is not plain.
      // The bounds check must come before `p[span]` is read, as the end tag may lie outside this
      // slice.
      const uint32_t span = p->flat_content_span();
      if (frame.mode == PrintMode::Flat && p->group_mode() == GroupMode::Flat && span != 0 &&
          span < static_cast<size_t>(slice.end - p) && p[span].is_end(TagKind::Group)) {
        // A flat group with plain content inside flat content: its width,
        // without reading it; then on after its end tag, with the same frame.
        if (p->group_id() != GroupId::None) state_.group_modes.record(p->group_id(), PrintMode::Flat);
        const uint32_t content = p->flat_content_width();
        if (content > frame.limit - width) {
          // Under a limit of UINT32_MAX nothing is too wide, so a sum past it is held at the
          // maximum instead of wrapping round to a small width.
          if (frame.limit != UINT32_MAX) {
            verdict = Verdict::No;
            ++p;
            break;
          }
          width = UINT32_MAX;
        } else {
          width += content;
        }
        // Lands on the end tag, which the loop's `++p` then steps over. No frame was pushed for
        // this group, so its end tag must not reach `pop_if`.
        p += span;
        continue;
      }
      // Gives `No` only for a group that must expand while the content has to stay flat; otherwise
      // a frame has been pushed and the run goes on inside the group.
      verdict = measure_group(TagKind::Group, p->group_mode(), p->group_id());
      if (verdict != Verdict::Maybe) {
        ++p;
        break;
      }
    } else if (!p->is_end_tag() || p->tag_kind() == TagKind::LineSuffix ||
               p->tag_kind() == TagKind::BestFitParenthesize || !stack_.pop_if(p->tag_kind())) {
      // Other start tags, the two end tags with work of their own, and an end tag that does not
      // match the top frame stay unread. `pop_if` has popped nothing then, so `measure_tag` can
      // still report the mismatch.
      break;
    }
    frame = measure_run_frame(stack_.top(), line_width);
  }
  // The width and position live in locals until here, so every way out of the loop has to be a
  // `break`; a `return` from inside would lose the progress.
  line_width_ = width;
  slice.next = p;
  return verdict;
}

Measurer::Skip Measurer::skip_plain_content(const FormatElement& start) {
  const uint32_t span = start.flat_content_span();
  const Slice* top = queue_.untouched_below_top();
  // The slice has to go on exactly one past `start`; only then do `start`, the content and the end
  // tag lie in one array, so that `&start + span` may be read.
  if (span == 0 || top == nullptr || top->next != &start + 1 || span >= static_cast<size_t>(top->end - &start) ||
      !(&start + span)->is_end(TagKind::Group))
    return Skip::Unusable;
  const uint32_t content = start.flat_content_width();
  if (content == 0 && !pending_indentation_.is_empty()) return Skip::Unusable;
  const Frame& args = stack_.top();
  // Summed in 64 bits so that the comparison sees the true width. With 8 columns of pending
  // indentation on an empty line, content of 70 gives 78 and fits in 80; content of 73 gives 81
  // and does not.
  uint64_t width = uint64_t{line_width_} + content;
  if (content > 0) width += pending_indentation_.columns(state_.options.indent_width);
  if (width > state_.options.line_width && args.measure != FitsMeasure::EveryLineOverflowAllowed)
    return Skip::TooWide;
  // Content of no width gets here only when nothing is pending, so there is nothing to clear in
  // that case.
  if (content > 0) pending_indentation_ = {};
  line_width_ = width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width);
  // The end tag itself is still to be measured, which pops the group's frame in the usual way.
  queue_.start_below_top_at(&start + span);
  return Skip::AfterGroup;
}

inline bool Measurer::measure_common(const FormatElement& e, Verdict& verdict) {
  switch (e.kind()) {
    case ElementKind::Space:
      verdict = measure_ascii(1, stack_.top());
      return true;
    case ElementKind::StaticText:
      // Bytes are counted as columns, so this holds only for static text of single-byte,
      // one-column characters without line breaks.
      verdict = measure_ascii(static_cast<uint32_t>(e.text().size()), stack_.top());
      return true;
    case ElementKind::OwnedText:
      // Text with line breaks needs the character by character reading of `measure_text`.
      if (e.width().is_spans_lines()) return false;
      verdict = measure_ascii(e.width().width(), stack_.top());
      return true;
    case ElementKind::Line:
      verdict = measure_line(e, stack_.top());
      return true;
    case ElementKind::Tag:
      // Indents, groups, and end tags that only pop their frame; the others,
      // and a mismatch, take the full path.
      if (e.is_start(TagKind::Indent)) {
        const Frame& args = stack_.top();
        Frame frame = args.of_kind(TagKind::Indent);
        frame.indentation = args.indentation.indented(state_.options.indent_style);
        stack_.push(frame);
        verdict = Verdict::Maybe;
        return true;
      }
      if (e.is_start(TagKind::Group)) {
        verdict = measure_group(TagKind::Group, e.group_mode(), e.group_id());
        return true;
      }
      if (!e.is_end_tag() || e.tag_kind() == TagKind::LineSuffix || e.tag_kind() == TagKind::BestFitParenthesize)
        return false;
      // A failed `pop_if` leaves the stack as it was, and `measure_tag` then builds the error from
      // it.
      if (!stack_.pop_if(e.tag_kind())) return false;
      verdict = Verdict::Maybe;
      return true;
    default:
      return false;
  }
}

std::optional<bool> Measurer::measure() {
  for (;;) {
    // `measure_run` does not add pending indentation to the width, so the first text or space
    // after a line break has to come through `measure_ascii` or `measure_text` below, which do.
    if (pending_indentation_.is_empty()) {
      if (Slice* slice = queue_.own_top(); slice != nullptr) {
        const Verdict verdict = measure_run(*slice);
        if (verdict == Verdict::Yes) return true;
        if (verdict == Verdict::No) return false;
      }
    }
    // After a run without a verdict this takes the element the run stopped at, or whatever follows
    // the finished slice.
    const FormatElement* e = queue_.pop();
    if (e == nullptr) break;
    Verdict verdict;
    if (!measure_common(*e, verdict)) {
      verdict = measure_element(*e);
      if (verdict == Verdict::Invalid) return std::nullopt;
    }
    if (verdict == Verdict::Yes) return true;
    if (verdict == Verdict::No) return false;
  }
  return true;
}

Measurer::Verdict Measurer::measure_line(const FormatElement& e, const Frame& args) {
  if (args.mode == PrintMode::Flat) {
    switch (e.line_mode()) {
      case LineMode::Soft:
        return Verdict::Maybe;
      case LineMode::SpaceOrBreak:
        return measure_ascii(1, args);
      case LineMode::Hard:
      case LineMode::Empty:
        return must_be_flat_ ? Verdict::No : Verdict::Yes;
    }
  }
  if (args.measure == FitsMeasure::FirstLineFits) return Verdict::Yes;
  // The finished line needs no check, as each text on it was judged when it was added. Indentation
  // is only noted here and counts once something is written, so an empty line takes no columns.
  line_width_ = 0;
  pending_indentation_ = args.indentation;
  return Verdict::Maybe;
}

std::optional<bool> Measurer::measure_fill_entry(PrintMode mode) {
  // Only looked at, not taken: the loop below pops this start tag again and counts it.
  const FormatElement* first = queue_.peek_through_shared();
  if (first == nullptr || !first->is_start(TagKind::Entry)) {
    const FoundInstead found = first == nullptr ? FoundInstead::end_of_document() : FoundInstead::of(*first);
    invalid(InvalidDocument{InvalidDocument::ExpectedStart{TagKind::Entry, found}});
    return std::nullopt;
  }
  // Stands in for the fill's own frame. The entry's start tag then pushes a frame above it that
  // inherits `mode`.
  stack_.push(stack_.top().of_kind(TagKind::Fill).with_mode(mode));
  // An entry may hold fills with entries of their own. For an entry around a fill of one entry,
  // the depth goes 1, 2, 1, 0, and only the last end tag closes the entry being measured.
  uint32_t depth = 0;
  while (const FormatElement* e = queue_.pop()) {
    bool closes = false;
    if (e->is_start(TagKind::Entry)) {
      ++depth;
    } else if (e->is_end(TagKind::Entry)) {
      if (depth == 0) {
        invalid(InvalidDocument{InvalidDocument::StartTagMissing{TagKind::Entry}});
        return std::nullopt;
      }
      closes = --depth == 0;
    }
    // Elements go one at a time through `measure_element`, not through `measure_run`, which could
    // pass entry tags without their being counted.
    const Verdict verdict = measure_element(*e);
    if (verdict == Verdict::Invalid) return std::nullopt;
    if (verdict == Verdict::Yes) return true;
    if (verdict == Verdict::No) return false;
    if (closes) {
      // The end tag has just popped the entry's frame, so the fill frame pushed above is on top
      // again. `line_width_` is kept, and the next entry adds to it.
      auto fill = stack_.pop(TagKind::Fill);
      if (!fill) {
        invalid(fill.error());
        return std::nullopt;
      }
      return true;
    }
  }
  return true;
}

Measurer::Verdict Measurer::measure_ascii(uint32_t length, const Frame& args) {
  // Pending indentation counts once, with the first thing written on the line: level 1 and align 2
  // at an indent width of 4 add 6 columns, and a text of 5 then ends at column 11.
  line_width_ += pending_indentation_.columns(state_.options.indent_width);
  pending_indentation_ = {};
  line_width_ += length;
  if (line_width_ > state_.options.line_width)
    return args.measure == FitsMeasure::EveryLineOverflowAllowed ? Verdict::Maybe : Verdict::No;
  return Verdict::Maybe;
}

Measurer::Verdict Measurer::measure_text(std::string_view text, TextWidth width, const Frame& args) {
  if (!width.is_spans_lines()) return measure_ascii(width.width(), args);
  line_width_ += pending_indentation_.columns(state_.options.indent_width);
  pending_indentation_ = {};
  const uint32_t limit = state_.options.line_width;
  size_t i = 0;
  while (i < text.size()) {
    const Utf8Char c = decode_utf8_at(text, i, text.size());
    i += c.length;
    if (c.code_point == U'\n') {
      if (must_be_flat_) return Verdict::No;
      // Widths are not checked character by character, so the first line is judged at the break
      // that ends it.
      if (args.measure == FitsMeasure::FirstLineFits) return line_width_ <= limit ? Verdict::Yes : Verdict::No;
      // Every line must fit: the line that ends here is judged before the next starts.
      if (args.measure == FitsMeasure::EveryLineFits && line_width_ > limit) return Verdict::No;
      // The next line of the text starts at column 0 and not at the frame's indentation, because
      // its leading whitespace is part of the text.
      line_width_ = 0;
      continue;
    }
    // A tab counts as a full indent width wherever it stands; it is not rounded to a tab stop.
    line_width_ += c.code_point == U'\t' ? state_.options.indent_width : display_width(c.code_point);
  }
  // Judges the last line of the text, whose width stays in `line_width_` for whatever follows it.
  if (line_width_ > limit)
    return args.measure == FitsMeasure::EveryLineOverflowAllowed ? Verdict::Maybe : Verdict::No;
  return Verdict::Maybe;
}

Measurer::Result Measurer::measure_group(TagKind kind, GroupMode mode, GroupId id) {
  if (must_be_flat_ && mode != GroupMode::Flat) return Verdict::No;
  const Frame& current = stack_.top();
  // A group that is not forced open takes the mode around it: flat inside flat content, expanded
  // inside expanded content. Measuring never tries such a group flat by itself.
  const PrintMode print_mode = mode != GroupMode::Flat ? PrintMode::Expanded : current.mode;
  stack_.push(current.of_kind(kind).with_mode(print_mode));
  if (id != GroupId::None) state_.group_modes.record(id, print_mode);
  return Verdict::Maybe;
}

Measurer::Result Measurer::measure_element(const FormatElement& e) {
  const Frame& args = stack_.top();
  switch (e.kind()) {
    case ElementKind::Space:
      return measure_ascii(1, args);
    case ElementKind::StaticText:
      return measure_ascii(static_cast<uint32_t>(e.text().size()), args);
    case ElementKind::OwnedText:
      return measure_text(e.text(), e.width(), args);
    case ElementKind::SourceCodeSlice:
      return measure_text(source_code_slice_text(e.slice(), state_.source), e.width(), args);
    case ElementKind::Line:
      return measure_line(e, args);
    case ElementKind::ExpandEnclosing:
      // It asks the enclosing groups to break, which flat content cannot do; elsewhere it takes no
      // width.
      return must_be_flat_ ? Verdict::No : Verdict::Maybe;
    case ElementKind::SourceMarker:
      return Verdict::Maybe;
    case ElementKind::FlushLineSuffixes:
      // Pending suffixes, from the printer or met during this measurement, would have to be
      // written here, and that counts as not fitting.
      return has_line_suffix_ ? Verdict::No : Verdict::Maybe;
    case ElementKind::Shared:
      // The shared list goes on top of the queue and is read before the rest of the current slice.
      queue_.push(e.shared_elements());
      return Verdict::Maybe;
    case ElementKind::BestFitting: {
      std::span<const FormatElement> variant;
      Frame frame = args.of_kind(TagKind::BestFittingEntry);
      // Flat content is measured with the flattest variant, judging its lines as the element's own
      // mode asks. Otherwise the widest variant is taken, and the frame keeps the measure of the
      // region around it.
      if (args.mode == PrintMode::Flat) {
        variant = flattest_variant(e.variants());
        frame.measure = e.best_fitting_mode() == BestFittingMode::EveryLineFits ? FitsMeasure::EveryLineFits
                                                                                 : FitsMeasure::FirstLineFits;
      } else {
        variant = widest_variant(e.variants());
        if (!variant.front().is_start(TagKind::BestFittingEntry))
          return invalid(InvalidDocument{
              InvalidDocument::ExpectedStart{TagKind::BestFittingEntry, FoundInstead::of(variant.front())}});
      }
      stack_.push(frame);
      // Leaves out the entry's start tag, whose frame has just been pushed by hand; the end tag in
      // the variant pops it.
      queue_.push(variant.subspan(1));
      return Verdict::Maybe;
    }
    case ElementKind::Tag:
      return measure_tag(e);
  }
  return Verdict::Maybe;
}

Measurer::Result Measurer::measure_tag(const FormatElement& e) {
  // A copy and not a reference, since the cases below pop and push frames and go on using it.
  const Frame args = stack_.top();
  const IndentStyle style = state_.options.indent_style;
  if (e.is_end_tag()) {
    switch (e.tag_kind()) {
      case TagKind::LineSuffix:
        // No `LineSuffix` frame is ever pushed while measuring, because the start tag skips its
        // region. An end tag that gets here is therefore an error.
        return invalid(unclosed_region(TagKind::LineSuffix, args));
      case TagKind::BestFitParenthesize:
        // The expanded form with an indent frame on top ends on a line of its own: both frames go,
        // and one column is measured at the region's own indentation. Level 1 at an indent width
        // of 4 gives 5 columns.
        if (args.mode == PrintMode::Expanded && !args.is_root() && args.tag_kind() == TagKind::Indent) {
          (void)stack_.pop(TagKind::Indent);
          auto frame = stack_.pop(TagKind::BestFitParenthesize);
          if (!frame) return invalid(frame.error());
          line_width_ = 0;
          pending_indentation_ = frame->indentation;
          return measure_ascii(1, *frame);
        } else {
          auto frame = stack_.pop(TagKind::BestFitParenthesize);
          if (!frame) return invalid(frame.error());
          return Verdict::Maybe;
        }
      default: {
        auto frame = stack_.pop(e.tag_kind());
        if (!frame) return invalid(frame.error());
        return Verdict::Maybe;
      }
    }
  }
  switch (e.tag_kind()) {
    case TagKind::Group:
      return measure_group(TagKind::Group, e.group_mode(), e.group_id());
    case TagKind::ConditionalGroup: {
      auto holds = condition_holds(state_, e.condition(), args);
      if (!holds) return invalid(holds.error());
      if (*holds) return measure_group(TagKind::ConditionalGroup, e.group_mode(), GroupId::None);
      // The region is then no group: its content keeps the mode around it, and the frame is there
      // for the end tag to pop.
      stack_.push(args.of_kind(TagKind::ConditionalGroup));
      return Verdict::Maybe;
    }
    case TagKind::ConditionalContent: {
      auto holds = condition_holds(state_, e.condition(), args);
      if (!holds) return invalid(holds.error());
      if (*holds) {
        stack_.push(args.of_kind(TagKind::ConditionalContent));
      } else {
        // No frame is pushed here, so the skip has to take the region's end tag along with its
        // content.
        skip_region(queue_, TagKind::ConditionalContent);
      }
      return Verdict::Maybe;
    }
    case TagKind::Indent: {
      Frame frame = args.of_kind(TagKind::Indent);
      frame.indentation = args.indentation.indented(style);
      stack_.push(frame);
      return Verdict::Maybe;
    }
    case TagKind::Align: {
      Frame frame = args.of_kind(TagKind::Align);
      frame.indentation = args.indentation.aligned_by(e.align_count());
      stack_.push(frame);
      return Verdict::Maybe;
    }
    case TagKind::Dedent: {
      Frame frame = args.of_kind(TagKind::Dedent);
      frame.indentation =
          e.dedent_mode() == DedentMode::ToRoot ? Indentation{} : args.indentation.dedented_one_level();
      stack_.push(frame);
      return Verdict::Maybe;
    }
    case TagKind::IndentIfGroupBreaks: {
      auto mode = state_.group_modes.get(e.group_id());
      if (!mode) return invalid(mode.error());
      Frame frame = args.of_kind(TagKind::IndentIfGroupBreaks);
      // When the group is flat the frame is pushed unchanged, so that the end tag finds its match
      // either way.
      if (*mode == PrintMode::Expanded) frame.indentation = args.indentation.indented(style);
      stack_.push(frame);
      return Verdict::Maybe;
    }
    case TagKind::LineSuffix: {
      const uint32_t reserved = e.reserved_width();
      // The suffix's content is not measured, but its reserved columns count on the current line.
      // Going over the limit fails here even where overlong text is allowed.
      if (reserved > 0) {
        line_width_ += reserved;
        if (line_width_ > state_.options.line_width) return Verdict::No;
      }
      skip_region(queue_, TagKind::LineSuffix);
      has_line_suffix_ = true;
      return Verdict::Maybe;
    }
    case TagKind::FitsExpanded: {
      // Already expanded content needs no switch, so the condition is not even evaluated.
      if (args.mode == PrintMode::Expanded) {
        stack_.push(args.of_kind(TagKind::FitsExpanded));
        return Verdict::Maybe;
      }
      bool holds = true;
      if (auto condition = e.fits_expanded_condition()) {
        auto result = condition_holds(state_, *condition, args);
        if (!result) return invalid(result.error());
        holds = *result;
      }
      if (holds) {
        // Inside flat content this region alone may break, and its long lines do not fail. Popping
        // the frame at the end tag brings back the flat mode and the stricter measure.
        stack_.push(args.of_kind(TagKind::FitsExpanded)
                        .with_mode(PrintMode::Expanded)
                        .with_measure(FitsMeasure::EveryLineOverflowAllowed));
        return Verdict::Maybe;
      }
      // Here the region does not get its own expanded mode, and its expansion would spread to the
      // content around it, so the flat attempt fails.
      if (e.propagate_expand()) return Verdict::No;
      stack_.push(args.of_kind(TagKind::FitsExpanded));
      return Verdict::Maybe;
    }
    case TagKind::BestFitParenthesize:
      // Recorded before the content is read, so that conditions inside the region can already ask
      // for this id.
      if (e.group_id() != GroupId::None) state_.group_modes.record(e.group_id(), args.mode);
      stack_.push(args.of_kind(TagKind::BestFitParenthesize));
      return Verdict::Maybe;
    case TagKind::Fill:
    case TagKind::Entry:
    case TagKind::Labelled:
    case TagKind::Verbatim:
    case TagKind::BestFittingEntry:
      // These regions change no print argument; the frame only lets the end tag find its match.
      stack_.push(args.of_kind(e.tag_kind()));
      return Verdict::Maybe;
  }
  return Verdict::Maybe;
}

}  // namespace vesk::printer
