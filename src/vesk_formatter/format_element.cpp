// Element construction, copying and release; the read-only
// questions asked of element lists.
#include "vesk_formatter/format_element.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "vesk_support/stop.h"

namespace vesk {

// The storage of a shared list or of best-fitting variants: a header followed
// by `size` elements. `next` links blocks waiting to be released.
struct ElementBlock {
  // Starts at 1 for whoever allocates the block. Handles and Shared elements add to it; a block of
  // best-fitting variants has a single owner and stays at 1.
  uint64_t references;
  ElementBlock* next;
  // The number of constructed elements behind the header. destroy_block runs exactly this many
  // destructors, so each slot must be constructed before the block can be released.
  uint32_t size;

  FormatElement* items() { return reinterpret_cast<FormatElement*>(this + 1); }
};
// The elements begin right after the header, so the header size must be a multiple of their
// alignment or items() would return misaligned storage.
static_assert(sizeof(ElementBlock) % alignof(FormatElement) == 0);

namespace {

// Returns a block whose element slots are still raw memory. The caller owns the single reference
// and must construct all `size` elements before the block is released, or free the memory itself
// as copy_block does.
ElementBlock* allocate_block(uint32_t size) {
  void* memory = ::operator new(sizeof(ElementBlock) + size_t{size} * sizeof(FormatElement));
  return new (memory) ElementBlock{1, nullptr, size};
}

ElementBlock* block_from(std::vector<FormatElement>&& elements) {
  if (elements.size() > UINT32_MAX) stop("assertion failed: element list longer than 2^32 - 1");
  ElementBlock* block = allocate_block(static_cast<uint32_t>(elements.size()));
  FormatElement* items = block->items();
  // Moving an element is a byte copy that turns the source into a space, so heap texts and nested
  // blocks change owner without being copied.
  for (size_t i = 0; i < elements.size(); ++i) new (items + i) FormatElement(std::move(elements[i]));
  elements.clear();
  return block;
}

// Clones each element into a new block. Nested best-fitting elements are cloned in turn through
// the copy constructor, while nested shared lists only gain a reference.
ElementBlock* copy_block(const ElementBlock* from) {
  ElementBlock* block = allocate_block(from->size);
  const FormatElement* source = const_cast<ElementBlock*>(from)->items();
  uint32_t done = 0;
  try {
    for (; done < from->size; ++done) new (block->items() + done) FormatElement(source[done]);
  } catch (...) {
    // Only the first `done` slots hold elements. They are destroyed one by one and the raw memory
    // is freed directly, because destroy_block would also run destructors on the slots never
    // constructed.
    for (uint32_t i = 0; i < done; ++i) block->items()[i].~FormatElement();
    ::operator delete(block);
    throw;
  }
  return block;
}

// Blocks whose last reference went away while another block was being
// destroyed wait here, so that releasing nested lists needs no recursion.
thread_local ElementBlock* g_pending_release = nullptr;
// True while a release_block call on this thread is destroying blocks; a nested call then only
// queues its block.
thread_local bool g_releasing = false;

// Destroying the elements may drop the last reference to other blocks. Those calls reach
// release_block again, which is why this runs only while g_releasing is set.
void destroy_block(ElementBlock* block) noexcept {
  FormatElement* items = block->items();
  for (uint32_t i = 0; i < block->size; ++i) items[i].~FormatElement();
  ::operator delete(block);
}

// Takes a block that nobody refers to any more. With list A holding B and B holding C, destroying
// A queues B, the loop takes B and destroys it, which queues C, and the loop then takes C. The
// call stack stays equally shallow however deep the nesting is.
void release_block(ElementBlock* block) noexcept {
  if (g_releasing) {
    block->next = g_pending_release;
    g_pending_release = block;
    return;
  }
  g_releasing = true;
  destroy_block(block);
  while (ElementBlock* next = g_pending_release) {
    // The block is unlinked before it is destroyed, since its memory is freed and its elements may
    // push further blocks onto the queue.
    g_pending_release = next->next;
    destroy_block(next);
  }
  g_releasing = false;
}

// Accepts null, which is what empty and moved-from handles hold.
void drop_reference(ElementBlock* block) noexcept {
  if (block != nullptr && --block->references == 0) release_block(block);
}

}  // namespace

std::string_view tag_kind_name(TagKind kind) {
  // The order must follow the numbering of TagKind, because the kind is used as the index: Group
  // is 3 and finds the fourth name.
  static constexpr std::string_view kNames[] = {
      "Indent", "Align",    "Dedent",     "Group",     "ConditionalGroup",
      "ConditionalContent", "IndentIfGroupBreaks",   "Fill",
      "Entry",  "LineSuffix", "Verbatim", "Labelled", "FitsExpanded",
      "BestFittingEntry",   "BestFitParenthesize",
  };
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kNames) ? kNames[index] : std::string_view("Unknown");
}

// Shared lists.

SharedElements::SharedElements(std::vector<FormatElement>&& elements) : block_(block_from(std::move(elements))) {}

SharedElements::SharedElements(const SharedElements& other) : block_(other.block_) {
  if (block_ != nullptr) ++block_->references;
}

SharedElements::~SharedElements() { drop_reference(block_); }

std::span<const FormatElement> SharedElements::elements() const {
  if (block_ == nullptr) return {};
  return {block_->items(), block_->size};
}

size_t SharedElements::size() const { return block_ == nullptr ? 0 : block_->size; }

uint64_t SharedElements::use_count() const { return block_ == nullptr ? 0 : block_->references; }

// Elements.

FormatElement FormatElement::line(LineMode mode) {
  FormatElement e(ElementKind::Line);
  // Detail, width, run key and payload are set together so that a printing loop can treat a flat
  // line like a space or inline text. SpaceOrBreak gets detail 1 and width 1, so one byte of the
  // space payload is copied; Soft gets 0 and 0, so nothing is.
  e.detail_ = line_detail(mode);
  e.word_payload_ = TextWidth::of(mode == LineMode::SpaceOrBreak ? 1 : 0).raw();
  e.run_key_ = run_key_of(ElementKind::Line, static_cast<uint8_t>(mode));
  e.set_space_payload();
  return e;
}

namespace {

// An owned text on the heap: its length, then its bytes, padded so that
// `kHeapTextReadable` bytes can be read from the first. Returns the bytes.
char* new_heap_text(std::string_view text) {
  // A 9-byte text still gets 16 bytes after its length, and a 40-byte text gets exactly 40. The
  // contents of the padding are not set, so readers may load those bytes but must not print them.
  const size_t bytes = text.size() < FormatElement::kHeapTextReadable ? FormatElement::kHeapTextReadable : text.size();
  char* block = new char[sizeof(uint32_t) + bytes];
  const auto length = static_cast<uint32_t>(text.size());
  std::memcpy(block, &length, sizeof(length));
  if (!text.empty()) std::memcpy(block + sizeof(uint32_t), text.data(), text.size());
  return block + sizeof(uint32_t);
}

// Takes the pointer that new_heap_text returned and steps back over the length to the start of the
// allocation.
void delete_heap_text(const char* bytes) { delete[] (bytes - sizeof(uint32_t)); }

// The order of the tests matters. An empty text is Empty whatever its width, and a short text with
// a line feed is SpansLines even when stored inside the element, so Inline also promises a single
// line.
uint8_t text_shape(size_t length, TextWidth width, bool inside) {
  TextShape shape = TextShape::OneLine;
  if (length == 0) {
    shape = TextShape::Empty;
  } else if (width.is_spans_lines()) {
    shape = TextShape::SpansLines;
  } else if (inside) {
    shape = TextShape::Inline;
  }
  return static_cast<uint8_t>(shape);
}

}  // namespace

FormatElement FormatElement::source_marker(TextSize offset) {
  FormatElement e(ElementKind::SourceMarker);
  e.word_payload_ = offset;
  return e;
}

FormatElement FormatElement::static_text_by_reference(std::string_view text) {
  FormatElement e(ElementKind::StaticText);
  // The raw width is one more than the length, and text() subtracts that one to get the length
  // back: 20 bytes are stored as 21. The length therefore has to leave room for the extra one in
  // 32 bits.
  if (text.size() >= UINT32_MAX) stop("assertion failed: text longer than 2^32 - 2 bytes");
  e.word_payload_ = TextWidth::of(text.size()).raw();
  // The bytes are borrowed. release() frees text only for OwnedText, so this pointer is never
  // deleted.
  e.p_.text = text.data();
  e.run_key_ = run_key_of(ElementKind::StaticText, text_shape(text.size(), TextWidth::of(text.size()), false));
  return e;
}

FormatElement FormatElement::owned_text(std::string_view text, TextWidth width) {
  static_assert(offsetof(FormatElement, p_) == kPayloadOffset &&
                kPayloadOffset + kInlineTextCapacity == sizeof(FormatElement));
  // The heap form keeps its length in a 32-bit prefix.
  if (text.size() > UINT32_MAX) stop("assertion failed: text longer than 2^32 - 1 bytes");
  FormatElement e(ElementKind::OwnedText);
  if (text.size() <= kInlineTextCapacity) {
    e.detail_ = static_cast<uint8_t>(text.size());
    // Marks the bytes as inline. Copying and releasing test this byte to decide whether there is
    // heap memory to clone or free.
    e.byte_payload_ = 1;
    e.run_key_ = run_key_of(ElementKind::OwnedText, text_shape(text.size(), width, true));
    e.word_payload_ = width.raw();
    if (!text.empty()) std::memcpy(reinterpret_cast<char*>(&e) + kPayloadOffset, text.data(), text.size());
    return e;
  }
  e.p_.text = new_heap_text(text);
  // The length where a printer reads it without a look at the heap.
  e.detail_ = text.size() <= UINT8_MAX ? static_cast<uint8_t>(text.size()) : 0;
  e.word_payload_ = width.raw();
  e.run_key_ = run_key_of(ElementKind::OwnedText, text_shape(text.size(), width, false));
  return e;
}

FormatElement FormatElement::source_code_slice(SourceCodeSlice slice, TextWidth width) {
  FormatElement e(ElementKind::SourceCodeSlice);
  e.word_payload_ = width.raw();
  e.p_.slice.start = slice.start;
  e.p_.slice.end = slice.end;
  // A slice whose end does not lie after its start counts as length 0 and so gets the shape Empty,
  // without the subtraction wrapping around.
  e.run_key_ = run_key_of(ElementKind::SourceCodeSlice,
                     text_shape(slice.end > slice.start ? slice.end - slice.start : 0, width, false));
  return e;
}

FormatElement FormatElement::shared(SharedElements list) {
  FormatElement e(ElementKind::Shared);
  // A default-made handle has no storage, but shared_list() and shared_elements() dereference the
  // block unchecked, so the element is given a real block of size 0.
  if (list.block_ == nullptr) list = SharedElements(std::vector<FormatElement>{});
  // The handle's reference passes to the element, so the count stays as it is.
  e.p_.block = std::exchange(list.block_, nullptr);
  return e;
}

FormatElement FormatElement::best_fitting(std::vector<FormatElement>&& variants, BestFittingMode mode) {
  FormatElement e(ElementKind::BestFitting);
  e.detail_ = static_cast<uint8_t>(mode);
  e.p_.block = block_from(std::move(variants));
  return e;
}

// For example, Group is kind 3, so its start tag is number 6 and its end tag number 7. The low bit
// alone tells start from end.
FormatElement FormatElement::start(TagKind kind) { return tag(static_cast<uint8_t>(kind) * 2); }
FormatElement FormatElement::end(TagKind kind) { return tag(static_cast<uint8_t>(kind) * 2 + 1); }

FormatElement FormatElement::start_align(uint8_t count) {
  FormatElement e = start(TagKind::Align);
  e.byte_payload_ = count;
  return e;
}

FormatElement FormatElement::start_dedent(DedentMode mode) {
  FormatElement e = start(TagKind::Dedent);
  e.byte_payload_ = static_cast<uint8_t>(mode);
  return e;
}

FormatElement FormatElement::start_group(GroupId id, GroupMode mode) {
  FormatElement e = start(TagKind::Group);
  e.word_payload_ = raw(id);
  e.byte_payload_ = static_cast<uint8_t>(mode);
  return e;
}

FormatElement FormatElement::start_conditional_group(Condition condition, GroupMode mode) {
  FormatElement e = start(TagKind::ConditionalGroup);
  e.word_payload_ = raw(condition.group);
  // The condition's mode goes into the shape half of the run key, where condition() reads it,
  // because the byte payload is taken by the group mode. Expanded gives 1 * 16 + 10 = 26.
  e.run_key_ = run_key_of(ElementKind::Tag, static_cast<uint8_t>(condition.mode));
  e.byte_payload_ = static_cast<uint8_t>(mode);
  return e;
}

FormatElement FormatElement::start_conditional_content(Condition condition) {
  FormatElement e = start(TagKind::ConditionalContent);
  e.word_payload_ = raw(condition.group);
  e.run_key_ = run_key_of(ElementKind::Tag, static_cast<uint8_t>(condition.mode));
  return e;
}

FormatElement FormatElement::start_indent_if_group_breaks(GroupId id) {
  FormatElement e = start(TagKind::IndentIfGroupBreaks);
  e.word_payload_ = raw(id);
  return e;
}

FormatElement FormatElement::start_line_suffix(uint32_t reserved_width) {
  FormatElement e = start(TagKind::LineSuffix);
  e.word_payload_ = reserved_width;
  return e;
}

FormatElement FormatElement::start_verbatim(uint32_t verbatim_kind, uint32_t length) {
  FormatElement e = start(TagKind::Verbatim);
  e.word_payload_ = verbatim_kind;
  e.p_.verbatim.length = length;
  return e;
}

FormatElement FormatElement::start_labelled(uint64_t label) {
  FormatElement e = start(TagKind::Labelled);
  e.p_.label = label;
  return e;
}

FormatElement FormatElement::start_fits_expanded(std::optional<Condition> condition, bool propagate_expand) {
  FormatElement e = start(TagKind::FitsExpanded);
  e.byte_payload_ = propagate_expand ? 1 : 0;
  if (condition) {
    // Presence needs its own flag, since a condition on GroupId::None is valid and means the
    // enclosing content.
    e.p_.fits_expanded.has_condition = 1;
    e.word_payload_ = raw(condition->group);
    e.run_key_ = run_key_of(ElementKind::Tag, static_cast<uint8_t>(condition->mode));
  }
  return e;
}

FormatElement FormatElement::start_best_fit_parenthesize(GroupId id) {
  FormatElement e = start(TagKind::BestFitParenthesize);
  e.word_payload_ = raw(id);
  return e;
}

std::optional<Condition> FormatElement::fits_expanded_condition() const {
  if (p_.fits_expanded.has_condition == 0) return std::nullopt;
  return Condition{static_cast<GroupId>(word_payload_), static_cast<PrintMode>(run_shape())};
}

SharedElements FormatElement::shared_list() const {
  // The private constructor adopts a reference without counting it, so the new handle's reference
  // is added first.
  ++p_.block->references;
  return SharedElements(p_.block);
}

std::span<const FormatElement> FormatElement::shared_elements() const { return {p_.block->items(), p_.block->size}; }
// The view points into the element's own block, which is never shared, so it ends with the
// element; a copy of the element has different storage.
std::span<const FormatElement> FormatElement::variants() const { return {p_.block->items(), p_.block->size}; }

// Overwrites this element without releasing anything, so it may only run on one that owns nothing
// yet, as in the copy constructor. The byte copy leaves owned pointers aliased until the switch
// replaces them or counts the new reference.
void FormatElement::copy_payload_from(const FormatElement& other) {
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(FormatElement));
  switch (other.kind_) {
    case ElementKind::OwnedText: {
      if (other.is_inline_text()) break;  // the bytes came with the element
      p_.text = new_heap_text(other.text());
      break;
    }
    case ElementKind::Shared:
      p_.block = other.p_.block;
      ++p_.block->references;
      break;
    case ElementKind::BestFitting:
      p_.block = copy_block(other.p_.block);
      break;
    case ElementKind::Tag:
      // What the expand pass found holds for this group where it was found.
      if (other.is_start(TagKind::Group)) set_flat_content(0, 0);
      break;
    default:
      break;  // the payload came with the element
  }
}

FormatElement::FormatElement(const FormatElement& other) { copy_payload_from(other); }

FormatElement& FormatElement::operator=(const FormatElement& other) {
  if (this != &other) {
    // The copy is finished before the old payload is released. If copying throws, this element is
    // unchanged, and `other` may even live inside a block that this element owns.
    FormatElement copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void FormatElement::release_payload() noexcept {
  switch (kind_) {
    case ElementKind::OwnedText:
      if (!is_inline_text()) delete_heap_text(p_.text);
      break;
    case ElementKind::Shared:
      drop_reference(p_.block);
      break;
    case ElementKind::BestFitting:
      // Variants have exactly one owner, so the block is released without looking at the count.
      release_block(p_.block);
      break;
    default:
      break;
  }
  // Leaves an element that owns nothing, so a later release() finds nothing to free.
  become_space();
}

// Questions.

bool forces_break(std::span<const FormatElement> elements) {
  // Each nested list is walked with its own ignore depth, as a call of its own.
  struct Frame {
    std::span<const FormatElement> elements;
    size_t next;
    // How many LineSuffix and FitsExpanded regions are open at this point of the sequence.
    // Elements are passed over while it is above 0, so a Hard line inside a line suffix does not
    // count.
    uint32_t ignore_depth;
  };
  // Holds the suspended outer sequences; the one being walked is in `frame`.
  std::vector<Frame> stack;
  Frame frame{elements, 0, 0};
  for (;;) {
    if (frame.next == frame.elements.size()) {
      if (stack.empty()) return false;
      frame = stack.back();
      stack.pop_back();
      continue;
    }
    // The position advances before a nested list is entered, so the resumed frame continues behind
    // that element rather than entering it again.
    const FormatElement& e = frame.elements[frame.next++];
    if (e.is_tag()) {
      const TagKind kind = e.tag_kind();
      if (kind == TagKind::LineSuffix || kind == TagKind::FitsExpanded) {
        if (e.is_start_tag()) {
          ++frame.ignore_depth;
        } else if (frame.ignore_depth > 0) {
          // An end tag without a start in this sequence is passed over, since the unsigned depth
          // must not drop below 0.
          --frame.ignore_depth;
        }
        continue;
      }
    }
    if (frame.ignore_depth > 0) continue;
    switch (e.kind()) {
      case ElementKind::ExpandEnclosing:
        return true;
      case ElementKind::Line:
        if (e.line_mode() == LineMode::Hard || e.line_mode() == LineMode::Empty) return true;
        break;
      case ElementKind::OwnedText:
      case ElementKind::SourceCodeSlice:
        if (e.width().is_spans_lines()) return true;
        break;
      case ElementKind::Tag:
        // Both Expand and ExpandedByContent count. A ConditionalGroup start does not, whatever its
        // mode.
        if (e.is_start(TagKind::Group) && e.group_mode() != GroupMode::Flat) return true;
        break;
      case ElementKind::Shared:
        stack.push_back(frame);
        // Nested sequences are entered only at ignore depth 0, so starting them at 0 loses
        // nothing.
        frame = Frame{e.shared_elements(), 0, 0};
        break;
      case ElementKind::BestFitting:
        stack.push_back(frame);
        frame = Frame{flattest_variant(e.variants()), 0, 0};
        break;
      default:
        break;
    }
  }
}

namespace {

// Only entry starts of this level are counted, because a nested best-fitting element keeps its
// variants in its own block.
void require_two_variants(std::span<const FormatElement> variants) {
  int starts = 0;
  for (const FormatElement& e : variants) {
    if (e.is_start(TagKind::BestFittingEntry) && ++starts == 2) return;
  }
  stop("Requires at least the least expanded and most expanded variants");
}

}  // namespace

std::span<const FormatElement> flattest_variant(std::span<const FormatElement> variants) {
  require_two_variants(variants);
  VESK_ASSERT(variants.front().is_start(TagKind::BestFittingEntry));
  // The first element is the start tag, so the search begins behind it. In start, text, end,
  // start, text, end the first end tag is at index 2, and first(3) returns the variant with both
  // its tags.
  for (size_t i = 1; i < variants.size(); ++i) {
    if (variants[i].is_end(TagKind::BestFittingEntry)) return variants.first(i + 1);
  }
  stop("Missing end signal.");
}

std::span<const FormatElement> widest_variant(std::span<const FormatElement> variants) {
  require_two_variants(variants);
  // Scans backwards for the last entry start. In the same six elements it stops at start = 4 and
  // returns everything from index 3. The check for two variants guarantees that a start tag is
  // found before the index reaches 0.
  size_t start = variants.size();
  while (!variants[start - 1].is_start(TagKind::BestFittingEntry)) --start;
  return variants.subspan(start - 1);
}

}  // namespace vesk
