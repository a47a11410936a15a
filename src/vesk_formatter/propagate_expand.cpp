// The expand pass with a stack of enclosing regions and a stack of element
// sequences being walked.
#include "vesk_formatter/propagate_expand.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vesk {
namespace {

// The sums the walk keeps along a sequence, for the plain content of groups
// (format_element.h, `flat_content_span`): the width of the elements printed
// flat, and the start tags less the end tags.
struct Totals {
  uint64_t width = 0;
  int64_t balance = 0;
};

// Records a group's plain content in its start tag, unless the tag holds it
// already (the pass run again over the same document): a tag left as it is
// leaves its cache line clean, with nothing to write back.
inline void record_flat_content(const FormatElement& tag, uint32_t span, uint32_t width) {
  if (tag.flat_content_span() != span || tag.flat_content_width() != width) tag.set_flat_content(span, width);
}

// An enclosing region that a forced break may mark.
struct Region {
  enum class Kind : uint8_t { Group, ConditionalGroup, FitsExpanded, BestFitting, BestFitParenthesize };
  Kind kind;
  bool saved_expands;        // FitsExpanded, BestFitParenthesize: expands at the start tag
  bool not_plain = false;    // Group: something in the content is not plain
  const FormatElement* tag;  // Group, ConditionalGroup, FitsExpanded: the start tag
  Totals content;            // Group: the sums where its content starts
};

// An element sequence being walked: the document, a shared list or the
// variants of a best-fitting element.
// The window of a sequence's elements that the walk has classified: a bit
// per element of elements[base, base + 64), set for those to visit, and the
// sums before `base`. A short sequence (under 64 elements) has no window:
// `base` is the position the walk has reached and `sum` the packed sums
// (`plain_value`) of the elements before it.
struct VisitWindow {
  size_t base = SIZE_MAX - 64;  // none yet
  uint64_t bits = 0;
  // Of `bits`, the elements that only force a break or only make a group's
  // content not plain: passed over while that would change nothing.
  uint64_t quiet = 0;
  // Whether the window's sums are kept narrow (`WindowSums::widths`, with
  // the tags counted from `tag_starts` and `tag_ends`) rather than packed.
  bool narrow = false;
  uint64_t tag_starts = 0;  // narrow: a bit per start tag of the window
  uint64_t tag_ends = 0;    // narrow: a bit per end tag
  Totals before;
  uint64_t sum = 0;
};

struct Sequence {
  std::span<const FormatElement> elements;
  size_t next;
  bool expands;
  const void* shared;  // the list's identity, for a shared list
  VisitWindow window;  // kept while a nested sequence is walked
  uint32_t prefix_slot;  // a long sequence's row of window sums
};

// The sums of a window's elements packed in one word, so that one running
// sum serves all three: the width in the low 40 bits (64 elements of at most
// 2^32 - 2 columns each), the start tags in the next 12 and the end tags in
// the top 12.
constexpr unsigned kStartShift = 40;
constexpr unsigned kEndShift = 52;
constexpr uint64_t kWidthMask = (uint64_t{1} << kStartShift) - 1;

inline Totals unpack(uint64_t packed) {
  return {packed & kWidthMask,
          static_cast<int64_t>((packed >> kStartShift) & 0xFFF) - static_cast<int64_t>(packed >> kEndShift)};
}

// The exclusive sums of a window: entry i for the elements before the
// window's i-th, entry `count` for the whole window (and room for the
// vector path's last lanes). Kept in one of two forms: packed, or, where no
// element of a whole window is 2^26 columns wide or more (so that the
// window's width fits in 32 bits), narrow: the widths alone, half the size,
// the tags being counted from bit masks of the window.
struct WindowSums {
  std::array<uint64_t, 72> packed;
  std::array<uint32_t, 80> widths;
};

// The sums of the first `at` elements of a narrow window.
inline Totals narrow_totals(const VisitWindow& window, const WindowSums& sums, size_t at) {
  const uint64_t below = at >= 64 ? ~uint64_t{0} : (uint64_t{1} << at) - 1;
  return {sums.widths[at], static_cast<int64_t>(__builtin_popcountll(window.tag_starts & below)) -
                               static_cast<int64_t>(__builtin_popcountll(window.tag_ends & below))};
}

// What an element means to the pass, by kind and, for lines and tags, by
// mode or tag number: most elements (text, spaces, soft lines, tags of other
// regions) mean nothing, and a table lookup lets the walk pass them without
// a branch per kind.
enum Role : uint8_t {
  kInert = 0,
  kInertUnlessSpansLines = 1,  // text: a break when it spans lines
  kVisit = 2,                  // everything else goes through the switch
  kBreak = 3,                  // visited: only forces a break
  kNotPlain = 4,               // visited: only makes a group's content not plain
};

constexpr size_t kSelectorBits = 5;  // line details and tag numbers are below 32

// A byte per element kind and selector (line detail, tag number).
using KindTable = std::array<uint8_t, 16 << kSelectorBits>;

constexpr size_t kind_index(ElementKind kind, uint32_t selector) {
  return (static_cast<size_t>(kind) << kSelectorBits) | selector;
}

// The entry of `e`: kinds other than lines and tags read the same entry for
// every selector.
inline uint8_t kind_entry(const KindTable& table, const FormatElement& e) {
  return table[kind_index(e.kind(), e.kind_detail() & ((1u << kSelectorBits) - 1))];
}

constexpr KindTable role_table() {
  KindTable table{};
  auto at = [&](ElementKind kind, uint32_t selector) -> uint8_t& { return table[kind_index(kind, selector)]; };
  for (uint32_t selector = 0; selector < (1u << kSelectorBits); ++selector) {
    at(ElementKind::OwnedText, selector) = kInertUnlessSpansLines;
    at(ElementKind::SourceCodeSlice, selector) = kInertUnlessSpansLines;
    at(ElementKind::ExpandEnclosing, selector) = kBreak;
    at(ElementKind::Shared, selector) = kVisit;
    at(ElementKind::BestFitting, selector) = kVisit;
    const bool breaking_line = selector == FormatElement::line_detail(LineMode::Hard) ||
                               selector == FormatElement::line_detail(LineMode::Empty);
    at(ElementKind::Line, selector) = breaking_line ? kBreak : kInert;
    at(ElementKind::FlushLineSuffixes, selector) = kNotPlain;
    const uint32_t tag = selector >> 1;
    const bool region = tag == static_cast<uint32_t>(TagKind::Group) ||
                        tag == static_cast<uint32_t>(TagKind::ConditionalGroup) ||
                        tag == static_cast<uint32_t>(TagKind::FitsExpanded) ||
                        tag == static_cast<uint32_t>(TagKind::BestFitParenthesize);
    // Regions whose content a group's plain content may not hold: their
    // start tags are visited for that.
    const bool not_plain = (selector & 1) == 0 && (tag == static_cast<uint32_t>(TagKind::ConditionalContent) ||
                                                   tag == static_cast<uint32_t>(TagKind::IndentIfGroupBreaks) ||
                                                   tag == static_cast<uint32_t>(TagKind::LineSuffix));
    at(ElementKind::Tag, selector) = region ? kVisit : not_plain ? kNotPlain : kInert;
  }
  return table;
}
constexpr KindTable kRoles = role_table();
static_assert(static_cast<size_t>(ElementKind::Tag) < 16 && static_cast<size_t>(TagKind::BestFitParenthesize) * 2 + 1 <
                                                                  (size_t{1} << kSelectorBits));

// Whether the walk can pass `e` without a look at its kind.
inline bool inert(const FormatElement& e) {
  const uint8_t role = kind_entry(kRoles, e);
  // Bitwise, not short-circuit: one branch for the caller, none here.
  return (role == kInert) | ((role == kInertUnlessSpansLines) & (e.width().raw() != 0));
}

// What an element adds to the packed sums: its width printed flat (text on
// one line, a space, a `SpaceOrBreak` line), or one start or end tag.
enum PlainClass : uint8_t { kAddsNothing = 0, kOneColumn = 1, kTextWidth = 2, kStartTag = 3, kEndTag = 4 };

constexpr KindTable plain_table() {
  KindTable table{};
  for (uint32_t selector = 0; selector < (1u << kSelectorBits); ++selector) {
    table[kind_index(ElementKind::Space, selector)] = kOneColumn;
    for (ElementKind text : {ElementKind::StaticText, ElementKind::OwnedText, ElementKind::SourceCodeSlice})
      table[kind_index(text, selector)] = kTextWidth;
    table[kind_index(ElementKind::Tag, selector)] = (selector & 1) == 0 ? kStartTag : kEndTag;
  }
  table[kind_index(ElementKind::Line, FormatElement::line_detail(LineMode::SpaceOrBreak))] = kOneColumn;
  return table;
}
constexpr KindTable kPlainClasses = plain_table();

inline uint64_t plain_value(const FormatElement& e) {
  const uint8_t cls = kind_entry(kPlainClasses, e);
  // A text spanning lines (raw width 0) adds nothing; it expands the group.
  const uint32_t raw = e.width().raw();
  const uint64_t text = cls == kTextWidth && raw != 0 ? raw - 1 : 0;
  return text + uint64_t{cls == kOneColumn} + (uint64_t{cls == kStartTag} << kStartShift) +
         (uint64_t{cls == kEndTag} << kEndShift);
}

// Finds the elements of a sequence that the walk visits, a window of 64
// elements at a time: a bit per element, set for those that are not inert,
// so that the walk jumps from one to the next without a branch per element.
// `Window` computes the bits of items[at, at + count) for a window of up to
// 64 elements that lies inside the sequence, and its exclusive sums. The
// window lives in the sequence, so that resuming it after a nested one does
// not classify its elements again.
// A window's classifier: the bits of the elements to visit; `quiet`
// receives those of them with the roles `kBreak` (or text spanning lines)
// and `kNotPlain`.
// It fills the window's `bits`, `quiet` and, for narrow sums, `narrow` and
// the tag masks.
using WindowFunction = void (*)(const FormatElement*, size_t, WindowSums&, VisitWindow&);

template <WindowFunction Window>
class VisitScanner {
 public:
  /// `sums`: the sequence's row (none for a short sequence).
  VisitScanner(const FormatElement* items, size_t size, VisitWindow& window, WindowSums* sums)
      : items_(items), size_(size), window_(window), sums_(sums) {
    if (size_ < 64 && window_.base == SIZE_MAX - 64) window_.base = 0;
  }

  /// The index of the first element at or after `from` to visit; `size`
  /// when there is none. `from` never goes back. `quiet` (all ones or
  /// zero) passes over the elements that only force a break or only make a
  /// group's content not plain, when visiting them would change nothing.
  [[gnu::always_inline]] size_t next(size_t from, uint64_t quiet) {
    // A short sequence (a variant, a small shared list) costs less one
    // element at a time than a window of its own.
    if (size_ < 64) {
      size_t at = window_.base;
      uint64_t sum = window_.sum;
      for (; at < from; ++at) sum += plain_value(items_[at]);
      while (at < size_ && inert(items_[at])) sum += plain_value(items_[at++]);
      window_.base = at;
      window_.sum = sum;
      return at;
    }
    for (;;) {
      if (from >= size_) return size_;
      if (from < window_.base || from >= window_.base + 64) load(from);
      const uint64_t ahead = window_.bits & ~(window_.quiet & quiet) & (~uint64_t{0} << (from - window_.base));
      if (ahead != 0) return window_.base + static_cast<size_t>(__builtin_ctzll(ahead));
      from = window_.base + 64;
    }
  }

  /// The sums of the elements before `at`, the index `next` returned last.
  [[gnu::always_inline]] Totals totals_at(size_t at) const {
    if (size_ < 64) return unpack(window_.sum);
    const Totals in_window =
        window_.narrow ? narrow_totals(window_, *sums_, at - window_.base) : unpack(sums_->packed[at - window_.base]);
    return {window_.before.width + in_window.width, window_.before.balance + in_window.balance};
  }

 private:
  [[gnu::always_inline]] void load(size_t at) {
    // Windows follow each other: the sums before this one are those before
    // the last plus its own.
    // The sequence is read once, front to back: fetch the window after next
    // ahead of the hardware prefetcher, which stops at page boundaries (and
    // at the first window, the next two as well).
    size_t fetch_from = at + 2 * 64;
    if (window_.base != SIZE_MAX - 64) {
      const Totals last = window_.narrow ? narrow_totals(window_, *sums_, 64) : unpack(sums_->packed[64]);
      window_.before.width += last.width;
      window_.before.balance += last.balance;
    } else {
      fetch_from = at + 64;
    }
    window_.base = at;
    if (fetch_from < size_) {
      const char* ahead = reinterpret_cast<const char*>(items_ + fetch_from);
      const size_t bytes = (std::min(size_, at + 3 * 64) - fetch_from) * sizeof(FormatElement);
      constexpr size_t kWindowBytes = 64 * sizeof(FormatElement);
      size_t line = 0;
      // Whole windows as straight-line code.
      for (; line + kWindowBytes <= bytes; line += kWindowBytes) {
#pragma GCC unroll 16
        for (size_t in = 0; in < kWindowBytes; in += 64) __builtin_prefetch(ahead + line + in);
      }
      for (; line < bytes; line += 64) __builtin_prefetch(ahead + line);
    }
    Window(items_ + at, size_ - at < 64 ? size_ - at : 64, *sums_, window_);
  }

  const FormatElement* items_;
  size_t size_;
  VisitWindow& window_;
  WindowSums* sums_;
};

// The roles and plain classes of `kRoles` and `kPlainClasses` in one entry
// per kind and selector, for the portable window.
struct PortableEntry {
  uint64_t addend = 0;       // what the element adds to the packed sums besides a text's width
  uint64_t width_mask = 0;   // all ones for a text, whose width counts when it is on one line
  uint8_t visited = 0;       // bit 0: visited on one line; bit 1: visited spanning lines
  uint8_t always = 0;        // role `kVisit`
};

constexpr std::array<PortableEntry, std::tuple_size_v<KindTable>> portable_table() {
  std::array<PortableEntry, std::tuple_size_v<KindTable>> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const uint8_t role = kRoles[i];
    const uint8_t cls = kPlainClasses[i];
    PortableEntry& entry = table[i];
    entry.addend = uint64_t{cls == kOneColumn} + (uint64_t{cls == kStartTag} << kStartShift) +
                   (uint64_t{cls == kEndTag} << kEndShift);
    entry.width_mask = cls == kTextWidth ? ~uint64_t{0} : 0;
    const bool visited = role == kVisit || role == kBreak || role == kNotPlain;
    entry.visited = static_cast<uint8_t>((visited ? 1 : 0) | (visited || role == kInertUnlessSpansLines ? 2 : 0));
    entry.always = role == kVisit;
  }
  return table;
}
constexpr auto kPortableEntries = portable_table();

// One element at a time, with one table entry per element and no branch.
void portable_window(const FormatElement* items, size_t count, WindowSums& window_sums, VisitWindow& window) {
  uint64_t* const sums = window_sums.packed.data();
  uint64_t bits = 0;
  uint64_t always = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const FormatElement& e = items[i];
    const PortableEntry& entry =
        kPortableEntries[kind_index(e.kind(), e.kind_detail() & ((1u << kSelectorBits) - 1))];
    const uint32_t raw = e.width().raw();
    const uint32_t one_line = raw != 0;
    bits |= uint64_t{(entry.visited >> (one_line ^ 1)) & 1u} << i;
    always |= uint64_t{entry.always} << i;
    sums[i] = sum;
    // A text spanning lines (raw width 0) adds nothing.
    sum += entry.addend + ((uint64_t{raw} - one_line) & entry.width_mask);
  }
  sums[count] = sum;
  window.bits = bits;
  window.quiet = bits & ~always;
  window.narrow = false;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_EXPAND_VECTOR512 1

// The first eight bytes of a group's start and end tags (kind, tag number,
// group mode, a byte not compared, and the group id) for a group without an
// id written `Flat`, with the byte not compared cleared.
constexpr uint64_t kHeadCompared = 0xFFFFFFFF00FFFFFF;
constexpr uint64_t plain_group_tag_head(bool end) {
  return static_cast<uint64_t>(ElementKind::Tag) |
         uint64_t{static_cast<uint8_t>(static_cast<uint8_t>(TagKind::Group) * 2 + (end ? 1 : 0))} << 8 |
         uint64_t{static_cast<uint8_t>(GroupMode::Flat)} << 16 | uint64_t{static_cast<uint32_t>(GroupId::None)} << 32;
}

// The groups a window settles: a start tag of `group_starts` whose next
// element to visit (a bit of `bits`) is an end tag of `group_ends`; in the
// order of the visited elements, ends one place after starts. `settle(start,
// end)` records such a group and returns true, or returns false when the
// tags between do not balance, leaving the group to the walk. Settled tags
// are no longer visited, and a group around them may become one to settle:
// again until none is found. Returns the bits left to visit.
template <class Settle>
[[gnu::always_inline]] __attribute__((target("bmi2"))) inline uint64_t settle_window_groups(uint64_t bits,
                                                                                          uint64_t group_starts,
                                                                                          uint64_t group_ends,
                                                                                          Settle&& settle) {
  for (;;) {
    const uint64_t paired = _pext_u64(group_starts, bits) & (_pext_u64(group_ends, bits) >> 1);
    if (paired == 0) return bits;
    uint64_t starts = _pdep_u64(paired, bits);
    uint64_t ends = _pdep_u64(paired << 1, bits);
    while (starts != 0) {
      const unsigned start = static_cast<unsigned>(__builtin_ctzll(starts));
      const unsigned end = static_cast<unsigned>(__builtin_ctzll(ends));
      starts &= starts - 1;
      ends &= ends - 1;
      if (!settle(start, end)) {
        group_starts &= ~(uint64_t{1} << start);
        continue;
      }
      bits &= ~((uint64_t{1} << start) | (uint64_t{1} << end));
    }
  }
}

// Eight elements (128 bytes) at a time: two loads, the first eight bytes of
// each element (kind, detail, two more bytes and the width word) moved into
// a 64-bit lane by one permute, and the roles computed in the lanes.
// `kFull`: a whole window of 64 elements, read without masks.
//
// A group without an id, written `Flat`, whose start and end tags both lie
// in the window with nothing to visit between them, changes nothing the
// walk keeps: it cannot break, and its content is plain when its tags
// balance. Such groups are settled here, their plain content recorded, and
// their tags left out of the bits, so that the walk never stops at them.
template <bool kFull>
[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw,bmi2"))) inline void vector512_window_of(
    const FormatElement* items, size_t count, WindowSums& window_sums, VisitWindow& window) {
  uint64_t* const sums = window_sums.packed.data();
  static_assert(sizeof(FormatElement) == 16);
  // Per kind, two bits per detail (line detail, tag number) d: bit 2 d when
  // the role is visited, bit 2 d + 1 when it is `kVisit` itself (the rest
  // of the visited are quiet).
  constexpr auto details = [](ElementKind kind) {
    constexpr uint32_t kVisited = (1u << kVisit) | (1u << kBreak) | (1u << kNotPlain);
    uint64_t bits = 0;
    for (uint32_t d = 0; d < (1u << kSelectorBits); ++d) {
      const uint8_t role = kRoles[kind_index(kind, d)];
      if ((kVisited >> role) & 1) bits |= uint64_t{1} << (2 * d);
      if (role == kVisit) bits |= uint64_t{2} << (2 * d);
    }
    return static_cast<long long>(bits);
  };
  static_assert(2 << kSelectorBits == 64, "two bits per detail fill a lane");
  // Lane i is the first word of element i: word 2 i of the two loads.
  const __m512i head_index = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
  // By kind, read by a two-table permute (kinds 0 to 15; 11 to 15 read as
  // inert, and no kind is 16 or more).
  const __m512i low = _mm512_setr_epi64(details(ElementKind::Space), details(ElementKind::Line),
                                        details(ElementKind::ExpandEnclosing), details(ElementKind::SourceMarker),
                                        details(ElementKind::StaticText), details(ElementKind::OwnedText),
                                        details(ElementKind::SourceCodeSlice), details(ElementKind::FlushLineSuffixes));
  const __m512i high = _mm512_setr_epi64(details(ElementKind::Shared), details(ElementKind::BestFitting),
                                         details(ElementKind::Tag), 0, 0, 0, 0, 0);
  static_assert(static_cast<size_t>(ElementKind::Tag) == 10);
  // Per kind, two bits per detail d at bit 2 d: what the element adds to the
  // packed sums other than a text's width, as an index into `addends`.
  constexpr auto addend_codes = [](ElementKind kind) {
    uint64_t bits = 0;
    for (uint32_t d = 0; d < (1u << kSelectorBits); ++d) {
      const uint8_t cls = kPlainClasses[kind_index(kind, d)];
      const uint64_t code = cls == kOneColumn ? 1 : cls == kStartTag ? 2 : cls == kEndTag ? 3 : 0;
      bits |= code << (2 * d);
    }
    return static_cast<long long>(bits);
  };
  const __m512i addend_low = _mm512_setr_epi64(
      addend_codes(ElementKind::Space), addend_codes(ElementKind::Line), addend_codes(ElementKind::ExpandEnclosing),
      addend_codes(ElementKind::SourceMarker), addend_codes(ElementKind::StaticText),
      addend_codes(ElementKind::OwnedText), addend_codes(ElementKind::SourceCodeSlice),
      addend_codes(ElementKind::FlushLineSuffixes));
  const __m512i addend_high = _mm512_setr_epi64(addend_codes(ElementKind::Shared),
                                                addend_codes(ElementKind::BestFitting), addend_codes(ElementKind::Tag),
                                                0, 0, 0, 0, 0);
  const __m512i addends = _mm512_setr_epi64(0, 1, static_cast<long long>(uint64_t{1} << kStartShift),
                                            static_cast<long long>(uint64_t{1} << kEndShift), 0, 0, 0, 0);
  const __m512i three = _mm512_set1_epi64(3);
  const __m512i byte = _mm512_set1_epi64(0xFF);
  const __m512i selector = _mm512_set1_epi64((1 << kSelectorBits) - 1);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i two = _mm512_set1_epi64(2);
  const __m512i owned_text = _mm512_set1_epi64(static_cast<long long>(ElementKind::OwnedText));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i static_text = _mm512_set1_epi64(static_cast<long long>(ElementKind::StaticText));
  static_assert(static_cast<int>(ElementKind::OwnedText) == static_cast<int>(ElementKind::StaticText) + 1 &&
                static_cast<int>(ElementKind::SourceCodeSlice) == static_cast<int>(ElementKind::StaticText) + 2);
  __m512i carry = _mm512_setzero_si512();  // the sums before the group, in every lane
  sums[0] = 0;
  const char* bytes = reinterpret_cast<const char*>(items);
  uint64_t bits = 0;
  uint64_t always_bits = 0;
  uint64_t group_starts = 0;  // start and end tags of groups without an id written `Flat`
  uint64_t group_ends = 0;
  const __m512i compared = _mm512_set1_epi64(static_cast<long long>(kHeadCompared));
  const __m512i start_head = _mm512_set1_epi64(static_cast<long long>(plain_group_tag_head(false)));
  const __m512i end_head = _mm512_set1_epi64(static_cast<long long>(plain_group_tag_head(true)));
  // A window shorter than 64 elements: bytes past its end are neither read
  // (masked loads) nor counted (the bits are cut to `count`).
  const size_t groups = kFull ? 8 : (count + 7) / 8;
  for (size_t group = 0; group < groups; ++group, bytes += 128) {
    __m512i a;
    __m512i b;
    if constexpr (kFull) {
      a = _mm512_loadu_si512(bytes);
      b = _mm512_loadu_si512(bytes + 64);
    } else {
      const size_t present = count - group * 8 >= 8 ? 8 : count - group * 8;
      // Words of the present elements only: two per element.
      auto part = [present](size_t from) -> __mmask8 {
        const size_t words = present * 2 > from ? present * 2 - from : 0;
        return words >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << words) - 1);
      };
      a = _mm512_maskz_loadu_epi64(part(0), bytes);
      b = _mm512_maskz_loadu_epi64(part(8), bytes + 64);
    }
    const __m512i head = _mm512_permutex2var_epi64(a, head_index, b);
    // (The masked shifts with all lanes set: the plain ones trip a false
    // warning about uninitialised values in this compiler's headers.)
    const __m512i kind = _mm512_and_si512(head, byte);
    const __m512i detail = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, head, 8), selector);
    const __m512i shift = _mm512_add_epi64(detail, detail);
    const __m512i role = _mm512_maskz_srlv_epi64(0xFF, _mm512_permutex2var_epi64(low, kind, high), shift);
    __mmask8 visit = _mm512_test_epi64_mask(role, one);
    const __mmask8 always = _mm512_test_epi64_mask(role, two);
    // Text spanning lines: width word 0. (Static text, kind 4, is never
    // visited: its width is its length plus one.)
    const __m512i width = _mm512_maskz_srli_epi64(0xFF, head, 32);
    const __mmask8 texts = _mm512_cmple_epu64_mask(_mm512_sub_epi64(kind, static_text), two);
    const __mmask8 one_line = _mm512_mask_cmpneq_epi64_mask(texts, width, zero);
    visit |= _mm512_mask_cmpge_epu64_mask(texts & ~one_line, kind, owned_text);
    bits |= uint64_t{visit} << (group * 8);
    always_bits |= uint64_t{always} << (group * 8);
    const __m512i head_compared = _mm512_and_si512(head, compared);
    group_starts |= uint64_t{_mm512_cmpeq_epi64_mask(head_compared, start_head)} << (group * 8);
    group_ends |= uint64_t{_mm512_cmpeq_epi64_mask(head_compared, end_head)} << (group * 8);
    // The packed sums (plain_value): lanes past the window's end add nothing.
    const size_t left = count - group * 8;
    const __mmask8 lanes = kFull || left >= 8 ? __mmask8{0xFF} : static_cast<__mmask8>((1u << left) - 1);
    const __mmask8 one_line_texts = one_line & lanes;
    // A column, a start or an end tag by table; then a text's width.
    const __m512i code = _mm512_and_si512(
        _mm512_maskz_srlv_epi64(0xFF, _mm512_permutex2var_epi64(addend_low, kind, addend_high), shift), three);
    const __m512i value =
        _mm512_mask_sub_epi64(_mm512_maskz_permutexvar_epi64(lanes, code, addends), one_line_texts, width, one);
    // Inclusive sums across the eight lanes, in three shifted adds.
    __m512i running = _mm512_add_epi64(value, _mm512_maskz_alignr_epi64(0xFF, value, zero, 7));
    running = _mm512_add_epi64(running, _mm512_maskz_alignr_epi64(0xFF, running, zero, 6));
    running = _mm512_add_epi64(running, _mm512_maskz_alignr_epi64(0xFF, running, zero, 4));
    // Stored one place on: the sums before each element are those up to
    // and including the one before it.
    _mm512_storeu_si512(sums + group * 8 + 1, _mm512_add_epi64(carry, running));
    carry = _mm512_add_epi64(carry, _mm512_maskz_permutexvar_epi64(0xFF, _mm512_set1_epi64(7), running));
  }
  // (The lanes past the window's end added nothing: the sums up to its
  // last element are stored at `count` as well.)
  const uint64_t present = kFull || count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  bits &= present;
  const auto settle = [&](unsigned start, unsigned end) __attribute__((always_inline)) {
    const Totals before = unpack(sums[start]);
    const Totals after = unpack(sums[end]);
    // Tags between that do not balance: left to the walk, which finds the
    // content not plain.
    if (after.balance != before.balance + 1) return false;
    const uint64_t width = after.width - before.width;
    record_flat_content(items[start], end - start, width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width));
    return true;
  };
  bits = settle_window_groups(bits, group_starts, group_ends, settle);
  window.bits = bits;
  window.quiet = bits & ~always_bits;
  window.narrow = false;
}

__attribute__((target("avx512f,avx512bw,bmi2"))) void vector512_window(const FormatElement* items, size_t count,
                                                                        WindowSums& sums, VisitWindow& window) {
  if (count == 64) return vector512_window_of<true>(items, count, sums, window);
  vector512_window_of<false>(items, count, sums, window);
}

// What the narrow window reads of an element, by one byte: looked up for the
// run key (kind and shape) of every element and for the tag number of tags.
enum NarrowKey : uint8_t {
  kKeyVisit = 1,     // by run key: visited
  kKeyAlways = 2,    // by run key: role `kVisit`
  kKeyTag = 4,       // by run key: a tag, whose role is read by tag number
  kKeyWidth = 8,     // by run key: adds its width less one (the columns of a space or line)
  kTagVisit = 16,    // by tag number: visited
  kTagAlways = 32,   // by tag number: role `kVisit`
};

constexpr std::array<uint8_t, 64> narrow_keys() {
  constexpr uint32_t kVisited = (1u << kVisit) | (1u << kBreak) | (1u << kNotPlain);
  std::array<uint8_t, 64> table{};
  for (uint32_t key = 0; key < 64; ++key) {
    uint8_t entry = 0;
    const uint32_t kind_number = key & 15;
    const uint32_t shape = key >> 4;
    if (kind_number <= static_cast<uint32_t>(ElementKind::Tag)) {
      const auto kind = static_cast<ElementKind>(kind_number);
      if (kind == ElementKind::Tag) {
        entry |= kKeyTag;
      } else {
        // A line's role goes by its mode, which is its shape; the other
        // kinds' by the kind alone.
        const uint32_t selector =
            kind == ElementKind::Line ? FormatElement::line_detail(static_cast<LineMode>(shape)) : 0;
        const uint8_t role = kRoles[kind_index(kind, selector)];
        // A text spans lines only with the shape `SpansLines`, and an empty
        // one may carry that width too: both are visited, the walk reading
        // the width.
        const bool spanning_text =
            role == kInertUnlessSpansLines && (shape == static_cast<uint32_t>(TextShape::SpansLines) ||
                                               shape == static_cast<uint32_t>(TextShape::Empty));
        if (((kVisited >> role) & 1) != 0 || spanning_text) entry |= kKeyVisit;
        if (role == kVisit) entry |= kKeyAlways;
        const uint8_t cls = kPlainClasses[kind_index(kind, selector)];
        if (cls == kOneColumn || cls == kTextWidth || kind == ElementKind::ExpandEnclosing ||
            kind == ElementKind::Line)
          entry |= kKeyWidth;
      }
    }
    if (key < (1u << kSelectorBits)) {
      const uint8_t role = kRoles[kind_index(ElementKind::Tag, key)];
      if (((kVisited >> role) & 1) != 0) entry |= kTagVisit;
      if (role == kVisit) entry |= kTagAlways;
    }
    table[key] = entry;
  }
  return table;
}
constexpr auto kNarrowKeys = narrow_keys();

// A whole window, sixteen elements at a time in 32-bit lanes: the first word
// (kind, detail, mode, run key) and the width word of each element gathered
// by three permutes of four loads, the roles read by one byte lookup, and
// the sums kept narrow. The width word holds the columns of every kind that
// adds columns (format_element.h), so a lane adds it less one. Returns false,
// having written nothing the walk reads, when an element that adds columns
// is 2^26 columns wide or more: the window then needs packed sums.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) inline bool vector512_narrow_window(
    const FormatElement* items, WindowSums& window_sums, VisitWindow& window) {
  static_assert(sizeof(FormatElement) == 16 && static_cast<size_t>(ElementKind::Tag) == 10);
  uint32_t* const widths = window_sums.widths.data();
  // Word 0 of elements 0 to 7 of two loads, then their word 1.
  const __m512i word_index = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  __m512i keys;
  std::memcpy(&keys, kNarrowKeys.data(), sizeof(keys));
  // The key bits of the run key (byte 3) and of the tag number (byte 1).
  constexpr auto at_run_key = [](uint8_t bits) { return static_cast<int>(uint32_t{bits} << 24); };
  constexpr auto at_tag_number = [](uint8_t bits) { return static_cast<int>(uint32_t{bits} << 8); };
  const __m512i run_visit = _mm512_set1_epi32(at_run_key(kKeyVisit));
  const __m512i run_always = _mm512_set1_epi32(at_run_key(kKeyAlways));
  const __m512i run_tag = _mm512_set1_epi32(at_run_key(kKeyTag));
  const __m512i run_width = _mm512_set1_epi32(at_run_key(kKeyWidth));
  const __m512i tag_visit = _mm512_set1_epi32(at_tag_number(kTagVisit));
  const __m512i tag_always = _mm512_set1_epi32(at_tag_number(kTagAlways));
  const __m512i end_bit = _mm512_set1_epi32(1 << 8);
  const __m512i compared = _mm512_set1_epi32(0x00FFFFFF);
  const __m512i start_head = _mm512_set1_epi32(static_cast<int>(plain_group_tag_head(false) & 0x00FFFFFF));
  const __m512i end_head = _mm512_set1_epi32(static_cast<int>(plain_group_tag_head(true) & 0x00FFFFFF));
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i too_wide = _mm512_set1_epi32(1 << 26);
  const __m512i last_lane = _mm512_set1_epi32(15);
  const __m512i zero = _mm512_setzero_si512();
  __m512i carry = zero;  // the width before the sixteen, in every lane
  widths[0] = 0;
  const char* bytes = reinterpret_cast<const char*>(items);
  uint64_t bits = 0;
  uint64_t always_bits = 0;
  uint64_t group_starts = 0;  // start and end tags of groups without an id written `Flat`
  uint64_t group_ends = 0;
  uint64_t tag_starts = 0;
  uint64_t tag_ends = 0;
  __mmask16 wide = 0;
#pragma GCC unroll 4
  for (unsigned block = 0; block < 4; ++block, bytes += 256) {
    const __m512i low = _mm512_permutex2var_epi32(_mm512_loadu_si512(bytes), word_index,
                                                  _mm512_loadu_si512(bytes + 64));
    const __m512i high = _mm512_permutex2var_epi32(_mm512_loadu_si512(bytes + 128), word_index,
                                                   _mm512_loadu_si512(bytes + 192));
    const __m512i head = _mm512_maskz_shuffle_i64x2(0xFF, low, high, 0x44);
    const __m512i width = _mm512_maskz_shuffle_i64x2(0xFF, low, high, 0xEE);
    // Every byte of the heads looked up; the run key's (byte 3) and the tag
    // number's (byte 1) are read. (The masked forms with all lanes set, as
    // above.)
    const __m512i key = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, head, keys);
    const __mmask16 tag = _mm512_test_epi32_mask(key, run_tag);
    const __mmask16 visit =
        _mm512_test_epi32_mask(key, run_visit) | _mm512_mask_test_epi32_mask(tag, key, tag_visit);
    const __mmask16 always =
        _mm512_test_epi32_mask(key, run_always) | _mm512_mask_test_epi32_mask(tag, key, tag_always);
    const __mmask16 no_id = _mm512_testn_epi32_mask(width, width);
    const __m512i head_compared = _mm512_and_si512(head, compared);
    const __mmask16 starts = _mm512_mask_cmpeq_epi32_mask(no_id, head_compared, start_head);
    const __mmask16 ends = _mm512_mask_cmpeq_epi32_mask(no_id, head_compared, end_head);
    const unsigned shift = block * 16;
    bits |= uint64_t{visit} << shift;
    always_bits |= uint64_t{always} << shift;
    group_starts |= uint64_t{starts} << shift;
    group_ends |= uint64_t{ends} << shift;
    tag_starts |= uint64_t{_mm512_mask_testn_epi32_mask(tag, head, end_bit)} << shift;
    tag_ends |= uint64_t{_mm512_mask_test_epi32_mask(tag, head, end_bit)} << shift;
    // Kept block by block: moved past the width check below, the work of
    // all four blocks would be live at once.
    asm("" : "+r"(bits), "+r"(always_bits), "+r"(group_starts), "+r"(group_ends), "+r"(tag_starts), "+r"(tag_ends));
    // Width less one; a text spanning lines (width word 0) adds nothing.
    const __mmask16 columns = _mm512_test_epi32_mask(key, run_width);
    wide |= _mm512_mask_cmpge_epu32_mask(columns, width, too_wide);
    const __m512i value = _mm512_maskz_min_epu32(columns, _mm512_sub_epi32(width, one), width);
    // Inclusive sums across the sixteen lanes, in four shifted adds.
    __m512i running = _mm512_add_epi32(value, _mm512_maskz_alignr_epi32(0xFFFF, value, zero, 15));
    running = _mm512_add_epi32(running, _mm512_maskz_alignr_epi32(0xFFFF, running, zero, 14));
    running = _mm512_add_epi32(running, _mm512_maskz_alignr_epi32(0xFFFF, running, zero, 12));
    running = _mm512_add_epi32(running, _mm512_maskz_alignr_epi32(0xFFFF, running, zero, 8));
    _mm512_storeu_si512(widths + block * 16 + 1, _mm512_add_epi32(carry, running));
    carry = _mm512_add_epi32(carry, _mm512_maskz_permutexvar_epi32(0xFFFF, last_lane, running));
  }
  if (wide != 0) return false;
  const auto settle = [&](unsigned start, unsigned end) __attribute__((always_inline)) {
    // The tags from the start tag up to the end tag, which must balance but
    // for the start tag.
    const uint64_t between = (uint64_t{1} << end) - (uint64_t{1} << start);
    if (__builtin_popcountll(tag_starts & between) != __builtin_popcountll(tag_ends & between) + 1) return false;
    record_flat_content(items[start], end - start, widths[end] - widths[start]);
    return true;
  };
  bits = settle_window_groups(bits, group_starts, group_ends, settle);
  window.bits = bits;
  window.quiet = bits & ~always_bits;
  window.narrow = true;
  window.tag_starts = tag_starts;
  window.tag_ends = tag_ends;
  return true;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void vector512_vbmi_window(const FormatElement* items,
                                                                                     size_t count,
                                                                                     WindowSums& sums,
                                                                                     VisitWindow& window) {
  if (count == 64) {
    if (vector512_narrow_window(items, sums, window)) return;
    return vector512_window_of<true>(items, count, sums, window);
  }
  vector512_window_of<false>(items, count, sums, window);
}

#endif

[[gnu::always_inline]] inline void mark_top(std::vector<Region>& regions) {
  if (regions.empty()) return;
  const Region& top = regions.back();
  switch (top.kind) {
    case Region::Kind::Group:
      if (top.tag->group_mode() == GroupMode::Flat) top.tag->set_group_mode(GroupMode::ExpandedByContent);
      break;
    case Region::Kind::ConditionalGroup:
      if (top.tag->group_mode() != GroupMode::ExpandedByContent) top.tag->set_group_mode(GroupMode::ExpandedByContent);
      break;
    case Region::Kind::FitsExpanded:
      if (!top.tag->propagate_expand()) top.tag->set_propagate_expand();
      break;
    case Region::Kind::BestFitting:
    case Region::Kind::BestFitParenthesize:
      break;
  }
}

// Marks the content of the innermost enclosing region, when it is a group,
// as not plain.
[[gnu::always_inline]] inline void mark_not_plain(std::vector<Region>& regions) {
  if (!regions.empty() && regions.back().kind == Region::Kind::Group) regions.back().not_plain = true;
}

// A tag: start tags open regions, end tags close them. Returns whether the
// end of a group forces a break (the group expands); `expands` is the
// walk's value, saved and restored around the regions that do not count
// for the content around them. `items` is the sequence that holds `e` and
// `at` the sums before it, for a group's plain content.
[[gnu::always_inline]] inline bool visit_tag(const FormatElement& e, bool& expands, std::vector<Region>& regions,
                                             std::span<const FormatElement> items, Totals at) {
  const TagKind kind = e.tag_kind();
  if (e.is_start_tag()) {
    switch (kind) {
      case TagKind::Group:
        // A nested group with an id is not plain: a measurement of the
        // enclosing content records the id's mode.
        if (e.group_id() != GroupId::None) mark_not_plain(regions);
        // (Its plain content is recorded when the region ends.)
        regions.push_back({Region::Kind::Group, false, false, &e, {at.width, at.balance + 1}});
        break;
      case TagKind::ConditionalGroup:
        mark_not_plain(regions);
        regions.push_back({Region::Kind::ConditionalGroup, false, false, &e, {}});
        break;
      case TagKind::FitsExpanded:
        mark_not_plain(regions);
        regions.push_back({Region::Kind::FitsExpanded, expands, false, &e, {}});
        break;
      case TagKind::BestFitParenthesize:
        mark_not_plain(regions);
        regions.push_back({Region::Kind::BestFitParenthesize, expands, false, nullptr, {}});
        expands = false;
        break;
      default:
        // Conditional content, indents if a group breaks and line suffixes
        // (the other start tags are not visited).
        mark_not_plain(regions);
        break;
    }
    return false;
  }
  if (kind != TagKind::Group && kind != TagKind::ConditionalGroup && kind != TagKind::FitsExpanded &&
      kind != TagKind::BestFitParenthesize)
    return false;
  if (regions.empty()) return false;
  const Region popped = regions.back();
  regions.pop_back();
  bool plain = false;
  if (kind == TagKind::Group && popped.kind == Region::Kind::Group && !popped.not_plain) {
    // Plain when both tags lie in this sequence and the tags between them
    // balance.
    const auto first = reinterpret_cast<uintptr_t>(items.data());
    const auto start = reinterpret_cast<uintptr_t>(popped.tag);
    const auto end = reinterpret_cast<uintptr_t>(&e);
    if (start >= first && start < end && at.balance == popped.content.balance) {
      const uint64_t width = at.width - popped.content.width;
      record_flat_content(*popped.tag, static_cast<uint32_t>((end - start) / sizeof(FormatElement)),
                          width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width));
      plain = true;
    }
  }
  // A group closed otherwise (also by another region's end tag) has no plain
  // content.
  if (popped.kind == Region::Kind::Group && !plain) record_flat_content(*popped.tag, 0, 0);
  if (kind == TagKind::Group || kind == TagKind::ConditionalGroup) {
    const bool group = popped.kind == Region::Kind::Group || popped.kind == Region::Kind::ConditionalGroup;
    if (!plain) mark_not_plain(regions);
    return group && popped.tag->group_mode() != GroupMode::Flat;
  }
  if ((kind == TagKind::FitsExpanded && popped.kind == Region::Kind::FitsExpanded) ||
      (kind == TagKind::BestFitParenthesize && popped.kind == Region::Kind::BestFitParenthesize))
    expands = popped.saved_expands;
  return false;
}


// All ones when the visits of the elements that only force a break or only
// make a group's content not plain would change nothing now, for a
// sequence that `expands` so far: a forced break changes nothing once the
// sequence breaks and the innermost region is marked (or a break marks
// none); making a group's content not plain, when the innermost region is
// not a group or its content is already not plain.
[[gnu::always_inline]] inline uint64_t quiet_now(const std::vector<Region>& regions, bool expands) {
  bool breaks = expands;
  bool not_plain = true;
  if (!regions.empty()) {
    const Region& top = regions.back();
    switch (top.kind) {
      case Region::Kind::Group:
        breaks &= top.tag->group_mode() != GroupMode::Flat;
        not_plain = top.not_plain;
        break;
      case Region::Kind::ConditionalGroup:
        breaks &= top.tag->group_mode() == GroupMode::ExpandedByContent;
        break;
      case Region::Kind::FitsExpanded:
        breaks &= top.tag->propagate_expand();
        break;
      case Region::Kind::BestFitting:
      case Region::Kind::BestFitParenthesize:
        break;
    }
  }
  // One mask for both kinds: both visits must be idle.
  return uint64_t{0} - uint64_t{breaks && not_plain};
}

// Inlined into each path, so that the vector path's window is inlined into
// its walk.
template <WindowFunction Window>
[[gnu::always_inline]] inline size_t walk(std::span<const FormatElement> document) {
  // The stacks are kept per thread between walks (the walk calls nothing
  // that walks again), so a small document costs no allocation.
  thread_local std::vector<Region> regions;
  thread_local std::vector<Sequence> walk;
  // The window sums of the long sequences being walked, one row each.
  thread_local std::vector<WindowSums> sums;
  regions.clear();
  walk.clear();
  // Typical nesting fits without growing.
  regions.reserve(64);
  walk.reserve(16);
  struct Trim {
    // Stacks grown by a deep document are not kept.
    ~Trim() {
      if (regions.capacity() > 4096) std::vector<Region>().swap(regions);
      if (walk.capacity() > 4096) std::vector<Sequence>().swap(walk);
      if (sums.size() > 64) std::vector<WindowSums>().swap(sums);
    }
  } trim;
  uint32_t sums_used = 0;
  auto push_sequence = [&](std::span<const FormatElement> elements, const void* shared) {
    uint32_t slot = UINT32_MAX;
    if (elements.size() >= 64) {
      slot = sums_used++;
      if (sums.size() < sums_used) sums.emplace_back();
    }
    walk.push_back({elements, 0, false, shared, {}, slot});
  };
  std::unordered_map<const void*, bool> shared_breaks;
  size_t lists_walked = 0;
  push_sequence(document, nullptr);
  for (;;) {
    Sequence& seq = walk.back();
    bool descended = false;  // a nested sequence was pushed: walk it first
    const size_t size = seq.elements.size();
    // The position is kept in a register while the walk stays in this
    // sequence, and stored back before a nested one is pushed.
    const FormatElement* const items = seq.elements.data();
    // (Invalid once a nested sequence is pushed; the walk then leaves this
    // loop before using it again.)
    VisitScanner<Window> scanner(items, size, seq.window,
                                 seq.prefix_slot == UINT32_MAX ? nullptr : &sums[seq.prefix_slot]);
    size_t next = seq.next;
    while ((next = scanner.next(next, quiet_now(regions, seq.expands))) < size) {
      const FormatElement& e = items[next];
      bool breaks = false;
      switch (e.kind()) {
        case ElementKind::Line:
          breaks = e.line_mode() == LineMode::Hard || e.line_mode() == LineMode::Empty;
          break;
        case ElementKind::ExpandEnclosing:
          breaks = true;
          break;
        case ElementKind::OwnedText:
        case ElementKind::SourceCodeSlice:
          breaks = e.width().is_spans_lines();
          break;
        case ElementKind::FlushLineSuffixes:
          mark_not_plain(regions);
          break;
        case ElementKind::Shared: {
          mark_not_plain(regions);
          auto cached = shared_breaks.find(e.shared_identity());
          if (cached != shared_breaks.end()) {
            breaks = cached->second;
            break;
          }
          ++lists_walked;
          seq.next = next;
          push_sequence(e.shared_elements(), e.shared_identity());
          descended = true;  // the element is finished when its list is
          break;
        }
        case ElementKind::BestFitting:
          mark_not_plain(regions);
          seq.next = next;
          regions.push_back({Region::Kind::BestFitting, false, false, nullptr, {}});
          push_sequence(e.variants(), nullptr);
          descended = true;
          break;
        case ElementKind::Tag: {
          const Totals at = scanner.totals_at(next);
          if (e.is_start(TagKind::Group)) {
            // A group whose content holds nothing to visit ends at the next
            // element visited: settled here, without a region.
            const size_t after = scanner.next(next + 1, 0);
            if (after < size && items[after].is_end(TagKind::Group)) {
              const Totals end = scanner.totals_at(after);
              if (e.group_id() != GroupId::None) mark_not_plain(regions);
              if (end.balance == at.balance + 1) {
                const uint64_t width = end.width - at.width;
                record_flat_content(e, static_cast<uint32_t>(after - next),
                                    width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width));
              } else {
                record_flat_content(e, 0, 0);
                mark_not_plain(regions);
              }
              breaks = e.group_mode() != GroupMode::Flat;
              next = after;
              break;
            }
            visit_tag(e, seq.expands, regions, seq.elements, at);
            // Nothing before `after` is visited, and the scanner has moved
            // on to it (perhaps into a later window): go on from there.
            next = after - 1;
            break;
          }
          breaks = visit_tag(e, seq.expands, regions, seq.elements, at);
          break;
        }
        default:
          break;
      }
      if (descended) break;
      if (breaks) {
        seq.expands = true;
        mark_top(regions);
      }
      ++next;
    }
    if (descended) continue;
    seq.next = next;
    // The sequence is done: its answer goes to the element that holds it.
    if (walk.size() == 1) break;
    const Sequence done = seq;
    if (done.prefix_slot != UINT32_MAX) --sums_used;
    walk.pop_back();
    Sequence& parent = walk.back();
    const FormatElement& holder = parent.elements[parent.next++];
    if (holder.is(ElementKind::BestFitting)) {
      regions.pop_back();  // its answer is discarded
      continue;
    }
    shared_breaks.emplace(done.shared, done.expands);
    if (done.expands) {
      parent.expands = true;
      mark_top(regions);
    }
  }
  // Groups left open at the end (a document that does not print) have no
  // plain content.
  for (const Region& open : regions)
    if (open.kind == Region::Kind::Group) record_flat_content(*open.tag, 0, 0);
  return lists_walked;
}

#ifdef VESK_EXPAND_VECTOR512
__attribute__((target("avx512f,avx512bw,bmi2"))) size_t walk_vector512(
    std::span<const FormatElement> document) {
  return walk<&vector512_window>(document);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) size_t walk_vector512_vbmi(
    std::span<const FormatElement> document) {
  return walk<&vector512_vbmi_window>(document);
}
#endif

}  // namespace

namespace expand_paths {

size_t portable(std::span<const FormatElement> document) { return walk<&portable_window>(document); }

Function vector512() {
#ifdef VESK_EXPAND_VECTOR512
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2"))
    return &walk_vector512;
#endif
  return nullptr;
}

Function vector512_vbmi() {
#ifdef VESK_EXPAND_VECTOR512
  __builtin_cpu_init();
  if (vector512() != nullptr && __builtin_cpu_supports("avx512vbmi")) return &walk_vector512_vbmi;
#endif
  return nullptr;
}

}  // namespace expand_paths

size_t propagate_expand(std::span<const FormatElement> document) {
  static const expand_paths::Function path = [] {
    if (const expand_paths::Function fastest = expand_paths::vector512_vbmi()) return fastest;
    const expand_paths::Function fast = expand_paths::vector512();
    return fast != nullptr ? fast : &expand_paths::portable;
  }();
  return path(document);
}

}  // namespace vesk
