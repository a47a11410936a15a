// The printer's main loop, its element and tag actions, best fitting,
// best-fit parenthesize, fills and line suffixes.
#include "vesk_formatter/printer/printer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vesk_formatter/printer/measure.h"
#include "vesk_formatter/printer/printer_state.h"
#include "vesk_formatter/printer/run_class.h"
#include "vesk_support/stop.h"
#include "vesk_support/thread_kept.h"

namespace vesk {
namespace printer {
namespace {

// Elements the printer queues itself; they hold no resources.
const FormatElement kHardLine[] = {FormatElement::line(LineMode::Hard)};
const FormatElement kEndLineSuffix[] = {FormatElement::end(TagKind::LineSuffix)};
const FormatElement kOpenParenthesized[] = {FormatElement::static_text("("), FormatElement::start(TagKind::Indent),
                                            FormatElement::line(LineMode::Hard)};
const FormatElement kCloseParenthesized[] = {FormatElement::line(LineMode::Hard), FormatElement::static_text(")")};

// Whether a step succeeded; when not, the document is malformed and the
// state's `error` says how. (A plain flag keeps the result of every step in
// a register.)
using Status = bool;


// Rows of spaces and tabs, for writing either with fixed-size copies:
// indentation is copied `kIndentRow` bytes at a time.
constexpr size_t kIndentRow = 2 * Output::kShortText;
constexpr char kSpaceRow[kIndentRow + 1] = "                                ";
constexpr char kTabRow[kIndentRow + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
static_assert(sizeof(kSpaceRow) == kIndentRow + 1 && sizeof(kTabRow) == kIndentRow + 1);

// The layout a fill measurement settled on for the item after the flat pairs.
enum class FillLayout : uint8_t {
  ItemFlatOnly,           // the last item: flat, no separator
  ItemFlatSeparatorFlat,  // the last item and its separator flat
  ItemFlatSeparatorExpanded,
  ItemRemeasured,  // item and expanded separator measured again after the pairs
  ItemExpanded,    // the item does not fit: item and separator expanded
};

// Where the layout of a fill stands between its entries.
struct FillState {
  Frame args;        // the arguments where the fill started
  uint32_t pairs;    // flat item-separator pairs still to print
  FillLayout layout;
  enum class Phase : uint8_t { Measure, PairItem, PairSeparator, Item, AfterItem, AfterSeparator } phase;
  PrintMode separator_mode;
};

// The working storage of a print that outlives it: the output buffer and
// the stacks, kept per thread so that printing many small documents (one
// expression each) allocates only the text it returns.
struct PrintScratch {
  // Printed texts up to this size that fill less than half of the buffer
  // are copied out of it, and the buffer is kept; any other text takes the
  // buffer with it.
  static constexpr size_t kCopiedText = 16 * 1024;
  // Storage above this size is not kept for the next print.
  static constexpr size_t kKeptBytes = 256 * 1024;

  std::string output;
  std::vector<Slice> queue;
  std::vector<Frame> stack;
  std::vector<FillState> fills;
  std::vector<LineSuffixEntry> line_suffixes;
  std::vector<uint8_t> group_modes;
  std::vector<Slice> fits_queue;
  std::vector<Frame> fits_stack;
};

// `storage` emptied, or nothing when it grew too large to keep.
template <typename T>
std::vector<T> kept(std::vector<T>&& storage) {
  if (storage.capacity() * sizeof(T) > PrintScratch::kKeptBytes) return {};
  storage.clear();
  return std::move(storage);
}

class Printer {
 public:
  /// Prints with the storage of `scratch`, which gets it back (with what it
  /// grew to) when the printer is destroyed.
  Printer(std::span<const FormatElement> document, std::string_view source, PrinterOptions options,
          size_t capacity, PrintScratch& scratch)
      : queue_(document, std::move(scratch.queue)),
        stack_(std::move(scratch.stack)),
        fills_(std::move(scratch.fills)),
        scratch_(scratch) {
    state_.options = options;
    state_.source = source;
    state_.output = Output(std::move(scratch.output), with_headroom(capacity));
    state_.line_suffixes = std::move(scratch.line_suffixes);
    state_.group_modes.adopt_storage(std::move(scratch.group_modes));
    state_.fits_queue = std::move(scratch.fits_queue);
    state_.fits_stack = std::move(scratch.fits_stack);
    stack_.clear();
    fills_.clear();
    state_.line_suffixes.clear();
    stack_.reserve(16);
    stack_.push_back(kRootFrame);
  }

  ~Printer() {
    std::string output = state_.output.release_storage();
    if (output.size() <= PrintScratch::kKeptBytes) scratch_.output = std::move(output);
    scratch_.queue = kept(queue_.release_storage());
    scratch_.stack = kept(std::move(stack_));
    scratch_.fills = kept(std::move(fills_));
    scratch_.line_suffixes = kept(std::move(state_.line_suffixes));
    scratch_.group_modes = kept(state_.group_modes.release_storage());
    scratch_.fits_queue = kept(std::move(state_.fits_queue));
    scratch_.fits_stack = kept(std::move(state_.fits_stack));
  }

  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  std::expected<Printed, PrintError> run() {
    if (!main_loop()) return std::unexpected(PrintError{std::move(*state_.error)});
    if (state_.pending_source_position) push_marker(*state_.pending_source_position);
    Output& out = state_.output;
    const bool copy = out.size() <= PrintScratch::kCopiedText && out.size() < out.storage_capacity() / 2;
    state_.printed.code = copy ? out.take_copy() : out.take();
    return std::move(state_.printed);
  }

 private:
  // The storage to start with for a caller's `capacity`: a quarter more.
  // Callers size the output by their source, and a layout often writes more
  // than it reads (spaces around operators, content broken over indented
  // lines); output that outgrows its storage is copied into storage twice
  // as large.
  static size_t with_headroom(size_t capacity) {
    return capacity > SIZE_MAX / 2 ? capacity : capacity + capacity / 4;
  }

  Status main_loop() {
    const bool runs = state_.options.runs;
    for (;;) {
      while (!queue_.empty()) {
        if (runs) {
          // A pending source marker goes before the first text of the line,
          // which the run does not place: written here, or left to the
          // element that follows.
          Slice& slice = queue_.top();
          if (state_.pending_source_position && starts_text(*slice.next)) begin_text_after_break();
          if (!state_.pending_source_position) {
            if (!print_run(slice)) return false;
            continue;
          }
        }
        // One element on its own.
        Status status = print_element(*queue_.pop());
        if (!status) return status;
      }
      if (!flush_line_suffixes(nullptr)) break;
    }
    // Every region must be closed by now.
    if (stack_.size() > 1) return fail(unclosed_region(stack_.back().tag_kind(), stack_.back()));
    return true;
  }

  // Whether a run would start by writing text at `e`, in the frame on top.
  bool starts_text(const FormatElement& e) const {
    const uint8_t first = run_class(print_run_table(stack_.back().mode, false), e);
    return first == kRunText || first == kRunSpace || first == kRunCopied || first == kRunSlice;
  }

  [[gnu::cold, gnu::noinline]] Status fail(InvalidDocument error) {
    state_.error = std::move(error);
    return false;
  }

  const Frame& top() const {
    if (stack_.empty()) stop("Expected `stack` to never be empty.");
    return stack_.back();
  }

  std::expected<Frame, InvalidDocument> pop(TagKind kind) {
    const Frame* t = stack_.empty() ? nullptr : &stack_.back();
    if (t == nullptr || t->is_root() || t->tag_kind() != kind) return std::unexpected(pop_mismatch(kind, t));
    const Frame frame = *t;
    stack_.pop_back();
    return frame;
  }

  // Output.

  void push_marker(TextSize source) { push_marker(source, state_.output.size()); }

  // The marker of `source` at output offset `length`.
  void push_marker(TextSize source, size_t length) {
    if (length > UINT32_MAX) stop("assertion failed: the output is larger than 4 GB");
    const SourceMarkerRecord marker{source, static_cast<TextSize>(length)};
    auto& markers = state_.printed.source_markers;
    if (markers.empty() || markers.back() != marker) markers.push_back(marker);
  }

  // Writes the line ending at `cursor`, which has room for `kShortText`
  // bytes; returns the end.
  char* write_line_ending(char* cursor) const {
    // Copied from a row that holds the ending, with one fixed-size copy.
    static constexpr char kEndingRows[3][Output::kShortText] = {"\n", "\r\n", "\r"};
    const LineEnding ending = state_.options.line_ending;
    const size_t row = static_cast<size_t>(ending) < 3 ? static_cast<size_t>(ending) : 0;
    std::memcpy(cursor, kEndingRows[row], Output::kShortText);
    return cursor + line_ending_text(ending).size();
  }

  void write_line_break() {
    state_.output.advance_to(write_line_ending(state_.output.cursor_with_room(Output::kShortText)));
    state_.line_width = 0;
    state_.line_start = state_.output.size();
    state_.measured_group_fits = false;
  }

  // The bytes of one indentation level: a tab, or `indent_width` spaces.
  size_t level_bytes() const {
    return state_.options.indent_style == IndentStyle::Tab ? 1 : state_.options.indent_width;
  }

  // The bytes of `indentation`.
  size_t indentation_bytes(Indentation indentation) const {
    return size_t{indentation.level} * level_bytes() + indentation.align;
  }

  // The row an indentation level is copied from.
  const char* level_row() const { return state_.options.indent_style == IndentStyle::Tab ? kTabRow : kSpaceRow; }

  // Writes `levels` bytes of `row` (a level row) and `align` spaces at
  // `cursor`, which has room for them and `kIndentRow` more (they are
  // copied a row at a time, the first row even when it is empty); returns
  // the end.
  [[gnu::always_inline]] static char* copy_indentation(char* cursor, size_t levels, size_t align, const char* row) {
    std::memcpy(cursor, row, kIndentRow);
    for (size_t i = kIndentRow; i < levels; i += kIndentRow) [[unlikely]]
      std::memcpy(cursor + i, row, kIndentRow);
    cursor += levels;
    std::memcpy(cursor, kSpaceRow, kIndentRow);
    for (size_t i = kIndentRow; i < align; i += kIndentRow) [[unlikely]]
      std::memcpy(cursor + i, kSpaceRow, kIndentRow);
    return cursor + align;
  }

  // Writes `count` spaces at `cursor`, which has room for them and
  // `kIndentRow` more; returns the end.
  [[gnu::always_inline]] static char* copy_spaces(char* cursor, size_t count) {
    std::memcpy(cursor, kSpaceRow, kIndentRow);
    for (size_t i = kIndentRow; i < count; i += kIndentRow) [[unlikely]]
      std::memcpy(cursor + i, kSpaceRow, kIndentRow);
    return cursor + count;
  }

  // Copies the `length` bytes of an owned text on the heap at `bytes` to
  // `at`, which has room for them and `kShortText` more, in fixed-size
  // copies that read nothing past the text (a longer one ends with a copy
  // of its last `kShortText` bytes); returns the end.
  [[gnu::always_inline]] static char* copy_heap_text(char* at, const char* bytes, size_t length) {
    static_assert(FormatElement::kHeapTextReadable == Output::kShortText);
    constexpr size_t kUnit = Output::kShortText;
    std::memcpy(at, bytes, kUnit);
    if (length > kUnit) [[unlikely]] {
      for (size_t i = kUnit; i + kUnit < length; i += kUnit) std::memcpy(at + i, bytes + i, kUnit);
      std::memcpy(at + length - kUnit, bytes + length - kUnit, kUnit);
    }
    return at + length;
  }

  // Writes `indentation` at `cursor`, as `copy_indentation` does; returns its end.
  char* write_indentation(char* cursor, Indentation indentation) const {
    return copy_indentation(cursor, size_t{indentation.level} * level_bytes(), indentation.align, level_row());
  }

  // Whether something must be written before the next text: indentation or
  // a source marker.
  bool pending_text() const {
    return !state_.pending_indentation.is_empty() || state_.pending_source_position.has_value();
  }

  // Writes what must precede the next text: pending indentation and the
  // pending source marker.
  void begin_text() {
    if (pending_text()) [[unlikely]]
      begin_text_after_break();
  }

  [[gnu::noinline]] void begin_text_after_break() {
    Output& out = state_.output;
    const Indentation pending = state_.pending_indentation;
    if (!pending.is_empty()) {
      out.advance_to(write_indentation(out.cursor_with_room(indentation_bytes(pending) + kIndentRow), pending));
      state_.line_width += pending.columns(state_.options.indent_width);
      state_.pending_indentation = {};
    }
    if (state_.pending_source_position) {
      push_marker(*state_.pending_source_position);
      state_.pending_source_position.reset();
    }
  }

  void write_ascii(std::string_view text) {
    begin_text();
    state_.output.append(text);
    state_.line_width += static_cast<uint32_t>(text.size());
  }

  void write_text(std::string_view text, TextWidth width) {
    begin_text();
    if (!width.is_spans_lines()) {
      state_.output.append(text);
      state_.line_width += width.width();
      return;
    }
    write_lines(text);
  }

  // An owned text: a short one is copied with a fixed-size copy (an element
  // holds `kInlineTextCapacity` bytes, a text on the heap at least
  // `kHeapTextReadable`).
  void write_owned_text(const FormatElement& e) {
    static_assert(FormatElement::kInlineTextCapacity <= Output::kShortText &&
                  FormatElement::kHeapTextReadable == Output::kShortText);
    const std::string_view text = e.text();
    const TextWidth width = e.width();
    if (text.size() > Output::kShortText || width.is_spans_lines()) {
      write_text(text, width);
      return;
    }
    begin_text();
    if (e.is_inline_text()) {
      state_.output.append_short<FormatElement::kInlineTextCapacity>(text.data(), text.size());
    } else {
      state_.output.append_short<Output::kShortText>(text.data(), text.size());
    }
    state_.line_width += width.width();
  }

  // A text spanning lines: each of its lines is measured as a whole, and
  // each line feed becomes the run's line ending.
  // Only the last line's width is kept: each break starts the count anew.
  void write_lines(std::string_view text) {
    const size_t last_feed = text.rfind('\n');
    if (state_.options.line_ending == LineEnding::LineFeed && last_feed != std::string_view::npos) {
      // The text as it is, with the state of the break after its last line.
      state_.output.append(text.substr(0, last_feed + 1));
      state_.line_width = 0;
      state_.line_start = state_.output.size();
      state_.measured_group_fits = false;
      text.remove_prefix(last_feed + 1);
    } else {
      for (size_t feed; (feed = text.find('\n')) != std::string_view::npos; text.remove_prefix(feed + 1)) {
        state_.output.append(text.substr(0, feed));
        write_line_break();
      }
    }
    state_.output.append(text);
    state_.line_width += text_width(text, state_.options.indent_width).width();
  }

  // Elements.

  static const RunTable& print_run_table(PrintMode mode, bool breaks) {
    static constexpr const RunTable* kTables[2][2] = {{&kPrintRunFlat, &kPrintRunExpanded},
                                                      {&kPrintRunFlatBreaks, &kPrintRunExpandedBreaks}};
    return *kTables[breaks][static_cast<size_t>(mode) & 1];
  }

  // Runs: texts, spaces and line breaks in batches.
  //
  // A run prints the elements of the top slice from its next one on while
  // they only write text, spaces and line breaks (run_class.h) in the frame
  // on top. Most elements are written with one fixed-size copy from the
  // element itself or from a row of spaces, without a branch on their
  // class. The run keeps the line (output cursor, width, indentation) in
  // registers; three kinds of tag it prints without leaving the line,
  // through the steps `print_start_tag` and `print_end_tag` take for them:
  // frame tags (`print_frame_tag`), groups whose plain content tells their
  // mode (`run_plain_group`, through `write_plain_content`) and line
  // suffixes within the slice (`take_line_suffix`). Every other element
  // ends the run: it goes to `print_element`, the main loop's step, and
  // the run goes on after it while its slice stays on top.
  //
  // Line breaks are taken in the run while the pending line suffixes, if
  // any, are text alone, written before the break (`print_line` writes
  // them so too). The indentation of a new line is written at once rather
  // than before its first text: a line that ends with nothing after its
  // indentation is cut back, and when the run hands the line back on such
  // a line, the indentation is pending again, so that the rest of the
  // printer sees it as if it had never been written.

  // The output and the current line as a run keeps them, in registers.
  struct RunLine {
    char* cursor;      // where the next byte goes
    char* room_end;    // the end of the room past the cursor (`Output::room_end`)
    char* base;        // offset 0 of the output
    char* line_start;  // where the current line starts
    // The indentation written ahead of the line's first text, `eager`, at
    // [line_start, eager_to): `eager_to` is the cursor while the line holds
    // nothing past it, and none when the line held text before the run began.
    char* eager_to;
    Indentation eager;
    uint32_t width;  // the columns of the current line
  };

  // What every line break of a run writes: the line ending, then the
  // indentation of the run's frame.
  struct RunBreak {
    const char* ending_row;  // `kShortText` bytes that begin with the ending
    size_t ending_size;
    Indentation indentation;
    size_t level_bytes;        // of the indentation's levels
    size_t indentation_bytes;  // levels and alignment
    uint32_t columns;          // of the indentation
    const char* levels_from;   // the row the levels are copied from
  };

  // A run's batch: elements that each write at most `kShortText` bytes
  // unless they make room for themselves first. (The output's slack holds
  // a batch, so that an output of the size asked for never grows for want
  // of room for one.)
  static constexpr size_t kRunBatch = Output::kBatchRoom / Output::kShortText;

  // Prints runs from the next element of `slice`, the top slice, and
  // between them hands each element that ends a run to `print_element`, as
  // the main loop would, while `slice` stays on top and no source position
  // is pending; prints at least one element. Requires no pending source
  // position.
  Status print_run(Slice& slice) {
    if (state_.options.line_ending == LineEnding::LineFeed && state_.options.indent_style == IndentStyle::Space)
      [[likely]] return print_run_with<true>(slice);
    return print_run_with<false>(slice);
  }

  // `print_run`. `kLineFeedSpaces`: the options end lines with a line feed
  // and indent with spaces, the usual case, in which a line break is one
  // byte and its indentation one row of spaces.
  template <bool kLineFeedSpaces>
  Status print_run_with(Slice& slice) {
    const size_t slices = queue_.slices().size();
    for (const FormatElement* p = slice.next;; p = slice.next) {
      // (No run at all, and no line to set up, where the flat table with
      // breaks, which takes the most, stops.)
      if (run_class(kPrintRunFlatBreaks, *p) != kRunStop) {
        RunLine line = begin_run();
        p = print_run_part<kLineFeedSpaces>(line, slice);
        end_run(line);
      }
      if (p == slice.end) {
        queue_.drop_top();
        return true;
      }
      // The element that ended the run, taken as the main loop takes it.
      slice.next = p + 1;
      const bool last = slice.next == slice.end;
      if (last) queue_.drop_top();
      if (!print_element(*p)) return false;
      // Its step may have queued or taken slices, or left a source position.
      if (last || queue_.slices().size() != slices || &queue_.top() != &slice || state_.pending_source_position)
        return true;
    }
  }

  // Frame tags: tags whose step only pushes or pops a frame, and reads or
  // writes nothing of the output, the line, the queue or a fill: the start
  // of an indent, alignment, dedent, label, or group written expanded, and
  // an end tag that closes the region on top, unless that is a best-fit
  // parenthesize region or an entry that resumes a fill. Runs print them
  // without leaving the line; `print_start_tag` and `print_end_tag` hand
  // them here.

  bool is_frame_tag(const FormatElement& e) const {
    if (!e.is_tag()) return false;
    const TagKind kind = e.tag_kind();
    if (e.is_end_tag()) {
      const Frame& frame = stack_.back();
      return frame.kind == static_cast<uint8_t>(kind) && kind != TagKind::BestFitParenthesize && !frame.resumes_fill;
    }
    return kind == TagKind::Indent || kind == TagKind::Align || kind == TagKind::Dedent ||
           kind == TagKind::Labelled || (kind == TagKind::Group && e.group_mode() != GroupMode::Flat);
  }

  // Prints the frame tag `e`; returns the mode of the frame it leaves on
  // top (known without reading the stack back, but for an end tag).
  [[gnu::always_inline]] PrintMode print_frame_tag(const FormatElement& e) {
    if (e.is_end_tag()) {
      stack_.pop_back();
      return stack_.back().mode;
    }
    const Frame& args = stack_.back();
    Frame frame = args.of_kind(e.tag_kind());
    switch (e.tag_kind()) {
      case TagKind::Indent:
        frame.indentation = args.indentation.indented(state_.options.indent_style);
        break;
      case TagKind::Align:
        frame.indentation = args.indentation.aligned_by(e.align_count());
        break;
      case TagKind::Dedent:
        frame.indentation =
            e.dedent_mode() == DedentMode::ToRoot ? Indentation{} : args.indentation.dedented_one_level();
        break;
      case TagKind::Group:
        push_group_frame(e, args, PrintMode::Expanded);
        return PrintMode::Expanded;
      default:
        break;
    }
    stack_.push_back(frame);
    return frame.mode;
  }

  // Prints the elements of `slice` from its next one on, on `line`, while
  // they only write text, spaces and line breaks in the frame on top, and
  // leaves the slice at the first other one, which it returns.
  template <bool kLineFeedSpaces>
  [[gnu::always_inline]] const FormatElement* print_run_part(RunLine& line, Slice& slice) {
    static_assert(FormatElement::kInlineTextCapacity <= Output::kShortText);
    // Whether the run takes line breaks: the pending line suffixes, which
    // change only where it takes one, are text alone.
    bool breaks = textual_line_suffixes();
    RunFrame frame = load_run_frame(stack_.back().mode, breaks);
    const FormatElement* p = slice.next;
    while (p < slice.end) {
      run_make_room(line, 0);
      const FormatElement* const batch_end =
          static_cast<size_t>(slice.end - p) > kRunBatch ? p + kRunBatch : slice.end;
      for (; p < batch_end; ++p) {
        if (is_run_addition(frame.additions, *p)) [[likely]] {
          // Text inside the element, a space or nothing: each keeps its
          // bytes inside the element (a space's are a space), their number
          // in its detail byte and their columns as its width.
          std::memcpy(line.cursor, p->inline_text_bytes(), FormatElement::kInlineTextCapacity);
          line.cursor += p->kind_detail();
          line.width += p->width().raw() - 1;
          continue;
        }
        // The rest by class, the most frequent first.
        const uint8_t cls = run_class(*frame.table, *p);
        if (cls >= kRunBreak) {
          // Pending line suffixes (all text, or the table takes no break)
          // are written first, as `print_line` writes them.
          if (!state_.line_suffixes.empty()) [[unlikely]]
            run_write_line_suffixes(line);
          run_line_break(line, run_break<kLineFeedSpaces>(stack_.back().indentation), cls == kRunEmptyLine);
          continue;
        }
        if (cls == kRunCopied) {
          run_copy_text(line, *p);
          line.width += p->width().width();
          continue;
        }
        if (cls == kRunSlice && run_copy_slice(line, *p)) continue;
        // A frame tag or a plain group (not the slice's last element, which
        // the main loop takes): the run goes on in the frame on top.
        if (slice.end - p <= 1) break;
        if (is_frame_tag(*p)) {
          frame = load_run_frame(print_frame_tag(*p), breaks);
          continue;
        }
        if (p->is_start(TagKind::LineSuffix)) {
          // Taken as `print_start_tag` takes it when its content lies in
          // this slice, before its last element.
          const FormatElement* const suffix_end = run_take_line_suffix(p, slice.end);
          if (suffix_end == nullptr) break;
          line.width += p->reserved_width();
          p = suffix_end;
          breaks = textual_line_suffixes();
        } else {
          const FormatElement* const group_end = run_plain_group(line, *p, slice.end);
          if (group_end == nullptr) break;
          p = group_end;
        }
        frame = load_run_frame(stack_.back().mode, breaks);
      }
      if (p < batch_end) break;
    }
    slice.next = p;
    return p;
  }

  // What a run reads from the frame on top for every element: the class
  // table and additions of its mode. (Its line breaks are read at each
  // break, so that the loop keeps these two in registers.)
  struct RunFrame {
    const RunTable* table;
    AdditionMask additions;
  };

  // What a run reads in a frame of `mode`.
  [[gnu::always_inline]] static RunFrame load_run_frame(PrintMode mode, bool breaks) {
    constexpr AdditionMask kAdditions[2] = {kPrintAdditionsFlat, kPrintAdditionsExpanded};
    return {&print_run_table(mode, breaks), kAdditions[static_cast<size_t>(mode) & 1]};
  }

  // The line breaks of a run in a frame with `indentation`.
  template <bool kLineFeedSpaces>
  [[gnu::always_inline]] RunBreak run_break(Indentation indentation) const {
    // The line ending, copied from a row that holds it.
    static constexpr char kEndingRows[3][Output::kShortText] = {"\n", "\r\n", "\r"};
    const LineEnding ending = kLineFeedSpaces ? LineEnding::LineFeed : state_.options.line_ending;
    const size_t row = static_cast<size_t>(ending) < 3 ? static_cast<size_t>(ending) : 0;
    const size_t levels = size_t{indentation.level} * (kLineFeedSpaces ? state_.options.indent_width : level_bytes());
    return {kEndingRows[row],
            kLineFeedSpaces ? 1 : line_ending_text(ending).size(),
            indentation,
            levels,
            levels + indentation.align,
            indentation.columns(state_.options.indent_width),
            kLineFeedSpaces ? kSpaceRow : level_row()};
  }

  // The line as the printer's state leaves it, with pending indentation
  // written ahead.
  [[gnu::always_inline]] RunLine begin_run() {
    Output& out = state_.output;
    RunLine line;
    line.cursor = out.cursor_with_room(0);
    line.room_end = out.room_end();
    line.base = line.cursor - out.size();
    line.line_start = line.base + state_.line_start;
    line.eager_to = line.cursor == line.line_start ? line.cursor : nullptr;
    line.eager = {};
    line.width = state_.line_width;
    if (const Indentation pending = state_.pending_indentation; !pending.is_empty()) {
      run_make_room(line, indentation_bytes(pending) + kIndentRow);
      line.eager = pending;
      line.cursor = write_indentation(line.cursor, pending);
      line.eager_to = line.cursor;
      line.width += pending.columns(state_.options.indent_width);
      state_.pending_indentation = {};
    }
    return line;
  }

  // Hands the line back to the printer's state: a line that holds only its
  // indentation has it pending again.
  [[gnu::always_inline]] void end_run(RunLine& line) {
    if (line.cursor == line.eager_to) {
      line.cursor = line.line_start;
      state_.pending_indentation = line.eager;
      line.width -= line.eager.columns(state_.options.indent_width);
    }
    state_.output.advance_to(line.cursor);
    state_.line_width = line.width;
    state_.line_start = static_cast<size_t>(line.line_start - line.base);
  }

  // Makes room for `bytes` past the cursor and a batch more; the pointers
  // into the output move with it.
  [[gnu::always_inline]] void run_make_room(RunLine& line, size_t bytes) {
    if (static_cast<size_t>(line.room_end - line.cursor) >= bytes + Output::kBatchRoom) [[likely]]
      return;
    Output& out = state_.output;
    const char* const old_base = line.base;
    const size_t at = static_cast<size_t>(line.cursor - line.base);
    out.advance_to(line.cursor);
    line.cursor = out.cursor_with_room(bytes);
    line.room_end = out.room_end();
    line.base = line.cursor - at;
    line.line_start = line.base + (line.line_start - old_base);
    if (line.eager_to != nullptr) line.eager_to = line.base + (line.eager_to - old_base);
  }

  // A line break: none when the line is still empty (it only drops the
  // indentation written for it), a second one for an empty line; then the
  // indentation of the next.
  [[gnu::always_inline]] void run_line_break(RunLine& line, const RunBreak& line_break, bool empty_line) {
    run_make_room(line, 2 * Output::kShortText + kIndentRow + line_break.indentation_bytes);
    if (line.cursor != line.eager_to) [[likely]] {
      std::memcpy(line.cursor, line_break.ending_row, Output::kShortText);
      line.cursor += line_break.ending_size;
      state_.measured_group_fits = false;
    } else {
      line.cursor = line.line_start;
    }
    if (empty_line) [[unlikely]] {
      std::memcpy(line.cursor, line_break.ending_row, Output::kShortText);
      line.cursor += line_break.ending_size;
      state_.measured_group_fits = false;
    }
    line.line_start = line.cursor;
    line.eager = line_break.indentation;
    if (line_break.levels_from == kSpaceRow) [[likely]] {
      copy_spaces(line.cursor, line_break.indentation_bytes);
    } else {
      copy_indentation(line.cursor, line_break.level_bytes, line_break.indentation.align, line_break.levels_from);
    }
    line.width = line_break.columns;
    line.cursor += line_break.indentation_bytes;
    line.eager_to = line.cursor;
  }

  // Copies a static text, or an owned text on the heap, to the cursor: an
  // owned one with fixed-size copies by the length it carries (the batch
  // has room for one of them), so that the cursor does not wait for the
  // text's bytes to be read.
  [[gnu::always_inline]] void run_copy_text(RunLine& line, const FormatElement& e) {
    static_assert(FormatElement::kHeapTextReadable == Output::kShortText);
    const size_t known = e.kind_detail();
    if (e.is(ElementKind::OwnedText) && known != 0) [[likely]] {
      if (known > Output::kShortText) [[unlikely]] {
        run_make_room(line, known);
        line.cursor = copy_heap_text(line.cursor, e.heap_text_bytes(), known);
      } else {
        std::memcpy(line.cursor, e.heap_text_bytes(), Output::kShortText);
        line.cursor += known;
      }
      return;
    }
    const std::string_view text = e.text();
    run_make_room(line, text.size());
    std::memcpy(line.cursor, text.data(), text.size());
    line.cursor += text.size();
  }

  // Copies a source slice on one line, a short one with one fixed-size copy
  // when the source has the bytes to read; false for a slice out of bounds,
  // left to `print_element`, which stops on it.
  [[gnu::always_inline]] bool run_copy_slice(RunLine& line, const FormatElement& e) {
    const SourceCodeSlice range = e.slice();
    const std::string_view source = state_.source;
    if (range.start > range.end || range.end > source.size()) [[unlikely]]
      return false;
    const size_t length = range.end - range.start;
    if (length <= Output::kShortText && source.size() - range.start >= Output::kShortText) {
      std::memcpy(line.cursor, source.data() + range.start, Output::kShortText);
    } else {
      run_make_room(line, length);
      std::memcpy(line.cursor, source.data() + range.start, length);
    }
    line.cursor += length;
    line.width += e.width().width();
    return true;
  }

  // Flat plain content.

  // Prints `start`, the start of a group written flat, in a run on `line`
  // (`end`: the end of its slice): with plain content whose mode tells
  // itself without a measurement, as `plain_group_mode` tells it for
  // `start_group` (from the run's line), content printed flat by
  // `write_plain_content`; decided expanded by the content's width, its
  // frame pushed. Returns the last element it took (the group's end tag, or
  // `start`), or none, with nothing done, when that takes `start_group`
  // itself.
  // (Inlined into the run, so that the line stays in registers.)
  [[gnu::always_inline]] const FormatElement* run_plain_group(RunLine& line, const FormatElement& start,
                                                             const FormatElement* end) {
    if (!start.is_start(TagKind::Group) || start.group_mode() != GroupMode::Flat) return nullptr;
    return run_plain_group_on(line, start, end);
  }

  // `run_plain_group` once `start` is known to start a group written flat.
  [[gnu::always_inline]] const FormatElement* run_plain_group_on(RunLine& line, const FormatElement& start,
                                                                const FormatElement* end) {
    const Frame args = stack_.back();
    const bool fits = args.mode == PrintMode::Flat && state_.measured_group_fits;
    uint64_t width = 0;
    if (!fits) {
      // A line that holds only its indentation has it pending.
      const bool bare = line.cursor == line.eager_to;
      const uint32_t eager = bare ? line.eager.columns(state_.options.indent_width) : 0;
      const std::optional<PrintMode> mode = plain_group_content_mode(
          start, end, args, line.width - eager, bare ? line.eager : Indentation{}, width);
      if (!mode) return nullptr;
      if (*mode == PrintMode::Expanded) {
        state_.measured_group_fits = true;
        push_group_frame(start, args, PrintMode::Expanded);
        return &start;
      }
    }
    // Written flat before the rest of the line is looked at, as
    // `plain_group_mode` writes it.
    const size_t restart = static_cast<size_t>(line.cursor - line.base);  // (the output may move)
    if (!run_write_plain_content(line, start, end)) return nullptr;
    if (!fits && rest_of_line_mode(&start + start.flat_content_span(), end, args, width) != PrintMode::Flat) {
      line.cursor = line.base + restart;
      return nullptr;
    }
    state_.measured_group_fits = true;
    if (start.group_id() != GroupId::None) state_.group_modes.record(start.group_id(), PrintMode::Flat);
    line.width += start.flat_content_width();
    return &start + start.flat_content_span();
  }

  // `write_plain_content` of the group that `start` opens, at the run's
  // cursor; false, with nothing written, as for `write_plain_group`.
  [[gnu::always_inline]] bool run_write_plain_content(RunLine& line, const FormatElement& start,
                                                      const FormatElement* end) {
    const uint32_t span = start.flat_content_span();
    if (span == 0 || start.flat_content_width() == UINT32_MAX || span >= static_cast<size_t>(end - &start) ||
        (&start < flat_stop_ && end == flat_stop_end_))
      return false;
    const size_t restart = static_cast<size_t>(line.cursor - line.base);
    const FormatElement* const stop = write_plain_content(line.cursor, &start + 1, &start + span,
                                                          [&](size_t bytes) { run_make_room(line, bytes); });
    if (stop != nullptr) {
      line.cursor = line.base + restart;
      flat_stop_ = stop;
      flat_stop_end_ = end;
    }
    return stop == nullptr;
  }

  // Prints the plain content of the group that `start` opens (a start tag
  // just taken from the top slice) flat, and takes its end tag; false, with
  // nothing written or taken, when `write_plain_group` cannot write it.
  bool print_plain_group_flat(const FormatElement& start) {
    if (written_group_.start != &start && !write_plain_group(start)) return false;
    take_plain_group();
    return true;
  }

  // Writes the plain content of the group that `start` opens (a start tag
  // just taken from the top slice) flat at the end of the output, without
  // taking it: until `take_plain_group` or `unwrite_plain_group`, nothing
  // but the output has changed. False, with nothing written, when the
  // content is not plain (`flat_content_span`), does not lie in that slice,
  // or holds what only printing element by element handles (a source
  // marker, a verbatim region, a text of another shape, tags that do not
  // nest, regions nested too deep). Nothing inside plain content printed
  // flat changes a frame that is seen after its end tag (nested groups have
  // no id), so its frames are not pushed; its tags are only checked to
  // nest, as popping would check them, and its columns are the recorded
  // width.
  bool write_plain_group(const FormatElement& start) {
    const uint32_t span = start.flat_content_span();
    if (span == 0 || start.flat_content_width() == UINT32_MAX || queue_.empty()) return false;
    const Slice& slice = queue_.top();
    if (slice.next != &start + 1 || span >= static_cast<size_t>(slice.end - &start)) return false;
    // Where an earlier try gave up: groups that start before it in the same
    // slice are printed element by element, so that no content is read here
    // twice.
    if (&start < flat_stop_ && slice.end == flat_stop_end_) return false;
    Output& out = state_.output;
    const size_t restart = out.size();
    // Pending indentation goes first, kept only when the content writes text.
    const Indentation pending = state_.pending_indentation;
    if (!pending.is_empty())
      out.advance_to(write_indentation(out.cursor_with_room(indentation_bytes(pending) + kIndentRow), pending));
    const size_t text_start = out.size();
    char* cursor = out.cursor_with_room(0);
    const FormatElement* const stop = write_plain_content(cursor, &start + 1, &start + span, [&](size_t bytes) {
      out.advance_to(cursor);
      cursor = out.cursor_with_room(bytes);
    });
    out.advance_to(cursor);
    if (stop != nullptr) {
      out.advance_to(out.data() + restart);
      flat_stop_ = stop;
      flat_stop_end_ = slice.end;
      return false;
    }
    written_group_ = {&start, restart, text_start};
    return true;
  }

  // Takes the group content that `write_plain_group` wrote, and its end tag.
  void take_plain_group() {
    const FormatElement& start = *written_group_.start;
    Output& out = state_.output;
    if (out.size() == written_group_.text_start) {
      // No text: the indentation stays pending.
      out.advance_to(out.data() + written_group_.restart);
    } else {
      state_.line_width += state_.pending_indentation.columns(state_.options.indent_width);
      state_.pending_indentation = {};
      if (state_.pending_source_position) {
        push_marker(*state_.pending_source_position, written_group_.text_start);
        state_.pending_source_position.reset();
      }
    }
    state_.line_width += start.flat_content_width();
    Slice& slice = queue_.top();
    slice.next = &start + start.flat_content_span() + 1;
    if (slice.next == slice.end) queue_.drop_top();
    written_group_.start = nullptr;
  }

  // Takes back what `write_plain_group` wrote.
  void unwrite_plain_group() {
    state_.output.advance_to(state_.output.data() + written_group_.restart);
    written_group_.start = nullptr;
  }

  // Writes the elements [p, end) of plain content flat at `cursor`, which
  // moves past them; `make_room(bytes)` makes room for `bytes` past the
  // cursor and a batch more, moving the cursor with the output. Returns
  // none, or where it gave up: the first element it cannot write, or `end`
  // when the regions do not close (with what came before written). Both
  // the run (`run_plain_group`) and the element step (`write_plain_group`)
  // print plain content with it.
  template <class MakeRoom>
  [[gnu::always_inline]] const FormatElement* write_plain_content(char*& cursor, const FormatElement* p,
                                                                  const FormatElement* end, MakeRoom&& make_room) {
    // The tag numbers of the regions open inside the content.
    std::array<uint8_t, 64> open;
    size_t depth = 0;
    while (p < end) {
      make_room(0);
      const FormatElement* const batch_end = static_cast<size_t>(end - p) > kRunBatch ? p + kRunBatch : end;
      for (; p < batch_end; ++p) {
        if (is_run_addition(kPrintAdditionsFlat, *p)) [[likely]] {
          std::memcpy(cursor, p->inline_text_bytes(), FormatElement::kInlineTextCapacity);
          cursor += p->kind_detail();
          continue;
        }
        if (!p->is_tag()) {
          if (!write_plain_text(cursor, *p, make_room)) return p;
          continue;
        }
        const uint8_t number = p->tag_number();
        if ((number & 1) == 0 && depth < open.size() && !p->is_start(TagKind::Verbatim)) {
          open[depth++] = number;
        } else if ((number & 1) == 0 || depth == 0 || open[depth - 1] != number - 1) {
          return p;
        } else {
          --depth;
        }
      }
    }
    return depth == 0 ? nullptr : end;
  }

  // Writes a text of plain content that is not an addition at `cursor`, as
  // `write_plain_content` does: text on one line copied by its length, or
  // a source slice; false for anything else.
  template <class MakeRoom>
  [[gnu::always_inline]] bool write_plain_text(char*& cursor, const FormatElement& e, MakeRoom& make_room) {
    const uint8_t cls = run_class(kPrintRunFlat, e);
    std::string_view text;
    if (cls == kRunCopied) {
      const size_t known = e.is(ElementKind::OwnedText) ? e.kind_detail() : 0;
      if (known != 0) {
        make_room(known);
        cursor = copy_heap_text(cursor, e.heap_text_bytes(), known);
        return true;
      }
      text = e.text();
    } else if (cls == kRunSlice) {
      const SourceCodeSlice range = e.slice();
      if (range.start > range.end || range.end > state_.source.size()) return false;
      text = state_.source.substr(range.start, range.end - range.start);
    } else {
      return false;
    }
    make_room(text.size());
    std::memcpy(cursor, text.data(), text.size());
    cursor += text.size();
    return true;
  }

  Status print_element(const FormatElement& e) {
    // Tags end most runs: tested first, ahead of the dispatch by kind.
    if (e.is_tag()) return e.is_start_tag() ? print_start_tag(e) : print_end_tag(e);
    switch (e.kind()) {
      case ElementKind::Space:
        write_ascii(" ");
        return true;
      case ElementKind::StaticText:
        write_ascii(e.text());
        return true;
      case ElementKind::OwnedText:
        write_owned_text(e);
        return true;
      case ElementKind::SourceCodeSlice:
        write_text(source_code_slice_text(e.slice(), state_.source), e.width());
        return true;
      case ElementKind::Line:
        print_line(e);
        return true;
      case ElementKind::ExpandEnclosing:
        return true;
      case ElementKind::SourceMarker:
        state_.pending_source_position = e.source_offset();
        return true;
      case ElementKind::FlushLineSuffixes:
        flush_line_suffixes(&kHardLine[0]);
        return true;
      case ElementKind::Shared:
        queue_.push(e.shared_elements());
        return true;
      case ElementKind::BestFitting:
        return print_best_fitting(e);
      case ElementKind::Tag:
        return e.is_start_tag() ? print_start_tag(e) : print_end_tag(e);
    }
    return true;
  }

  void print_line(const FormatElement& e) {
    const Frame& args = top();
    if (args.mode == PrintMode::Flat) {
      if (e.line_mode() == LineMode::Soft) return;
      if (e.line_mode() == LineMode::SpaceOrBreak) {
        write_ascii(" ");
        return;
      }
    }
    if (!state_.line_suffixes.empty() && !write_textual_line_suffixes() && flush_line_suffixes(&e)) return;
    if (state_.output.size() > state_.line_start) {
      if (state_.pending_source_position) push_marker(*state_.pending_source_position);
      write_line_break();
    }
    if (e.line_mode() == LineMode::Empty) {
      if (state_.pending_source_position) push_marker(*state_.pending_source_position);
      write_line_break();
    }
    state_.pending_indentation = args.indentation;
  }

  // Moves the content of the line suffix just entered, written in `args`,
  // from the queue into the pending line suffixes: its elements up to the
  // matching end tag, then an entry of the arguments.
  void take_line_suffix(const Frame& args) {
    if (!take_line_suffix_from([&] { return queue_.pop(); }, args)) stop("Missing end signal.");
  }

  // `take_line_suffix` in a run, for the line suffix that `start` opens
  // when its content ends before the last element of its slice, which ends
  // at `end` (the slice's next element is then past the content); returns
  // the end tag, or none, with nothing taken.
  const FormatElement* run_take_line_suffix(const FormatElement* start, const FormatElement* end) {
    const FormatElement* p = start;
    const auto next = [&]() -> const FormatElement* { return ++p + 1 < end ? p : nullptr; };
    return take_line_suffix_from(next, stack_.back()) ? p : nullptr;
  }

  // The content of a line suffix taken from `next()` into the pending line
  // suffixes: its elements up to the matching end tag, then an entry of
  // `args`. False, with nothing taken, when `next` runs out (none) first.
  template <class Next>
  [[gnu::always_inline]] bool take_line_suffix_from(Next&& next, const Frame& args) {
    auto& suffixes = state_.line_suffixes;
    const size_t before = suffixes.size();
    uint32_t depth = 1;
    for (;;) {
      const FormatElement* content = next();
      if (content == nullptr) {
        suffixes.resize(before);
        return false;
      }
      if (content->is_start(TagKind::LineSuffix)) {
        ++depth;
      } else if (content->is_end(TagKind::LineSuffix) && --depth == 0) {
        break;
      }
      suffixes.push_back({content, {}});
    }
    suffixes.push_back({nullptr, args});
    return true;
  }

  // Whether the pending line suffixes are all text on one line (static or
  // owned text), which prints the same under any arguments.
  bool textual_line_suffixes() const {
    for (const LineSuffixEntry& entry : state_.line_suffixes) {
      if (entry.element == nullptr) continue;
      const uint8_t cls = run_class(kPrintRunExpanded, *entry.element);
      if (cls != kRunText && cls != kRunCopied) return false;
    }
    return true;
  }

  // Writes the pending line suffixes and drops them when they are all text
  // on one line (static or owned text), which prints the same under any
  // arguments: as flushing them would print them, without queuing them.
  // False, with nothing written, otherwise.
  bool write_textual_line_suffixes() {
    if (!textual_line_suffixes()) return false;
    for (const LineSuffixEntry& entry : state_.line_suffixes)
      if (entry.element != nullptr) print_element(*entry.element);
    state_.line_suffixes.clear();
    return true;
  }

  // `write_textual_line_suffixes` in a run, at its cursor, before a line
  // break (which starts the line's width anew): the run takes line breaks
  // only while the pending line suffixes are text on one line.
  [[gnu::always_inline]] void run_write_line_suffixes(RunLine& line) {
    for (const LineSuffixEntry& entry : state_.line_suffixes) {
      if (entry.element == nullptr) continue;
      run_make_room(line, Output::kShortText);
      if (run_class(kPrintRunExpanded, *entry.element) == kRunText) {
        std::memcpy(line.cursor, entry.element->inline_text_bytes(), FormatElement::kInlineTextCapacity);
        line.cursor += entry.element->kind_detail();
      } else {
        run_copy_text(line, *entry.element);
      }
      // A text keeps the indentation written ahead of it, even an empty one.
      line.eager_to = nullptr;
    }
    state_.line_suffixes.clear();
  }

  // Queues the pending line suffixes (and, after them, `line`); false when
  // none are pending.
  bool flush_line_suffixes(const FormatElement* line) {
    auto& suffixes = state_.line_suffixes;
    if (suffixes.empty()) return false;
    if (line != nullptr) queue_.push(std::span<const FormatElement>(line, 1));
    for (size_t i = suffixes.size(); i-- > 0;) {
      const LineSuffixEntry& entry = suffixes[i];
      if (entry.element == nullptr) {
        stack_.push_back(entry.args.of_kind(TagKind::LineSuffix));
        queue_.push(kEndLineSuffix);
      } else {
        queue_.push(std::span<const FormatElement>(entry.element, 1));
      }
    }
    suffixes.clear();
    return true;
  }

  void push_frame(const Frame& frame) { stack_.push_back(frame); }

  // The mode of a group written flat with plain content (`start`, just
  // taken from the top slice) in expanded content (`args`), told from the
  // content's width and the elements after its end tag up to the first
  // line, which ends the line in expanded content, as a measurement would
  // have found it: the rest of the line is measured as a measurement would
  // measure text, spaces, markers, `ExpandEnclosing`, indents, groups
  // without an id (plain ones in flat content by their width) and end tags
  // that pop a frame. None when that takes a measurement: the content is
  // not plain, or anything else comes first (a frame measured otherwise
  // than to the first line, too, or more than 16 nested frames). Reads
  // nothing but the start tag when the content alone is too wide.
  std::optional<PrintMode> plain_group_mode(const FormatElement& start, const Frame& args) {
    if (queue_.empty() || queue_.top().next != &start + 1) return std::nullopt;
    const FormatElement* const end = queue_.top().end;
    uint64_t width = 0;
    const std::optional<PrintMode> mode =
        plain_group_content_mode(start, end, args, state_.line_width, state_.pending_indentation, width);
    if (mode != PrintMode::Flat) return mode;
    // The content fits on the line by its width: it is written flat before
    // the rest of the line is looked at, so that the content is read front
    // to back (its end tag is then at hand), and taken back when the rest
    // of the line does not fit after all.
    const bool written = write_plain_group(start);
    const std::optional<PrintMode> rest = rest_of_line_mode(&start + start.flat_content_span(), end, args, width);
    if (written && rest != PrintMode::Flat) unwrite_plain_group();
    return rest;
  }

  // The first half of `plain_group_mode`: whether the content alone
  // leaves the line within the width (Flat, with the line's width after it
  // in `width`: the rest of the line is still to be looked at), does not
  // (Expanded), or takes a measurement (none).
  [[gnu::always_inline]] std::optional<PrintMode> plain_group_content_mode(const FormatElement& start,
                                                                          const FormatElement* end, const Frame& args,
                                                                          uint32_t line_width, Indentation pending,
                                                                          uint64_t& width) const {
    const uint32_t span = start.flat_content_span();
    if (span == 0 || args.mode != PrintMode::Expanded || args.measure != FitsMeasure::FirstLineFits)
      return std::nullopt;
    if (span >= static_cast<size_t>(end - &start)) return std::nullopt;
    const uint32_t content = start.flat_content_width();
    // The content alone decides whether pending indentation is written.
    if (content == 0 && !pending.is_empty()) return std::nullopt;
    width = uint64_t{line_width} + content;
    if (content > 0) width += pending.columns(state_.options.indent_width);
    if (width > state_.options.line_width) return PrintMode::Expanded;
    return PrintMode::Flat;
  }

  // The second half of `plain_group_mode`: the mode of the group
  // whose content ends at `p` (its end tag, if it is one), on a line
  // `width` columns wide after the content, from the elements after the end
  // tag up to the first line.
  [[gnu::always_inline]] std::optional<PrintMode> rest_of_line_mode(const FormatElement* p, const FormatElement* end,
                                                                   const Frame& args, uint64_t width) const {
    if (!p->is_end(TagKind::Group)) return std::nullopt;
    // A line right after the group ends the line: the frame is expanded and
    // measured to its first line.
    if (p + 1 != end && p[1].is(ElementKind::Line)) return PrintMode::Flat;
    const uint16_t limit = state_.options.line_width;
    // The frames opened after the group, above those of the printer's stack
    // from `below` down, which end tags pop once these are.
    struct Opened {
      TagKind kind;
      MeasureRunFrame frame;
    };
    std::array<Opened, 16> opened;
    size_t open_count = 0;
    size_t below = stack_.size() - 1;  // `args`
    // The frame on top, loaded as a measurement's run loads it.
    MeasureRunFrame frame = measure_run_frame(args, limit);
    for (++p; p != end; ++p) {
      if (is_run_addition(frame.additions, *p)) {
        // A text its width, a space one column, the rest none: the width
        // of each.
        width += p->width().raw() - 1;
        if (width > frame.limit) return PrintMode::Expanded;
        continue;
      }
      // A line that stops a run ends the line in either mode.
      if (p->is(ElementKind::Line)) return PrintMode::Flat;
      if (p->is(ElementKind::SourceMarker) || p->is(ElementKind::ExpandEnclosing)) continue;
      if (p->is_start(TagKind::Indent) || (p->is_start(TagKind::Group) && p->group_id() == GroupId::None)) {
        PrintMode opened_mode = frame.mode;
        if (p->is_start(TagKind::Group)) {
          const uint32_t inner = p->flat_content_span();
          if (frame.mode == PrintMode::Flat && p->group_mode() == GroupMode::Flat && inner != 0 &&
              inner < static_cast<size_t>(end - p) && p[inner].is_end(TagKind::Group)) {
            width += p->flat_content_width();
            if (width > frame.limit) return PrintMode::Expanded;
            p += inner;
            continue;
          }
          if (p->group_mode() != GroupMode::Flat) opened_mode = PrintMode::Expanded;
        }
        if (open_count == opened.size()) break;
        // Its content is read in its mode (an expanded group inside flat
        // content ends the line at its first line).
        frame = measure_run_frame(opened_mode, frame.measure, limit);
        opened[open_count++] = {p->tag_kind(), frame};
        continue;
      }
      if (!p->is_end_tag() || p->tag_kind() == TagKind::LineSuffix || p->tag_kind() == TagKind::BestFitParenthesize)
        break;
      if (open_count > 0) {
        if (opened[open_count - 1].kind != p->tag_kind()) break;
        --open_count;
        frame = open_count > 0 ? opened[open_count - 1].frame : measure_run_frame(stack_[below], limit);
        continue;
      }
      const Frame& popped = stack_[below];
      if (popped.is_root() || popped.tag_kind() != p->tag_kind() || below == 0) break;
      --below;
      frame = measure_run_frame(stack_[below], limit);
      if (frame.measure != FitsMeasure::FirstLineFits) break;
    }
    return std::nullopt;
  }

  // Measures the content ahead with `frame` on top of the stack; none when
  // the document is malformed (the state's `error` says how). With
  // `plain_group`, the start tag of a group just taken whose frame `frame`
  // is, the group's plain content is measured by its width.
  std::optional<bool> measure_with(const Frame& frame, const FormatElement* plain_group = nullptr) {
    stack_.push_back(frame);
    std::optional<bool> fits;
    {
      Measurer measurer(state_, queue_, stack_, false);
      if (plain_group == nullptr || measurer.skip_plain_content(*plain_group) != Measurer::Skip::TooWide) {
        fits = measurer.measure();
      } else {
        fits = false;
      }
    }
    stack_.pop_back();
    return fits;
  }

  // The mode of a group written flat; none as for `measure_with`. `group`:
  // the start tag of a `Group`, just taken.
  std::optional<PrintMode> flat_group_mode(TagKind kind, GroupId id, const Frame& args,
                                           const FormatElement* group = nullptr) {
    if (args.mode == PrintMode::Flat && state_.measured_group_fits) return PrintMode::Flat;
    state_.measured_group_fits = true;
    if (id != GroupId::None) state_.group_modes.record(id, PrintMode::Flat);
    if (group != nullptr) {
      if (const std::optional<PrintMode> mode = plain_group_mode(*group, args)) return mode;
    }
    const std::optional<bool> fits = measure_with(args.of_kind(kind).with_mode(PrintMode::Flat), group);
    if (!fits) return std::nullopt;
    return *fits ? PrintMode::Flat : PrintMode::Expanded;
  }

  // Records `mode` for the group that `e` starts, if it has an id, and
  // pushes its frame.
  [[gnu::always_inline]] void push_group_frame(const FormatElement& e, const Frame& args, PrintMode mode) {
    if (e.group_id() != GroupId::None) state_.group_modes.record(e.group_id(), mode);
    stack_.push_back(args.of_kind(TagKind::Group).with_mode(mode));
  }

  // `StartGroup` (`e`) written flat, in `args` (one written expanded is a
  // frame tag).
  Status start_group(const FormatElement& e, const Frame& args) {
    auto flat = flat_group_mode(TagKind::Group, e.group_id(), args, &e);
    if (!flat) return false;
    const PrintMode mode = *flat;
    if (e.group_id() != GroupId::None) state_.group_modes.record(e.group_id(), mode);
    // Flat plain content is printed at once, with its end tag.
    if (mode == PrintMode::Flat && print_plain_group_flat(e)) return true;
    push_group_frame(e, args, mode);
    return true;
  }

  Status print_start_tag(const FormatElement& e) {
    if (is_frame_tag(e)) {
      print_frame_tag(e);
      return true;
    }
    const Frame args = top();
    const IndentStyle style = state_.options.indent_style;
    const TagKind kind = e.tag_kind();
    switch (kind) {
      case TagKind::Group:
        return start_group(e, args);
      case TagKind::Indent:
      case TagKind::Align:
      case TagKind::Dedent:
        break;  // frame tags
      case TagKind::ConditionalGroup: {
        auto holds = condition_holds(state_, e.condition(), args);
        if (!holds) return fail(holds.error());
        if (!*holds) {
          push_frame(args.of_kind(kind));
          return true;
        }
        PrintMode mode = PrintMode::Expanded;
        if (e.group_mode() == GroupMode::Flat) {
          auto flat = flat_group_mode(kind, GroupId::None, args);
          if (!flat) return false;
          mode = *flat;
        }
        push_frame(args.of_kind(kind).with_mode(mode));
        return true;
      }
      case TagKind::ConditionalContent: {
        auto holds = condition_holds(state_, e.condition(), args);
        if (!holds) return fail(holds.error());
        if (*holds) {
          push_frame(args.of_kind(kind));
        } else {
          skip_region(queue_, kind);
        }
        return true;
      }
      case TagKind::IndentIfGroupBreaks: {
        auto mode = state_.group_modes.get(e.group_id());
        if (!mode) return fail(mode.error());
        Frame frame = args.of_kind(kind);
        if (*mode == PrintMode::Expanded) frame.indentation = args.indentation.indented(style);
        push_frame(frame);
        return true;
      }
      case TagKind::Fill:
        return start_fill(args);
      case TagKind::Entry:
      case TagKind::Labelled:  // a frame tag
      case TagKind::BestFittingEntry:
        push_frame(args.of_kind(kind));
        return true;
      case TagKind::LineSuffix:
        state_.line_width += e.reserved_width();
        take_line_suffix(args);
        return true;
      case TagKind::Verbatim: {
        if (e.verbatim_kind() == 2) {
          const size_t start = state_.output.size();
          if (start > UINT32_MAX) stop("assertion failed: the output is larger than 4 GB");
          const auto begin = static_cast<TextSize>(start);
          state_.printed.verbatim_ranges.push_back(TextRange(begin, begin + e.verbatim_length()));
        }
        push_frame(args.of_kind(kind));
        return true;
      }
      case TagKind::FitsExpanded: {
        bool holds = true;
        if (auto condition = e.fits_expanded_condition()) {
          auto result = condition_holds(state_, *condition, args);
          if (!result) return fail(result.error());
          holds = *result;
        }
        if (holds) state_.measured_group_fits = false;
        push_frame(args.of_kind(kind));
        return true;
      }
      case TagKind::BestFitParenthesize:
        return start_best_fit_parenthesize(e.group_id(), args);
    }
    return true;
  }

  Status print_end_tag(const FormatElement& e) {
    if (is_frame_tag(e)) {
      print_frame_tag(e);
      return true;
    }
    const TagKind kind = e.tag_kind();
    if (kind == TagKind::BestFitParenthesize && top().mode == PrintMode::Expanded) {
      auto indent = pop(TagKind::Indent);
      if (!indent) return fail(indent.error());
      queue_.push(kCloseParenthesized);
    }
    auto frame = pop(kind);
    if (!frame) return fail(frame.error());
    if (frame->resumes_fill) return continue_fill();
    return true;
  }

  // Best fitting.

  // Queues `variant` without its start tag and pushes its entry frame, after
  // checking that it begins with the start tag.
  Status start_variant(std::span<const FormatElement> variant, const Frame& frame) {
    if (variant.empty() || !variant.front().is_start(TagKind::BestFittingEntry)) {
      const FoundInstead found = variant.empty() ? FoundInstead::end_of_document() : FoundInstead::of(variant.front());
      return fail(InvalidDocument{InvalidDocument::ExpectedStart{TagKind::BestFittingEntry, found}});
    }
    queue_.push(variant.subspan(1));
    push_frame(frame.of_kind(TagKind::BestFittingEntry));
    return true;
  }

  Status print_best_fitting(const FormatElement& e) {
    const Frame args = top();
    const std::span<const FormatElement> variants = e.variants();
    if (args.mode == PrintMode::Flat && state_.measured_group_fits)
      return start_variant(flattest_variant(variants), args);
    state_.measured_group_fits = true;
    const FitsMeasure measure = e.best_fitting_mode() == BestFittingMode::EveryLineFits ? FitsMeasure::EveryLineFits
                                                                                         : FitsMeasure::FirstLineFits;
    // Each variant but the last, flattest first: the first that fits wins.
    const std::span<const FormatElement> last = widest_variant(variants);
    size_t at = 0;
    const size_t last_start = static_cast<size_t>(last.data() - variants.data());
    while (at < last_start) {
      size_t end = at + 1;
      while (end < last_start && !variants[end - 1].is_end(TagKind::BestFittingEntry)) ++end;
      const std::span<const FormatElement> variant = variants.subspan(at, end - at);
      if (!variant.front().is_start(TagKind::BestFittingEntry))
        return fail(InvalidDocument{
            InvalidDocument::ExpectedStart{TagKind::BestFittingEntry, FoundInstead::of(variant.front())}});
      queue_.push(variant.subspan(1));
      auto fits = measure_with(args.of_kind(TagKind::BestFittingEntry).with_mode(PrintMode::Flat).with_measure(measure));
      queue_.drop_top();
      if (!fits) return false;
      if (*fits) return start_variant(variant, args.with_mode(PrintMode::Flat));
      at = end;
    }
    return start_variant(last, args.with_mode(PrintMode::Expanded));
  }

  Status start_best_fit_parenthesize(GroupId id, const Frame& args) {
    auto flat = flat_group_mode(TagKind::BestFitParenthesize, id, args);
    if (!flat) return false;
    PrintMode mode = *flat;
    if (mode == PrintMode::Expanded) {
      // Prefer the content without parentheses when even the parenthesized
      // layout does not fit.
      if (id != GroupId::None) state_.group_modes.record(id, PrintMode::Expanded);
      queue_.push(kOpenParenthesized);
      auto fits = measure_with(args.of_kind(TagKind::BestFitParenthesize).with_measure(FitsMeasure::EveryLineFits));
      queue_.drop_top();
      if (!fits) return false;
      mode = *fits ? PrintMode::Expanded : PrintMode::Flat;
    }
    if (id != GroupId::None) state_.group_modes.record(id, mode);
    if (mode == PrintMode::Expanded) queue_.push(kOpenParenthesized);
    push_frame(args.of_kind(TagKind::BestFitParenthesize).with_mode(mode));
    return true;
  }

  // Fills.

  Status start_fill(const Frame& args) {
    push_frame(args.of_kind(TagKind::Fill));
    if (state_.measured_group_fits && args.mode == PrintMode::Flat) return true;
    fills_.push_back({args, 0, FillLayout::ItemExpanded, FillState::Phase::Measure, PrintMode::Expanded});
    return continue_fill();
  }

  const FormatElement* peek_through_shared() {
    for (;;) {
      const FormatElement* e = queue_.peek();
      if (e == nullptr || !e->is(ElementKind::Shared)) return e;
      queue_.pop();
      queue_.push(e->shared_elements());
    }
  }

  // Takes the entry's start tag and pushes its frame; the frame resumes the
  // fill when its end tag pops it.
  Status start_fill_entry(const Frame& frame) {
    const FormatElement* e = peek_through_shared();
    if (e == nullptr || !e->is_start(TagKind::Entry)) {
      const FoundInstead found = e == nullptr ? FoundInstead::end_of_document() : FoundInstead::of(*e);
      return fail(InvalidDocument{InvalidDocument::ExpectedStart{TagKind::Entry, found}});
    }
    queue_.pop();
    Frame entry = frame.of_kind(TagKind::Entry);
    entry.resumes_fill = true;
    push_frame(entry);
    return true;
  }

  bool entry_follows() {
    const FormatElement* e = peek_through_shared();
    return e != nullptr && e->is_start(TagKind::Entry);
  }

  // Measures the fill's items and separators along the line, from the next
  // entry on, and settles the layout.
  Status measure_fill(FillState& fill) {
    uint32_t pairs = 0;
    FillLayout layout = FillLayout::ItemExpanded;
    {
      Measurer measurer(state_, queue_, stack_, true);
      auto item_fits = measurer.measure_fill_entry(PrintMode::Flat);
      if (!item_fits) return false;
      if (*item_fits) {
        for (;;) {
          if (!measurer.next_is_entry()) {
            layout = FillLayout::ItemFlatOnly;
            break;
          }
          auto separator_fits = measurer.measure_fill_entry(PrintMode::Flat);
          if (!separator_fits) return false;
          if (!*separator_fits) {
            layout = FillLayout::ItemRemeasured;
            break;
          }
          if (!measurer.next_is_entry()) {
            layout = FillLayout::ItemFlatSeparatorFlat;
            break;
          }
          auto next_fits = measurer.measure_fill_entry(PrintMode::Flat);
          if (!next_fits) return false;
          if (!*next_fits) {
            layout = FillLayout::ItemFlatSeparatorExpanded;
            break;
          }
          ++pairs;
        }
      }
    }
    state_.measured_group_fits = true;
    fill.pairs = pairs;
    fill.layout = layout;
    return true;
  }

  // Runs the fill's layout up to the next entry to print, or to its end.
  Status continue_fill() {
    FillState& fill = fills_.back();
    for (;;) {
      switch (fill.phase) {
        case FillState::Phase::Measure: {
          if (!entry_follows()) {
            // Only entries stand in a fill; its end tag ends it.
            const FormatElement* next = peek_through_shared();
            const Frame frame = top();
            fills_.pop_back();
            if (next == nullptr) return fail(unclosed_region(TagKind::Fill, frame));
            if (!next->is_end(TagKind::Fill))
              return fail(
                  InvalidDocument{InvalidDocument::ExpectedStart{TagKind::Entry, FoundInstead::of(*next)}});
            return true;
          }
          Status measured = measure_fill(fill);
          if (!measured) return measured;
          fill.phase = fill.pairs > 0 ? FillState::Phase::PairItem : FillState::Phase::Item;
          continue;
        }
        case FillState::Phase::PairItem:
          fill.phase = FillState::Phase::PairSeparator;
          return start_fill_entry(fill.args.with_mode(PrintMode::Flat));
        case FillState::Phase::PairSeparator:
          fill.phase = --fill.pairs > 0 ? FillState::Phase::PairItem : FillState::Phase::Item;
          return start_fill_entry(fill.args.with_mode(PrintMode::Flat));
        case FillState::Phase::Item: {
          PrintMode item_mode = PrintMode::Flat;
          fill.separator_mode = PrintMode::Expanded;
          switch (fill.layout) {
            case FillLayout::ItemFlatOnly:
              break;
            case FillLayout::ItemFlatSeparatorFlat:
              fill.separator_mode = PrintMode::Flat;
              break;
            case FillLayout::ItemFlatSeparatorExpanded:
              break;
            case FillLayout::ItemExpanded:
              item_mode = PrintMode::Expanded;
              break;
            case FillLayout::ItemRemeasured: {
              Measurer measurer(state_, queue_, stack_, true);
              auto item_fits = measurer.measure_fill_entry(PrintMode::Flat);
              if (!item_fits) return false;
              if (!*item_fits) stop("assertion failed: measurer.fill_item_fits()");
              auto separator_fits = measurer.measure_fill_entry(PrintMode::Expanded);
              if (!separator_fits) return false;
              item_mode = *separator_fits ? PrintMode::Flat : PrintMode::Expanded;
              break;
            }
          }
          fill.phase = FillState::Phase::AfterItem;
          return start_fill_entry(fill.args.with_mode(item_mode));
        }
        case FillState::Phase::AfterItem:
          if (!entry_follows()) {
            fill.phase = FillState::Phase::Measure;
            continue;
          }
          // A group inside an expanded separator measures the following
          // items against a flat fill.
          push_frame(fill.args.of_kind(TagKind::Fill).with_mode(PrintMode::Flat));
          fill.phase = FillState::Phase::AfterSeparator;
          return start_fill_entry(fill.args.with_mode(fill.separator_mode));
        case FillState::Phase::AfterSeparator: {
          auto frame = pop(TagKind::Fill);
          if (!frame) return fail(frame.error());
          fill.phase = FillState::Phase::Measure;
          continue;
        }
      }
    }
  }

  PrinterState state_;
  PrintQueue queue_;
  std::vector<Frame> stack_;
  std::vector<FillState> fills_;  // the fills whose layout is under way, innermost last
  PrintScratch& scratch_;         // where the storage goes back to
  // Where `write_plain_group` last gave up, and the end of that slice.
  const FormatElement* flat_stop_ = nullptr;
  const FormatElement* flat_stop_end_ = nullptr;
  // The group whose content `write_plain_group` wrote and nothing has taken
  // or taken back yet: its start tag, the output length before and where
  // its text starts (after pending indentation).
  struct {
    const FormatElement* start = nullptr;
    size_t restart = 0;
    size_t text_start = 0;
  } written_group_;
};

}  // namespace
}  // namespace printer

std::expected<Printed, PrintError> print_document(std::span<const FormatElement> document, std::string_view source,
                                                  PrinterOptions options, size_t capacity) {
  // A print inside a print on this thread gets storage of its own.
  ThreadKept<printer::PrintScratch>::Scratch scratch;
  printer::Printer printer(document, source, options, capacity, *scratch);
  return printer.run();
}

}  // namespace vesk
