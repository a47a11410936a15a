// The document model: the elements a formatting run writes and the printer
// lays out.
//
// A `Document` is a flat vector of `FormatElement` values. Text elements say
// what to print; `Line` elements where a break may or must happen; tags
// bracket regions that are grouped, indented, aligned, printed in one mode
// only, measured specially or deferred to the end of the line. `Shared` lists
// let one formatted piece appear several times without copying, and
// `BestFitting` elements hold alternative layouts of the same content.
//
// Well-formedness (relied on by the expand pass and the printer, detected only
// by the printer): start and end tags nest properly and agree in kind; `Entry`
// regions stand directly inside `Fill`, with their start tags in the fill
// itself rather than inside a `Shared` list; each variant of a `BestFitting`
// element is exactly one `BestFittingEntry` region; a group id named by a
// condition, an `IndentIfGroupBreaks` or a `BestFitParenthesize` region
// belongs to a group that starts earlier in printing order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

#include "vesk_formatter/group_id.h"
#include "vesk_formatter/source_code.h"
#include "vesk_formatter/text_width.h"

namespace vesk {

/// The kinds of element, in the numbering of the document format.
enum class ElementKind : uint8_t {
  Space = 0,              // one space
  Line = 1,               // a break point (`LineMode`)
  ExpandEnclosing = 2,    // forces the innermost enclosing group to expand
  SourceMarker = 3,       // the following output comes from this source offset
  StaticText = 4,         // borrowed ASCII text without tab or line feed
  OwnedText = 5,          // owned text with its `TextWidth`
  SourceCodeSlice = 6,    // a range of the run's source with its `TextWidth`
  FlushLineSuffixes = 7,  // pending line suffixes print here, then a break
  Shared = 8,             // the elements of a shared list, in place
  BestFitting = 9,        // alternative layouts; the printer picks one
  Tag = 10,               // the start or end of a region
};

/// What a `Line` element does where the enclosing content prints flat and
/// where it prints expanded.
enum class LineMode : uint8_t {
  SpaceOrBreak = 0,  // flat: a space; expanded: a line break
  Soft = 1,          // flat: nothing; expanded: a line break
  Hard = 2,          // always a line break
  Empty = 3,         // always a line break and an empty line
};

/// The mode a group was written with; every value but `Flat` prints expanded.
enum class GroupMode : uint8_t {
  Flat = 0,               // flat when the content fits
  Expand = 1,             // always expanded, chosen by the writer
  ExpandedByContent = 2,  // expanded because the content breaks (expand pass)
};

enum class PrintMode : uint8_t { Flat = 0, Expanded = 1 };

enum class DedentMode : uint8_t {
  OneLevel = 0,  // one level less
  ToRoot = 1,    // no indentation at all
};

/// How a best-fitting variant is judged.
enum class BestFittingMode : uint8_t {
  FirstLineFits = 0,  // a variant fits when its first line fits
  EveryLineFits = 1,  // a variant fits when every line fits
};

/// The kinds of tagged region. A tag number t is kind t / 2: even numbers are
/// start tags, odd numbers end tags.
enum class TagKind : uint8_t {
  Indent = 0,
  Align = 1,
  Dedent = 2,
  Group = 3,
  ConditionalGroup = 4,
  ConditionalContent = 5,
  IndentIfGroupBreaks = 6,
  Fill = 7,
  Entry = 8,
  LineSuffix = 9,
  Verbatim = 10,
  Labelled = 11,
  FitsExpanded = 12,
  BestFittingEntry = 13,
  BestFitParenthesize = 14,
};

/// The name of a tag kind, as error messages print it ("Group").
std::string_view tag_kind_name(TagKind kind);

/// Holds when the print mode of `group` (of the enclosing content when
/// `group` is `None`) equals `mode`.
struct Condition {
  GroupId group = GroupId::None;
  PrintMode mode = PrintMode::Flat;
  friend bool operator==(Condition, Condition) = default;
};

/// How a text element (`StaticText`, `OwnedText`, `SourceCodeSlice`) is laid
/// out, fixed when it is made: the byte that the printer's tables read to
/// classify texts without looking at their widths and lengths.
enum class TextShape : uint8_t {
  Inline = 0,      // an owned text of 1 to 16 bytes inside the element, on one line
  OneLine = 1,     // any other text on one line, not empty
  SpansLines = 2,  // holds a line feed
  Empty = 3,       // no bytes
};

class FormatElement;
struct ElementBlock;

/// A reference-counted, immutable list of elements shared by every `Shared`
/// element that refers to it. Only the group modes and fits-expanded flags
/// of its tags change after it is made (the expand pass sets them), and every
/// use of the list sees that change. Two handles are the same list when they
/// refer to the same storage. The count is not atomic: a list belongs to one
/// thread.
class SharedElements {
 public:
  /// An empty list (no storage).
  SharedElements() = default;
  /// Takes the elements into a new list with one reference.
  explicit SharedElements(std::vector<FormatElement>&& elements);
  SharedElements(const SharedElements& other);
  SharedElements(SharedElements&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedElements& operator=(SharedElements other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedElements();

  std::span<const FormatElement> elements() const;
  size_t size() const;
  /// The identity of the list: equal for handles of the same list.
  const void* identity() const { return block_; }
  /// The number of handles and elements that share the list.
  uint64_t use_count() const;

  friend bool operator==(const SharedElements& a, const SharedElements& b) { return a.block_ == b.block_; }

 private:
  friend class FormatElement;
  explicit SharedElements(ElementBlock* block) : block_(block) {}
  ElementBlock* block_ = nullptr;
};

/// One element of a document: a kind byte, three detail bytes, a 32-bit word
/// and an 8-byte payload, 16 bytes in all, so that a document of a token per
/// element costs the passes over it as few cache lines as possible. Copying
/// clones it: owned text and best-fitting variants are copied, a shared list
/// is shared. Releasing never recurses per nesting level of shared lists or
/// variants, so dropping a deeply nested document is safe.
class FormatElement {
 public:
  // Elements without payload and text.
  static FormatElement space() {
    FormatElement e(ElementKind::Space);
    e.set_space_bytes();
    return e;
  }
  static FormatElement line(LineMode mode);
  static FormatElement expand_enclosing() {
    FormatElement e(ElementKind::ExpandEnclosing);
    e.word_payload_ = TextWidth::of(0).raw();
    return e;
  }
  static FormatElement source_marker(TextSize offset);
  static FormatElement flush_line_suffixes() { return FormatElement(ElementKind::FlushLineSuffixes); }
  /// `text` must outlive the run and be ASCII without tab or line feed; its
  /// width is its length. A text of up to `kInlineTextCapacity` bytes is
  /// copied into the element.
  static FormatElement static_text(std::string_view text) {
    if (text.size() > kInlineTextCapacity) return static_text_by_reference(text);
    // Inline, so that the copy of a literal folds into constants.
    FormatElement e(ElementKind::StaticText);
    e.detail_ = static_cast<uint8_t>(text.size());
    e.byte_payload_ = 1;
    e.run_key_ = run_key_of(ElementKind::StaticText, static_cast<uint8_t>(text.empty() ? TextShape::Empty : TextShape::Inline));
    e.word_payload_ = TextWidth::of(text.size()).raw();
    uint64_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) bytes |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    std::memcpy(reinterpret_cast<char*>(&e) + kPayloadOffset, &bytes, sizeof(bytes));
    return e;
  }
  /// A copy of `text` with its width (`text_width` with the run's tab width).
  /// Texts of up to `kInlineTextCapacity` bytes, most tokens, are kept in
  /// the element itself rather than on the heap.
  static FormatElement owned_text(std::string_view text, TextWidth width);
  static constexpr size_t kInlineTextCapacity = 8;
  /// An owned text on the heap has at least this many bytes readable from
  /// `text().data()`, so that a short one can be copied with one fixed-size
  /// copy.
  static constexpr size_t kHeapTextReadable = 16;
  static FormatElement source_code_slice(SourceCodeSlice slice, TextWidth width);
  static FormatElement shared(SharedElements list);
  /// `variants`: two or more `BestFittingEntry` regions, flattest first.
  static FormatElement best_fitting(std::vector<FormatElement>&& variants, BestFittingMode mode);

  // Tags.
  /// The start tag of a kind without payload (`Indent`, `Fill`, `Entry`,
  /// `BestFittingEntry`).
  static FormatElement start(TagKind kind);
  /// The end tag of `kind`.
  static FormatElement end(TagKind kind);
  static FormatElement start_align(uint8_t count);
  static FormatElement start_dedent(DedentMode mode);
  static FormatElement start_group(GroupId id, GroupMode mode);
  static FormatElement start_conditional_group(Condition condition, GroupMode mode);
  static FormatElement start_conditional_content(Condition condition);
  static FormatElement start_indent_if_group_breaks(GroupId id);
  static FormatElement start_line_suffix(uint32_t reserved_width);
  static FormatElement start_verbatim(uint32_t verbatim_kind, uint32_t length);
  static FormatElement start_labelled(uint64_t label);
  static FormatElement start_fits_expanded(std::optional<Condition> condition, bool propagate_expand);
  static FormatElement start_best_fit_parenthesize(GroupId id);

  FormatElement(const FormatElement& other);
  FormatElement(FormatElement&& other) noexcept {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(FormatElement));
    other.become_space();
  }
  FormatElement& operator=(const FormatElement& other);
  FormatElement& operator=(FormatElement&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(FormatElement));
      other.become_space();
    }
    return *this;
  }
  ~FormatElement() { release(); }

  ElementKind kind() const { return kind_; }
  bool is(ElementKind kind) const { return kind_ == kind; }

  /// `Line` only.
  LineMode line_mode() const { return static_cast<LineMode>(run_shape()); }
  /// The detail byte of a `Line` of `mode`: the bytes it prints flat (1 for
  /// `SpaceOrBreak`, 0 for `Soft`), and the mode itself for the lines that
  /// always break.
  static constexpr uint8_t line_detail(LineMode mode) {
    return mode == LineMode::SpaceOrBreak ? 1 : mode == LineMode::Soft ? 0 : static_cast<uint8_t>(mode);
  }
  TextSize source_offset() const { return word_payload_; }
  /// The bytes inside `Space` and `Line` elements: a space first, so that a
  /// space is copied from the element as an inline text is.
  static constexpr char kSpacePayload[kInlineTextCapacity] = {' '};
  /// `StaticText` and `OwnedText`. A text of up to `kInlineTextCapacity`
  /// bytes lives inside the element: the view is valid as long as the
  /// element is, and no longer (not after it is moved).
  std::string_view text() const {
    if (is_inline_text()) return std::string_view(inline_text_bytes(), detail_);
    // A static text is as long as it is wide; an owned one on the heap has
    // its length in front of its bytes.
    if (kind_ == ElementKind::StaticText) return std::string_view(p_.text, word_payload_ - 1);
    return std::string_view(p_.text, heap_text_length(p_.text));
  }
  /// A `StaticText` or `OwnedText` whose bytes live inside the element:
  /// `text()` is `inline_text_bytes()` with the length `kind_detail()`, and
  /// all `kInlineTextCapacity` bytes from there may be read.
  bool is_inline_text() const {
    return (kind_ == ElementKind::OwnedText || kind_ == ElementKind::StaticText) && byte_payload_ != 0;
  }
  /// Also for `Space` and `Line`, where they are `kSpacePayload`.
  const char* inline_text_bytes() const { return reinterpret_cast<const char*>(this) + kPayloadOffset; }
  /// An `OwnedText` that is not inline: its bytes (at least
  /// `kHeapTextReadable` readable), without a look at its length.
  const char* heap_text_bytes() const { return p_.text; }
  /// For `Space`, `ExpandEnclosing` and `Line` the columns they add to a
  /// line printed flat (1 for a space and a `SpaceOrBreak` line, 0 for the
  /// others).
  TextWidth width() const { return TextWidth::from_raw(word_payload_); }
  /// The refinement of the kind that the printer's tables read: the
  /// `TextShape` of a text, the line mode of a `Line`, 0 for the other kinds
  /// but tags (which carry a condition mode there).
  uint8_t run_shape() const { return run_key_ >> 4; }
  /// `run_shape() * 16 + kind()`, kept in one byte so that a table indexed
  /// by both takes one load (every kind is below 16, every shape below 4).
  uint8_t run_key() const { return run_key_; }
  /// `SourceCodeSlice` only.
  SourceCodeSlice slice() const { return {p_.slice.start, p_.slice.end}; }
  /// `Shared` only: a new handle on the list.
  SharedElements shared_list() const;
  /// `Shared` only.
  std::span<const FormatElement> shared_elements() const;
  const void* shared_identity() const { return p_.block; }
  /// `BestFitting` only: the variants as one sequence of entry regions.
  std::span<const FormatElement> variants() const;
  BestFittingMode best_fitting_mode() const { return static_cast<BestFittingMode>(detail_); }

  bool is_tag() const { return kind_ == ElementKind::Tag; }
  bool is_start_tag() const { return is_tag() && (detail_ & 1) == 0; }
  bool is_end_tag() const { return is_tag() && (detail_ & 1) == 1; }
  /// `Tag` only.
  TagKind tag_kind() const { return static_cast<TagKind>(detail_ >> 1); }
  bool is_start(TagKind kind) const { return is_tag() && detail_ == static_cast<uint8_t>(kind) * 2; }
  bool is_end(TagKind kind) const { return is_tag() && detail_ == static_cast<uint8_t>(kind) * 2 + 1; }
  /// The tag number (2 × kind, plus 1 for an end tag).
  uint8_t tag_number() const { return detail_; }
  /// The byte that refines the kind: the `line_detail` of a `Line`, the tag
  /// number of a `Tag`, the mode of a `BestFitting`, the length of an inline
  /// text (and of an owned text on the heap, when below 256: 0 otherwise),
  /// 1 for a `Space`, 0 for `ExpandEnclosing`; any value for the other
  /// kinds. For passes that classify elements by table rather than by
  /// branch. For a space, a line printed flat and an inline text alike it is
  /// the number of bytes printed, and `width()` their columns, so that a
  /// printing loop adds any of them without a look at the kind.
  uint8_t kind_detail() const { return detail_; }

  /// Where the bytes that the expand pass's window classifiers read straight
  /// from memory, many elements at once, lie in an element
  /// (window_classifiers.h): the kind, the detail byte (`kind_detail`, a tag's
  /// number), the byte payload (`group_mode`), the run key (`run_key`) and the
  /// word payload (`width().raw()` or a tag's group id). Any
  /// change of the layout must keep them or move these with it (checked
  /// below).
  static constexpr size_t kKindOffset = 0;
  static constexpr size_t kDetailOffset = 1;
  static constexpr size_t kBytePayloadOffset = 2;
  static constexpr size_t kRunKeyOffset = 3;
  static constexpr size_t kWordPayloadOffset = 4;
  /// Whether the members lie at the offsets named above.
  static constexpr bool layout_as_named();

  // Payloads of start tags, each only for the kinds the fields name.
  GroupId group_id() const { return static_cast<GroupId>(word_payload_); }
  GroupMode group_mode() const { return static_cast<GroupMode>(byte_payload_); }
  /// `Group`, set by the expand pass: the number of elements from this tag
  /// to its end tag when the content between them is plain, 0 when it is not
  /// or the pass has not seen the group. Plain content lies in the same
  /// sequence as both tags, has as many start tags as end tags, and only adds
  /// columns when printed flat: texts, spaces, lines, source markers, and
  /// tags that only push or pop a frame (no shared list, best-fitting
  /// element, condition, line suffix, fits-expanded or parenthesize region,
  /// or nested group with an id). A copy of the tag starts with none.
  uint32_t flat_content_span() const { return p_.flat_content.span; }
  /// `Group` with a `flat_content_span`: the width of the plain content
  /// printed flat, saturating.
  uint32_t flat_content_width() const { return p_.flat_content.width; }
  void set_flat_content(uint32_t span, uint32_t width) const {
    p_.flat_content.width = width;
    p_.flat_content.span = span;
  }
  void set_group_mode(GroupMode mode) const { byte_payload_ = static_cast<uint8_t>(mode); }
  Condition condition() const { return {static_cast<GroupId>(word_payload_), static_cast<PrintMode>(run_shape())}; }
  /// The condition, if any.
  std::optional<Condition> fits_expanded_condition() const;
  bool propagate_expand() const { return byte_payload_ != 0; }
  void set_propagate_expand() const { byte_payload_ = 1; }
  uint8_t align_count() const { return byte_payload_; }
  DedentMode dedent_mode() const { return static_cast<DedentMode>(byte_payload_); }
  uint32_t reserved_width() const { return word_payload_; }
  uint32_t verbatim_kind() const { return word_payload_; }
  /// `Verbatim`: the source length.
  uint32_t verbatim_length() const { return p_.verbatim.length; }
  /// `Labelled`.
  uint64_t label() const { return p_.label; }

 private:
  explicit FormatElement(ElementKind kind) : kind_(kind), run_key_(run_key_of(kind, 0)) {}
  /// A space's detail (its one byte), width and payload.
  void set_space_bytes() {
    detail_ = 1;
    word_payload_ = TextWidth::of(1).raw();
    set_space_payload();
  }
  void set_space_payload() {
    std::memcpy(reinterpret_cast<char*>(this) + kPayloadOffset, kSpacePayload, sizeof(kSpacePayload));
  }
  /// What a moved-from or released element becomes: a space.
  void become_space() {
    kind_ = ElementKind::Space;
    run_key_ = run_key_of(ElementKind::Space, 0);
    set_space_bytes();
  }
  static constexpr uint8_t run_key_of(ElementKind kind, uint8_t shape) {
    return static_cast<uint8_t>(shape << 4 | static_cast<uint8_t>(kind));
  }
  static FormatElement static_text_by_reference(std::string_view text);
  static FormatElement tag(uint8_t number) {
    FormatElement e(ElementKind::Tag);
    e.detail_ = number;
    return e;
  }
  /// Frees the payload, if any. Most elements own nothing, so the check is
  /// inline and the freeing is not.
  void release() noexcept {
    if (owns_payload()) release_payload();
  }
  bool owns_payload() const {
    return (kind_ == ElementKind::OwnedText && byte_payload_ == 0) || kind_ == ElementKind::Shared ||
           kind_ == ElementKind::BestFitting;
  }
  void release_payload() noexcept;
  void copy_payload_from(const FormatElement& other);
  static constexpr size_t kPayloadOffset = 8;
  /// The length of an owned text on the heap, kept in front of its bytes.
  static uint32_t heap_text_length(const char* bytes) {
    uint32_t length;
    std::memcpy(&length, bytes - sizeof(uint32_t), sizeof(uint32_t));
    return length;
  }

  ElementKind kind_;
  // The four fields below sit at the offsets named above (kDetailOffset and
  // on), where the expand pass's classifiers read them.
  uint8_t detail_ = 0;  // line detail, best-fitting mode, tag number, text length (below 256)
  // A byte whose meaning depends on the kind, read through one accessor per
  // meaning:
  //   StaticText, OwnedText      1 when the bytes are inline (`is_inline_text`), else 0
  //   Group, ConditionalGroup    the `GroupMode` (`group_mode`; the expand pass
  //                              sets it through `set_group_mode`, also inside
  //                              shared lists, hence mutable)
  //   FitsExpanded               1 to propagate expansion (`propagate_expand`)
  //   Align                      the count (`align_count`)
  //   Dedent                     the `DedentMode` (`dedent_mode`)
  //   any other kind             0
  mutable uint8_t byte_payload_ = 0;
  uint8_t run_key_ = 0;  // `run_key`: the kind, and text shape, line mode or condition print mode
  // A 32-bit word whose meaning depends on the kind, read through one
  // accessor per meaning:
  //   texts, Space, Line, ExpandEnclosing   the raw `TextWidth` (`width`); a
  //                                         static text on the heap is as
  //                                         long as it is wide
  //   SourceMarker                          the offset (`source_offset`)
  //   Group, IndentIfGroupBreaks,
  //   BestFitParenthesize                   the `GroupId` (`group_id`)
  //   ConditionalGroup, ConditionalContent,
  //   FitsExpanded with a condition         the condition's `GroupId`
  //                                         (`condition`, `fits_expanded_condition`)
  //   LineSuffix                            the reserved width (`reserved_width`)
  //   Verbatim                              the verbatim kind (`verbatim_kind`;
  //                                         2 records the output range)
  //   any other kind                        0
  uint32_t word_payload_ = 0;
  // The payload: the bytes of an inline text, or one of these.
  mutable union {
    const char* text;     // StaticText, OwnedText (owned for OwnedText)
    ElementBlock* block;  // Shared, BestFitting
    uint64_t label;       // Labelled
    struct {
      uint32_t start;
      uint32_t end;
    } slice;  // SourceCodeSlice
    struct {
      uint32_t length;
    } verbatim;  // a Verbatim start tag
    struct {
      uint32_t has_condition;  // 0 or 1
    } fits_expanded;  // a FitsExpanded start tag
    struct {
      uint32_t width;  // printed flat, saturating
      uint32_t span;   // elements from the tag to its end tag; 0: not plain
    } flat_content;    // a Group start tag, set by the expand pass
  } p_{nullptr};
};

static_assert(sizeof(FormatElement) == 16, "a document holds one element per token: keep it small");

constexpr bool FormatElement::layout_as_named() {
  return offsetof(FormatElement, kind_) == kKindOffset && offsetof(FormatElement, detail_) == kDetailOffset &&
         offsetof(FormatElement, byte_payload_) == kBytePayloadOffset && offsetof(FormatElement, run_key_) == kRunKeyOffset &&
         offsetof(FormatElement, word_payload_) == kWordPayloadOffset && sizeof(kind_) == 1 && sizeof(detail_) == 1 &&
         sizeof(byte_payload_) == 1 && sizeof(run_key_) == 1 && sizeof(word_payload_) == 4;
}
static_assert(FormatElement::layout_as_named(), "the expand pass's classifiers read these bytes: keep them in place");

/// The document: the elements of one formatting run.
using Document = std::vector<FormatElement>;

/// Whether printing `elements` is certain to produce a line break: an
/// `ExpandEnclosing`, a `Hard` or `Empty` line, a group start written
/// expanded, a text spanning lines, or a shared list or flattest best-fitting
/// variant that does, found outside `LineSuffix` and `FitsExpanded` regions.
/// Walks nested lists with an explicit stack.
bool forces_break(std::span<const FormatElement> elements);

/// The first variant of a `BestFitting` element's variants, from its start tag
/// up to and including its end tag. Stops with "Requires at least the least
/// expanded and most expanded variants" for fewer than two variants.
std::span<const FormatElement> flattest_variant(std::span<const FormatElement> variants);
/// The last variant, from its start tag to the end; stops as `flattest_variant`.
std::span<const FormatElement> widest_variant(std::span<const FormatElement> variants);

}  // namespace vesk
