// The window classifiers of the expand pass (expand_window.h): one element
// at a time, and, where the processor has them, with 512-bit vector
// instructions. Inline, so that the pass compiles its walk once per
// classifier with the classifier inlined: a call per window of 64 elements
// costs the pass more than the vector classifiers gain.
#pragma once

#include <cstring>

#include "vesk_formatter/expand_window.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vesk {
namespace window_classifiers {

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
inline constexpr auto kPortableEntries = portable_table();

/// One element at a time, with one table entry per element and no branch;
/// packed sums.
inline void portable(const FormatElement* items, size_t count, WindowSums& window_sums, VisitWindow& window) {
  uint64_t* const sums = window_sums.packed.data();
  uint64_t bits = 0;
  uint64_t always = 0;
  uint64_t group_starts = 0;
  uint64_t group_ends = 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const FormatElement& e = items[i];
    uint64_t head;
    std::memcpy(&head, static_cast<const void*>(&e), sizeof(head));
    head &= kGroupHeadCompared;
    group_starts |= uint64_t{head == plain_group_tag_head(false)} << i;
    group_ends |= uint64_t{head == plain_group_tag_head(true)} << i;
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
  window.group_starts = group_starts;
  window.group_ends = group_ends;
  window.narrow = false;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_EXPAND_VECTOR512 1

// The bytes the vector classifiers read of an element, at the offsets that
// format_element.h names: the kind and detail bytes and the run key in the
// element's first 32-bit word, the word payload as its second.
static_assert(sizeof(FormatElement) == 16, "an element is two 64-bit words, or four 32-bit words");
static_assert(FormatElement::kKindOffset < 4 && FormatElement::kDetailOffset < 4 && FormatElement::kBytePayloadOffset < 4 &&
              FormatElement::kRunKeyOffset < 4 && FormatElement::kWordPayloadOffset == 4);
constexpr unsigned kKindShift = 8 * FormatElement::kKindOffset;
constexpr unsigned kDetailShift = 8 * FormatElement::kDetailOffset;
constexpr unsigned kRunKeyShift = 8 * FormatElement::kRunKeyOffset;
constexpr unsigned kWidthShift = 8 * FormatElement::kWordPayloadOffset;

// Eight elements (128 bytes) at a time: two loads, the first eight bytes of
// each element (kind, detail, two more bytes and the word payload) moved into
// a 64-bit lane by one permute, and the roles computed in the lanes.
// `kFull`: a whole window of 64 elements, read without masks.
template <bool kFull>
[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw"))) inline void vector512_window_of(
    const FormatElement* items, size_t count, WindowSums& window_sums, VisitWindow& window) {
  uint64_t* const sums = window_sums.packed.data();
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
  uint64_t group_starts = 0;
  uint64_t group_ends = 0;
  const __m512i compared = _mm512_set1_epi64(static_cast<long long>(kGroupHeadCompared));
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
    const __m512i kind = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, head, kKindShift), byte);
    const __m512i detail = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, head, kDetailShift), selector);
    const __m512i shift = _mm512_add_epi64(detail, detail);
    const __m512i role = _mm512_maskz_srlv_epi64(0xFF, _mm512_permutex2var_epi64(low, kind, high), shift);
    __mmask8 visit = _mm512_test_epi64_mask(role, one);
    const __mmask8 always = _mm512_test_epi64_mask(role, two);
    // Text spanning lines: word payload 0. (Static text, kind 4, is never
    // visited: its width is its length plus one.)
    const __m512i width = _mm512_maskz_srli_epi64(0xFF, head, kWidthShift);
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
  window.bits = bits;
  window.quiet = bits & ~always_bits;
  window.group_starts = group_starts & present;
  window.group_ends = group_ends & present;
  window.narrow = false;
}

/// Eight elements at a time with 512-bit vectors; packed sums.
__attribute__((target("avx512f,avx512bw"))) inline void vector512(const FormatElement* items, size_t count,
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
inline constexpr auto kNarrowKeys = narrow_keys();

// A whole window, sixteen elements at a time in 32-bit lanes: the first word
// (kind, detail, byte payload, run key) and the word payload of each element gathered
// by three permutes of four loads, the roles read by one byte lookup, and
// the sums kept narrow. The word payload holds the columns of every kind that
// adds columns (format_element.h), so a lane adds it less one. Returns false,
// having written nothing the walk reads, when an element that adds columns
// is 2^26 columns wide or more: the window then needs packed sums.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline bool vector512_narrow_window(
    const FormatElement* items, WindowSums& window_sums, VisitWindow& window) {
  static_assert(static_cast<size_t>(ElementKind::Tag) == 10);
  uint32_t* const widths = window_sums.widths.data();
  // Word 0 of elements 0 to 7 of two loads, then their word 1 (the width
  // word).
  const __m512i word_index = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
  __m512i keys;
  std::memcpy(&keys, kNarrowKeys.data(), sizeof(keys));
  // The key bits of the run key and of the tag number (the detail byte) in
  // the first word.
  constexpr auto at_run_key = [](uint8_t bits) { return static_cast<int>(uint32_t{bits} << kRunKeyShift); };
  constexpr auto at_tag_number = [](uint8_t bits) { return static_cast<int>(uint32_t{bits} << kDetailShift); };
  const __m512i run_visit = _mm512_set1_epi32(at_run_key(kKeyVisit));
  const __m512i run_always = _mm512_set1_epi32(at_run_key(kKeyAlways));
  const __m512i run_tag = _mm512_set1_epi32(at_run_key(kKeyTag));
  const __m512i run_width = _mm512_set1_epi32(at_run_key(kKeyWidth));
  const __m512i tag_visit = _mm512_set1_epi32(at_tag_number(kTagVisit));
  const __m512i tag_always = _mm512_set1_epi32(at_tag_number(kTagAlways));
  const __m512i end_bit = _mm512_set1_epi32(1 << kDetailShift);  // odd tag numbers are end tags
  // A group tag's first word without the run key (its id, the word payload,
  // is compared apart).
  const __m512i compared = _mm512_set1_epi32(static_cast<int>(kGroupHeadCompared & 0xFFFFFFFF));
  const __m512i start_head = _mm512_set1_epi32(static_cast<int>(plain_group_tag_head(false) & 0xFFFFFFFF));
  const __m512i end_head = _mm512_set1_epi32(static_cast<int>(plain_group_tag_head(true) & 0xFFFFFFFF));
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i too_wide = _mm512_set1_epi32(1 << 26);
  const __m512i last_lane = _mm512_set1_epi32(15);
  const __m512i zero = _mm512_setzero_si512();
  __m512i carry = zero;  // the width before the sixteen, in every lane
  widths[0] = 0;
  const char* bytes = reinterpret_cast<const char*>(items);
  uint64_t bits = 0;
  uint64_t always_bits = 0;
  uint64_t group_starts = 0;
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
    // Every byte of the heads looked up; the run key's and the tag number's
    // are read. (The masked forms with all lanes set, as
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
    // Width less one; a text spanning lines (word payload 0) adds nothing.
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
  window.bits = bits;
  window.quiet = bits & ~always_bits;
  window.group_starts = group_starts;
  window.group_ends = group_ends;
  window.narrow = true;
  window.tag_starts = tag_starts;
  window.tag_ends = tag_ends;
  return true;
}

/// Where the processor also permutes bytes: a whole window sixteen elements
/// at a time, with narrow sums (`vector512` for a shorter window, or one
/// with an element 2^26 columns wide or more).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void vector512_vbmi(const FormatElement* items,
                                                                                size_t count, WindowSums& sums,
                                                                                VisitWindow& window) {
  if (count == 64) {
    if (vector512_narrow_window(items, sums, window)) return;
    return vector512_window_of<true>(items, count, sums, window);
  }
  vector512_window_of<false>(items, count, sums, window);
}

/// Whether this processor runs `vector512`.
inline bool vector512_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

/// Whether this processor runs `vector512_vbmi`.
inline bool vector512_vbmi_supported() { return vector512_supported() && __builtin_cpu_supports("avx512vbmi"); }

#endif

}  // namespace window_classifiers
}  // namespace vesk
