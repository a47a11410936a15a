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
  bool in_use = false;  // lent to a print under way on this thread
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
    for (;;) {
      while (!queue_.empty()) {
        Slice& slice = queue_.top();
        // A pending source marker goes before the first text of the line,
        // which the run does not place: written here, or left to the
        // element that follows.
        if (state_.pending_source_position) {
          const uint8_t first = run_class(print_run_table(stack_.back().mode, false), *slice.next);
          if (first == kRunText || first == kRunSpace || first == kRunCopied || first == kRunSlice)
            begin_text_after_break();
        }
        if (!state_.pending_source_position) {
          print_run(slice);
          if (slice.next == slice.end) {
            queue_.drop_top();
            continue;
          }
        }
        // The element that ended the run.
        const FormatElement* e = slice.next++;
        if (slice.next == slice.end) queue_.drop_top();
        if (print_common_element(*e)) continue;
        Status status = print_element(*e);
        if (!status) return status;
      }
      if (!flush_line_suffixes(nullptr)) break;
    }
    // Every region must be closed by now.
    if (stack_.size() > 1) return fail(unclosed_region(stack_.back().tag_kind(), stack_.back()));
    return true;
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

  void push_marker(TextSize source) {
    const size_t length = state_.output.size();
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

  // Prints the elements of `slice` from its next one on while they only
  // write text, spaces and line breaks (run_class.h), are plain tags
  // (`print_plain_tag`) or start groups whose mode their plain content
  // tells (`plain_group_mode_before`), and leaves the slice at the first
  // other one.
  // Requires no pending source position. Most elements are written with one
  // fixed-size copy from the element itself or from a row of spaces, without
  // a branch on their class.
  //
  // Line breaks are taken in the run while no line suffix is pending. The
  // indentation of a new line is written at once rather than before its
  // first text: a line that ends with nothing after its indentation is cut
  // back, and when the run stops on such a line, the indentation is handed
  // back as pending, so that the rest of the printer sees it as if it had
  // never been written.
  void print_run(Slice& slice) {
    const FormatElement* p = slice.next;
    // No run here in any mode (the flat table with breaks takes the most):
    // nothing to set up.
    if (run_class(kPrintRunFlatBreaks, *p) == kRunStop && !p->is_start(TagKind::Indent) &&
        !p->is_start(TagKind::Group) && !p->is_start(TagKind::LineSuffix) && !p->is_end_tag())
      return;
    if (state_.options.line_ending == LineEnding::LineFeed && state_.options.indent_style == IndentStyle::Space)
      [[likely]] print_run_with<true>(slice);
    else
      print_run_with<false>(slice);
  }

  // `print_run` once it has found a run to print. `kLineFeedSpaces`: the
  // options end lines with a line feed and indent with spaces, the usual
  // case, in which a line break is one byte and its indentation one row of
  // spaces, and the run keeps nothing else about them at hand.
  template <bool kLineFeedSpaces>
  void print_run_with(Slice& slice) {
    static_assert(FormatElement::kInlineTextCapacity <= Output::kShortText);
    const FormatElement* p = slice.next;
    // Line breaks are taken here while the pending line suffixes, if any,
    // are text alone, written before the break.
    const bool breaks = textual_line_suffixes();
    // Whether line suffixes are pending, to be written before the next break.
    bool suffixes_pending = !state_.line_suffixes.empty();
    Output& out = state_.output;
    const uint8_t indent_width = state_.options.indent_width;
    uint32_t width = state_.line_width;
    // The table of the frame on top; it changes only at tags.
    const RunTable* const tables[2] = {&print_run_table(PrintMode::Flat, breaks),
                                       &print_run_table(PrintMode::Expanded, breaks)};
    const RunTable* table = tables[static_cast<size_t>(stack_.back().mode) & 1];
    // Its additions, tested first for every element.
    constexpr AdditionMask kAdditions[2] = {kPrintAdditionsFlat, kPrintAdditionsExpanded};
    AdditionMask additions = kAdditions[static_cast<size_t>(stack_.back().mode) & 1];
    // Room for a batch of elements, each writing at most `kShortText` bytes;
    // an element that writes more makes room for itself first. (The
    // output's slack holds a batch, so that an output of the size asked for
    // never grows for want of room for one.)
    constexpr size_t kBatch = Output::kBatchRoom / Output::kShortText;
    char* cursor = out.cursor_with_room(0);
    char* room_end = out.room_end();
    char* base = cursor - out.size();  // offset 0 of the output
    // Where the current line starts, and whether a measurement found the
    // rest of the line to fit (`measured_group_fits`: a line break ends it).
    char* line_start = base + state_.line_start;
    bool fits = state_.measured_group_fits;
    // The indentation written ahead of the line's first text, `eager`, at
    // [line_start, eager_to): pending indentation is only ever left at the
    // start of a line. `eager_to` is the cursor while the line holds nothing
    // past it, and none when the line held text before the run began.
    // (Kept as its 32 bits, so that taking it over from a frame is one move.)
    uint32_t eager = 0;
    static_assert(sizeof(Indentation) == sizeof(eager) && std::bit_cast<uint32_t>(Indentation{}) == 0);
    char* eager_to = cursor == line_start ? cursor : nullptr;
    // Inlined, so that the cursor stays in a register. The pointers into
    // the output move with it.
    auto make_room = [&](size_t bytes) __attribute__((always_inline)) {
      if (static_cast<size_t>(room_end - cursor) < bytes + Output::kBatchRoom) [[unlikely]] {
        const char* const old_base = base;
        const size_t at = static_cast<size_t>(cursor - base);
        out.advance_to(cursor);
        cursor = out.cursor_with_room(bytes);
        room_end = out.room_end();
        base = cursor - at;
        line_start = base + (line_start - old_base);
        if (eager_to != nullptr) eager_to = base + (eager_to - old_base);
      }
    };
    // Copies a static text, or an owned text on the heap, to the cursor: an
    // owned one with fixed-size copies by the length it carries (the batch
    // has room for one of them), so that the cursor does not wait for the
    // text's bytes to be read.
    auto copy_text = [&](const FormatElement* e) __attribute__((always_inline)) {
      static_assert(FormatElement::kHeapTextReadable == Output::kShortText);
      const size_t known = e->kind_detail();
      if (e->is(ElementKind::OwnedText) && known != 0) [[likely]] {
        if (known > Output::kShortText) [[unlikely]] {
          make_room(known);
          cursor = copy_heap_text(cursor, e->heap_text_bytes(), known);
        } else {
          std::memcpy(cursor, e->heap_text_bytes(), Output::kShortText);
          cursor += known;
        }
        return;
      }
      const std::string_view text = e->text();
      make_room(text.size());
      std::memcpy(cursor, text.data(), text.size());
      cursor += text.size();
    };
    // Prints the content of the group that `start` (a start tag before
    // `slice.end`, with plain content and decided flat) opens, flat, up to its
    // end tag, which is returned; none when the content holds what this loop
    // leaves to the rest of the run (a source marker, a verbatim region, tags
    // that do not nest, regions nested too deep), and then nothing is
    // written. Nothing inside plain content printed flat changes a frame
    // that is seen after its end tag (nested groups have no id), so the
    // frames are not pushed; the tags are only checked to nest, as popping
    // would check them, and the columns are the recorded width.
    auto print_flat_content = [&](const FormatElement* start) __attribute__((always_inline)) -> const FormatElement* {
      const uint32_t span = start->flat_content_span();
      const uint32_t columns = start->flat_content_width();
      if (columns == UINT32_MAX || (start < flat_stop_ && slice.end == flat_stop_end_)) return nullptr;
      const FormatElement* const end = start + span;
      const size_t restart = static_cast<size_t>(cursor - base);
      // The tag numbers of the regions open inside the content.
      std::array<uint8_t, 64> open;
      size_t depth = 0;
      const FormatElement* q = start + 1;
      while (q < end) {
        make_room(0);
        const FormatElement* const batch_end = static_cast<size_t>(end - q) > kBatch ? q + kBatch : end;
        for (; q < batch_end; ++q) {
          if (is_run_addition(kPrintAdditionsFlat, *q)) [[likely]] {
            // As in the run below, without the columns.
            std::memcpy(cursor, q->inline_text_bytes(), FormatElement::kInlineTextCapacity);
            cursor += q->kind_detail();
            continue;
          }
          const uint8_t cls = run_class(kPrintRunFlat, *q);
          if (q->is_tag()) {
            const uint8_t number = q->tag_number();
            if ((number & 1) == 0) {
              if (depth == open.size() || q->is_start(TagKind::Verbatim)) break;
              open[depth++] = number;
              continue;
            }
            if (depth == 0 || open[depth - 1] != number - 1) break;
            --depth;
            continue;
          }
          if (cls == kRunCopied) {
            copy_text(q);
            continue;
          }
          if (cls == kRunSlice) {
            const SourceCodeSlice range = q->slice();
            const std::string_view source = state_.source;
            if (range.start > range.end || range.end > source.size()) break;
            const size_t length = range.end - range.start;
            make_room(length);
            std::memcpy(cursor, source.data() + range.start, length);
            cursor += length;
            continue;
          }
          break;
        }
        if (q < batch_end) {
          // Left to the run, which does not come back here before it has
          // passed this element.
          cursor = base + restart;
          flat_stop_ = q;
          flat_stop_end_ = slice.end;
          return nullptr;
        }
      }
      if (depth != 0) {
        cursor = base + restart;
        flat_stop_ = end;
        flat_stop_end_ = slice.end;
        return nullptr;
      }
      width += columns;
      return end;
    };
    // The bytes of an indentation level, and the row its levels are copied from.
    const size_t level_size = kLineFeedSpaces ? size_t{indent_width} : level_bytes();
    const char* const levels_from = kLineFeedSpaces ? kSpaceRow : level_row();
    const bool space_levels = kLineFeedSpaces || levels_from == kSpaceRow;
    if (const Indentation pending = state_.pending_indentation; !pending.is_empty()) {
      make_room(indentation_bytes(pending) + kIndentRow);
      eager = std::bit_cast<uint32_t>(pending);
      cursor = write_indentation(cursor, pending);
      eager_to = cursor;
      width += pending.columns(indent_width);
      state_.pending_indentation = {};
    }
    // The line ending, copied from a row that holds it.
    static constexpr char kEndingRows[3][Output::kShortText] = {"\n", "\r\n", "\r"};
    const LineEnding ending = kLineFeedSpaces ? LineEnding::LineFeed : state_.options.line_ending;
    const char* ending_row = kEndingRows[static_cast<size_t>(ending) < 3 ? static_cast<size_t>(ending) : 0];
    const size_t ending_size = kLineFeedSpaces ? 1 : line_ending_text(ending).size();
    while (p < slice.end) {
      make_room(0);
      const FormatElement* const batch_end =
          static_cast<size_t>(slice.end - p) > kBatch ? p + kBatch : slice.end;
      bool stopped = false;
      for (; p < batch_end; ++p) {
        if (is_run_addition(additions, *p)) [[likely]] {
          // Text inside the element, a space or nothing: each keeps its
          // bytes inside the element (a space's are a space), their number
          // in its detail byte and their columns as its width.
          std::memcpy(cursor, p->inline_text_bytes(), FormatElement::kInlineTextCapacity);
          cursor += p->kind_detail();
          width += p->width().raw() - 1;
          continue;
        }
        // The rest by class, the most frequent first.
        const uint8_t cls = run_class(*table, *p);
        if (cls >= kRunBreak) {
          // The pending line suffixes first, as `flush_line_suffixes` would
          // queue them: text only, which prints the same in any frame.
          if (suffixes_pending) [[unlikely]] {
            if (run_suffix_.begin != nullptr) {
              for (const FormatElement* content = run_suffix_.begin; content != run_suffix_.end; ++content) {
                make_room(Output::kShortText);
                if (run_class(kPrintRunExpanded, *content) == kRunText) {
                  std::memcpy(cursor, content->inline_text_bytes(), FormatElement::kInlineTextCapacity);
                  cursor += content->kind_detail();
                } else {
                  copy_text(content);
                }
              }
              run_suffix_.begin = nullptr;
            } else {
              make_room(textual_line_suffixes_size());
              cursor = write_textual_line_suffixes(cursor);
            }
            suffixes_pending = false;
          }
          // A line break: none when the line is still empty (it only drops
          // the indentation written for it), a second one for an empty
          // line; then the indentation of the next.
          const uint32_t indentation_bits = std::bit_cast<uint32_t>(stack_.back().indentation);
          const Indentation indentation = std::bit_cast<Indentation>(indentation_bits);
          const size_t levels = size_t{indentation.level} * level_size;
          const size_t indentation_size = levels + indentation.align;
          make_room(2 * Output::kShortText + kIndentRow + indentation_size);
          if (cursor != eager_to) [[likely]] {
            std::memcpy(cursor, ending_row, Output::kShortText);
            cursor += ending_size;
            fits = false;
          } else {
            cursor = line_start;
          }
          if (cls == kRunEmptyLine) [[unlikely]] {
            std::memcpy(cursor, ending_row, Output::kShortText);
            cursor += ending_size;
            fits = false;
          }
          line_start = cursor;
          eager = indentation_bits;
          if (space_levels) [[likely]] {
            // The levels and the alignment are one row of spaces, a column each.
            copy_spaces(cursor, indentation_size);
            width = static_cast<uint32_t>(indentation_size);
          } else {
            copy_indentation(cursor, levels, indentation.align, levels_from);
            width = indentation.columns(indent_width);
          }
          cursor += indentation_size;
          eager_to = cursor;
          continue;
        }
        if (cls == kRunCopied) {
          copy_text(p);
          width += p->width().width();
          continue;
        }
        if (cls == kRunSlice) {
          // A slice of the source: a short one with one fixed-size copy when
          // the source has the bytes to read. A slice out of bounds is left
          // to `print_element`, which stops on it.
          const SourceCodeSlice range = p->slice();
          const std::string_view source = state_.source;
          if (range.start > range.end || range.end > source.size()) [[unlikely]] {
            stopped = true;
            break;
          }
          const size_t length = range.end - range.start;
          if (length <= Output::kShortText && source.size() - range.start >= Output::kShortText) {
            std::memcpy(cursor, source.data() + range.start, Output::kShortText);
          } else {
            make_room(length);
            std::memcpy(cursor, source.data() + range.start, length);
          }
          cursor += length;
          width += p->width().width();
          continue;
        }
        // Tags, by their number: the start of a group or an indent, a line
        // suffix of text, and end tags that only pop their frame; anything
        // else ends the run.
        if (!p->is_tag()) {
          stopped = true;
          break;
        }
        const uint8_t number = p->tag_number();
        if (number == static_cast<uint8_t>(TagKind::Group) * 2) {
          const Frame& args = stack_.back();
          PrintMode mode = PrintMode::Expanded;
          if (p->group_mode() == GroupMode::Flat) {
            if (fits && args.mode == PrintMode::Flat) {
              // Inside content found to fit: flat, and plain content is
              // printed without pushing its frames.
              if (p->flat_content_span() != 0 && p->flat_content_span() < static_cast<size_t>(slice.end - p)) {
                if (const FormatElement* const end = print_flat_content(p)) {
                  if (p->group_id() != GroupId::None) state_.group_modes.record(p->group_id(), PrintMode::Flat);
                  p = end;
                  continue;
                }
              }
              mode = PrintMode::Flat;
            } else {
              // A group with plain content is decided here, as
              // `flat_group_mode` would: the line so far is the state the
              // run would leave (a line holding only its indentation has it
              // pending).
              const bool bare = cursor == eager_to;
              uint64_t line = 0;
              std::optional<PrintMode> decided = plain_group_content_mode(
                  *p, slice.end, args, bare ? width - std::bit_cast<Indentation>(eager).columns(indent_width) : width,
                  bare ? std::bit_cast<Indentation>(eager) : Indentation{}, line);
              if (decided == PrintMode::Flat) {
                // The content fits on the line by its width: it is printed
                // flat before the rest of the line is looked at, so that the
                // content is read front to back, and taken back when the
                // rest of the line does not fit after all.
                const size_t restart = static_cast<size_t>(cursor - base);
                const uint32_t restart_width = width;
                const FormatElement* const end = print_flat_content(p);
                decided = rest_of_line_mode(end != nullptr ? end : p + p->flat_content_span(), slice.end, args, line);
                if (end != nullptr) {
                  if (decided == PrintMode::Flat) {
                    fits = true;
                    if (p->group_id() != GroupId::None) state_.group_modes.record(p->group_id(), PrintMode::Flat);
                    p = end;
                    continue;
                  }
                  cursor = base + restart;
                  width = restart_width;
                }
              }
              if (!decided) {
                stopped = true;
                break;
              }
              fits = true;
              mode = *decided;
            }
          }
          if (p->group_id() != GroupId::None) state_.group_modes.record(p->group_id(), mode);
          stack_.push_back(args.of_kind(TagKind::Group).with_mode(mode));
          table = tables[static_cast<size_t>(mode) & 1];
          additions = kAdditions[static_cast<size_t>(mode) & 1];
          continue;
        }
        if (number == static_cast<uint8_t>(TagKind::Indent) * 2) {
          const Frame& args = stack_.back();
          Frame frame = args.of_kind(TagKind::Indent);
          frame.indentation = args.indentation.indented(state_.options.indent_style);
          stack_.push_back(frame);
          continue;
        }
        if ((number & 1) != 0) {
          // An end tag that only pops its frame; the mode on top may change.
          const TagKind kind = p->tag_kind();
          const Frame& frame = stack_.back();
          if (kind == TagKind::BestFitParenthesize || stack_.size() < 2 || frame.is_root() ||
              frame.tag_kind() != kind || frame.resumes_fill) {
            stopped = true;
            break;
          }
          stack_.pop_back();
          table = tables[static_cast<size_t>(stack_.back().mode) & 1];
          additions = kAdditions[static_cast<size_t>(stack_.back().mode) & 1];
          continue;
        }
        if (number == static_cast<uint8_t>(TagKind::LineSuffix) * 2) {
          // A line suffix of text alone is taken here, as `print_start_tag`
          // takes one, while the run's line breaks can still write it.
          const FormatElement* const end = textual_line_suffix_end(p, slice.end);
          if (end != nullptr && breaks) {
            width += p->reserved_width();
            if (!suffixes_pending) {
              run_suffix_.begin = p + 1;
              run_suffix_.end = end;
              run_suffix_.args = stack_.back();
            } else {
              if (run_suffix_.begin != nullptr) hand_over_run_suffix();
              for (const FormatElement* content = p + 1; content != end; ++content)
                state_.line_suffixes.push_back({content, {}});
              state_.line_suffixes.push_back({nullptr, stack_.back()});
            }
            suffixes_pending = true;
            p = end;  // (past the batch's end, perhaps: the loops compare with `<`)
            continue;
          }
        }
        stopped = true;
        break;
      }
      if (stopped) break;
    }
    if (run_suffix_.begin != nullptr) hand_over_run_suffix();
    if (cursor == eager_to) {
      // The line holds only its indentation: pending again.
      cursor = line_start;
      state_.pending_indentation = std::bit_cast<Indentation>(eager);
      width -= state_.pending_indentation.columns(indent_width);
    }
    out.advance_to(cursor);
    state_.line_width = width;
    state_.line_start = static_cast<size_t>(line_start - base);
    state_.measured_group_fits = fits;
    slice.next = p;
  }

  // Makes the line suffix the run holds pending entries.
  [[gnu::noinline]] void hand_over_run_suffix() {
    for (const FormatElement* content = run_suffix_.begin; content != run_suffix_.end; ++content)
      state_.line_suffixes.push_back({content, {}});
    state_.line_suffixes.push_back({nullptr, run_suffix_.args});
    run_suffix_.begin = nullptr;
  }

  // The bytes of the pending line suffixes, all text.
  [[gnu::noinline]] size_t textual_line_suffixes_size() const {
    size_t size = 0;
    for (const LineSuffixEntry& entry : state_.line_suffixes) {
      if (entry.element == nullptr) continue;
      // The length an owned text carries, else the text's own.
      const size_t known = entry.element->is(ElementKind::OwnedText) ? entry.element->kind_detail() : 0;
      size += known != 0 ? known : entry.element->text().size();
    }
    return size;
  }

  // Writes the pending line suffixes, all text, at `cursor`, which has room
  // for them and `kShortText` more, and drops them; returns the end.
  [[gnu::noinline]] char* write_textual_line_suffixes(char* cursor) {
    for (const LineSuffixEntry& entry : state_.line_suffixes) {
      const FormatElement* const e = entry.element;
      if (e == nullptr) continue;
      const size_t known = e->is(ElementKind::OwnedText) && !e->is_inline_text() ? e->kind_detail() : 0;
      if (known != 0) {
        cursor = copy_heap_text(cursor, e->heap_text_bytes(), known);
        continue;
      }
      const std::string_view text = e->text();
      std::memcpy(cursor, text.data(), text.size());
      cursor += text.size();
    }
    state_.line_suffixes.clear();
    return cursor;
  }

  // Whether every pending line suffix holds only text on one line (static
  // text or owned text), or none is pending.
  bool textual_line_suffixes() const {
    for (const LineSuffixEntry& entry : state_.line_suffixes)
      if (entry.element != nullptr && !is_one_line_text(*entry.element)) return false;
    return true;
  }

  static bool is_one_line_text(const FormatElement& e) {
    const uint8_t cls = run_class(kPrintRunExpanded, e);
    return cls == kRunText || cls == kRunCopied;
  }

  // The end tag of the line suffix that `start` opens when its content,
  // before `end`, is only text on one line; none otherwise.
  static const FormatElement* textual_line_suffix_end(const FormatElement* start, const FormatElement* end) {
    for (const FormatElement* p = start + 1; p != end; ++p) {
      if (p->is_end(TagKind::LineSuffix)) return p;
      if (!is_one_line_text(*p)) return nullptr;
    }
    return nullptr;
  }

  // A tag that only pushes or pops a frame: the start of an indent, the
  // start of a group whose mode needs no measurement (written expanded, or
  // inside content found to fit), or the end of a region that only pops its
  // frame; false leaves `e` (any other tag, or a mismatch) to
  // `print_element`. `fits`: whether a measurement found the rest of the
  // line to fit (the state's `measured_group_fits`, or the run's own).
  [[gnu::always_inline]] bool print_plain_tag(const FormatElement& e, bool fits) {
    if (e.is_start(TagKind::Indent)) {
      const Frame& args = stack_.back();
      Frame frame = args.of_kind(TagKind::Indent);
      frame.indentation = args.indentation.indented(state_.options.indent_style);
      stack_.push_back(frame);
      return true;
    }
    if (e.is_start(TagKind::Group)) {
      const Frame& args = stack_.back();
      PrintMode mode = PrintMode::Expanded;
      if (e.group_mode() == GroupMode::Flat) {
        if (args.mode != PrintMode::Flat || !fits) return false;
        mode = PrintMode::Flat;
      }
      if (e.group_id() != GroupId::None) state_.group_modes.record(e.group_id(), mode);
      stack_.push_back(args.of_kind(TagKind::Group).with_mode(mode));
      return true;
    }
    if (!e.is_end_tag() || e.tag_kind() == TagKind::BestFitParenthesize || stack_.size() < 2) return false;
    const Frame& frame = stack_.back();
    if (frame.is_root() || frame.tag_kind() != e.tag_kind() || frame.resumes_fill) return false;
    stack_.pop_back();
    return true;
  }

  // The elements that make up most of a document (text, spaces, lines,
  // indent tags, and the end tags of regions that only pop their frame),
  // printed without building a result value; false leaves `e` to
  // `print_element`.
  bool print_common_element(const FormatElement& e) {
    switch (e.kind()) {
      case ElementKind::Space:
        begin_text();
        state_.output.append(' ');
        ++state_.line_width;
        return true;
      case ElementKind::StaticText:
        write_ascii(e.text());
        return true;
      case ElementKind::OwnedText:
        write_owned_text(e);
        return true;
      case ElementKind::Line:
        print_line(e);
        return true;
      case ElementKind::Tag:
        return print_plain_tag(e, state_.measured_group_fits);
      default:
        return false;
    }
  }

  Status print_element(const FormatElement& e) {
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
    if (flush_line_suffixes(&e)) return;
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
  // have found it; none when that takes a measurement (see
  // `plain_group_mode_before`).
  std::optional<PrintMode> plain_group_mode(const FormatElement& start, const Frame& args) {
    if (queue_.empty() || queue_.top().next != &start + 1) return std::nullopt;
    return plain_group_mode_before(start, queue_.top().end, args, state_.line_width, state_.pending_indentation);
  }

  // `plain_group_mode` for a group whose start tag lies before `end` in one
  // slice, on a line `line_width` columns wide so far with `pending`
  // indentation still to write before its next text; `args` is the frame
  // on top of the stack. The rest of the line is measured as a measurement
  // would: text, spaces, markers, `ExpandEnclosing`, indents, groups
  // without an id (plain ones in flat content by their width) and end tags
  // that pop a frame, up to the first line that ends it. None when the
  // content is not plain, or anything else comes first (a frame measured
  // otherwise than to the first line, too, or more than 16 nested frames);
  // reads nothing but the start tag when the content alone is too wide.
  std::optional<PrintMode> plain_group_mode_before(const FormatElement& start, const FormatElement* end,
                                                   const Frame& args, uint32_t line_width,
                                                   Indentation pending) const {
    uint64_t width = 0;
    const std::optional<PrintMode> mode = plain_group_content_mode(start, end, args, line_width, pending, width);
    if (mode != PrintMode::Flat) return mode;
    return rest_of_line_mode(&start + start.flat_content_span(), end, args, width);
  }

  // The first half of `plain_group_mode_before`: whether the content alone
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

  // The second half of `plain_group_mode_before`: the mode of the group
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

  Status print_start_tag(const FormatElement& e) {
    const Frame args = top();
    const IndentStyle style = state_.options.indent_style;
    const TagKind kind = e.tag_kind();
    switch (kind) {
      case TagKind::Indent: {
        Frame frame = args.of_kind(kind);
        frame.indentation = args.indentation.indented(style);
        push_frame(frame);
        return true;
      }
      case TagKind::Align: {
        Frame frame = args.of_kind(kind);
        frame.indentation = args.indentation.aligned_by(e.align_count());
        push_frame(frame);
        return true;
      }
      case TagKind::Dedent: {
        Frame frame = args.of_kind(kind);
        frame.indentation =
            e.dedent_mode() == DedentMode::ToRoot ? Indentation{} : args.indentation.dedented_one_level();
        push_frame(frame);
        return true;
      }
      case TagKind::Group: {
        PrintMode mode = PrintMode::Expanded;
        if (e.group_mode() == GroupMode::Flat) {
          auto flat = flat_group_mode(kind, e.group_id(), args, &e);
          if (!flat) return false;
          mode = *flat;
        }
        if (e.group_id() != GroupId::None) state_.group_modes.record(e.group_id(), mode);
        push_frame(args.of_kind(kind).with_mode(mode));
        return true;
      }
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
      case TagKind::Labelled:
      case TagKind::BestFittingEntry:
        push_frame(args.of_kind(kind));
        return true;
      case TagKind::LineSuffix: {
        state_.line_width += e.reserved_width();
        uint32_t depth = 1;
        for (;;) {
          const FormatElement* content = queue_.pop();
          if (content == nullptr) stop("Missing end signal.");
          if (content->is_start(TagKind::LineSuffix)) {
            ++depth;
          } else if (content->is_end(TagKind::LineSuffix) && --depth == 0) {
            break;
          }
          state_.line_suffixes.push_back({content, {}});
        }
        state_.line_suffixes.push_back({nullptr, args});
        return true;
      }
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
  // Where the run's flat loop over plain group content last gave up, and the
  // end of that slice: groups that start before it in the same slice are
  // read element by element, so that no content is read by that loop twice.
  const FormatElement* flat_stop_ = nullptr;
  const FormatElement* flat_stop_end_ = nullptr;
  // A line suffix of text that a run took while no other was pending: its
  // content [begin, end), written at the run's next break without a pending
  // entry, and the frame where it stood. It becomes pending entries when
  // another follows or the run stops first, so that it is never held
  // outside a run.
  struct {
    const FormatElement* begin = nullptr;
    const FormatElement* end = nullptr;
    Frame args;
  } run_suffix_;
};

}  // namespace
}  // namespace printer

std::expected<Printed, PrintError> print_document(std::span<const FormatElement> document, std::string_view source,
                                                  PrinterOptions options, size_t capacity) {
  thread_local printer::PrintScratch kept_scratch;
  if (kept_scratch.in_use) {
    // A print inside a print on this thread: storage of its own.
    printer::PrintScratch scratch;
    printer::Printer printer(document, source, options, capacity, scratch);
    return printer.run();
  }
  struct Lend {
    printer::PrintScratch& scratch;
    explicit Lend(printer::PrintScratch& s) : scratch(s) { scratch.in_use = true; }
    ~Lend() { scratch.in_use = false; }
  } lend(kept_scratch);
  printer::Printer printer(document, source, options, capacity, kept_scratch);
  return printer.run();
}

}  // namespace vesk
