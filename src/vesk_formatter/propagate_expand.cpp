// The expand pass with a stack of enclosing regions and a stack of element
// sequences being walked.
#include "vesk_formatter/propagate_expand.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace vesk {
namespace {

// An enclosing region that a forced break may mark.
struct Region {
  enum class Kind : uint8_t { Group, ConditionalGroup, FitsExpanded, BestFitting, BestFitParenthesize };
  Kind kind;
  bool saved_expands;           // FitsExpanded, BestFitParenthesize: expands at the start tag
  const FormatElement* tag;     // Group, ConditionalGroup, FitsExpanded: the start tag
};

// An element sequence being walked: the document, a shared list or the
// variants of a best-fitting element.
// The window of a sequence's elements that the walk has classified: a bit
// per element of elements[base, base + 64), set for those to visit.
struct VisitWindow {
  size_t base = SIZE_MAX - 64;  // none yet
  uint64_t bits = 0;
};

struct Sequence {
  std::span<const FormatElement> elements;
  size_t next;
  bool expands;
  const void* shared;  // the list's identity, for a shared list
  VisitWindow window;  // kept while a nested sequence is walked
};

// What an element means to the pass, by kind and, for lines and tags, by
// mode or tag number: most elements (text, spaces, soft lines, tags of other
// regions) mean nothing, and a table lookup lets the walk pass them without
// a branch per kind.
enum Role : uint8_t {
  kInert = 0,
  kInertUnlessSpansLines = 1,  // text: a break when it spans lines
  kVisit = 2,                  // everything else goes through the switch
};

constexpr size_t kSelectorBits = 5;  // line modes and tag numbers are below 32

constexpr std::array<uint8_t, 16 << kSelectorBits> role_table() {
  std::array<uint8_t, 16 << kSelectorBits> table{};
  auto at = [&](ElementKind kind, uint32_t selector) -> uint8_t& {
    return table[(static_cast<size_t>(kind) << kSelectorBits) | selector];
  };
  for (uint32_t selector = 0; selector < (1u << kSelectorBits); ++selector) {
    at(ElementKind::OwnedText, selector) = kInertUnlessSpansLines;
    at(ElementKind::SourceCodeSlice, selector) = kInertUnlessSpansLines;
    at(ElementKind::ExpandEnclosing, selector) = kVisit;
    at(ElementKind::Shared, selector) = kVisit;
    at(ElementKind::BestFitting, selector) = kVisit;
    const bool breaking_line = selector == static_cast<uint32_t>(LineMode::Hard) ||
                               selector == static_cast<uint32_t>(LineMode::Empty);
    at(ElementKind::Line, selector) = breaking_line ? kVisit : kInert;
    const uint32_t tag = selector >> 1;
    const bool region = tag == static_cast<uint32_t>(TagKind::Group) ||
                        tag == static_cast<uint32_t>(TagKind::ConditionalGroup) ||
                        tag == static_cast<uint32_t>(TagKind::FitsExpanded) ||
                        tag == static_cast<uint32_t>(TagKind::BestFitParenthesize);
    at(ElementKind::Tag, selector) = region ? kVisit : kInert;
  }
  return table;
}
constexpr std::array<uint8_t, 16 << kSelectorBits> kRoles = role_table();
static_assert(static_cast<size_t>(ElementKind::Tag) < 16 && static_cast<size_t>(TagKind::BestFitParenthesize) * 2 + 1 <
                                                                  (size_t{1} << kSelectorBits));

// Whether the walk can pass `e` without a look at its kind.
inline bool inert(const FormatElement& e) {
  // Kinds other than lines and tags read the same role for every detail.
  const uint8_t role = kRoles[(static_cast<size_t>(e.kind()) << kSelectorBits) |
                              (e.kind_detail() & ((1u << kSelectorBits) - 1))];
  // Bitwise, not short-circuit: one branch for the caller, none here.
  return (role == kInert) | ((role == kInertUnlessSpansLines) & (e.width().raw() != 0));
}

// Finds the elements of a sequence that the walk visits, a window of 64
// elements at a time: a bit per element, set for those that are not inert,
// so that the walk jumps from one to the next without a branch per element.
// `Window` computes the bits of items[at, at + count) for a window of up to
// 64 elements that lies inside the sequence. The window lives in the sequence, so that resuming it
// after a nested one does not classify its elements again.
template <uint64_t (*Window)(const FormatElement*, size_t)>
class VisitScanner {
 public:
  VisitScanner(const FormatElement* items, size_t size, VisitWindow& window)
      : items_(items), size_(size), window_(window) {}

  /// The index of the first element at or after `from` to visit; `size`
  /// when there is none.
  size_t next(size_t from) {
    // A short sequence (a variant, a small shared list) costs less one
    // element at a time than a window of its own.
    if (size_ < 64) {
      while (from < size_ && inert(items_[from])) ++from;
      return from;
    }
    for (;;) {
      if (from >= size_) return size_;
      if (from < window_.base || from >= window_.base + 64) load(from);
      const uint64_t ahead = window_.bits & (~uint64_t{0} << (from - window_.base));
      if (ahead != 0) return window_.base + static_cast<size_t>(__builtin_ctzll(ahead));
      from = window_.base + 64;
    }
  }

 private:
  void load(size_t at) {
    window_.base = at;
    // The sequence is read once, front to back: fetch the window after next
    // ahead of the hardware prefetcher, which stops at page boundaries.
    if (size_ - at >= 3 * 64) {
      const char* ahead = reinterpret_cast<const char*>(items_ + at + 2 * 64);
      for (size_t line = 0; line < 64 * sizeof(FormatElement); line += 64) __builtin_prefetch(ahead + line);
    }
    window_.bits = Window(items_ + at, size_ - at < 64 ? size_ - at : 64);
  }

  const FormatElement* items_;
  size_t size_;
  VisitWindow& window_;
};

uint64_t portable_window(const FormatElement* items, size_t count) {
  uint64_t bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= uint64_t{!inert(items[i])} << i;
  return bits;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_EXPAND_VECTOR512 1

// Eight elements (192 bytes) at a time: three loads, the first eight bytes
// of each element (kind, detail, two more bytes and the width word) moved
// into a 64-bit lane by byte permutes, and the roles computed in the lanes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint64_t vector512_window(const FormatElement* items,
                                                                                       size_t count) {
  static_assert(sizeof(FormatElement) == 24);
  // Per kind, the details (line modes, tag numbers) that make an element
  // visited: bit d of entry k.
  constexpr auto details = [](ElementKind kind) {
    uint64_t bits = 0;
    for (uint32_t d = 0; d < (1u << kSelectorBits); ++d)
      if (kRoles[(static_cast<size_t>(kind) << kSelectorBits) | d] == kVisit) bits |= uint64_t{1} << d;
    return static_cast<long long>(bits);
  };
  // Byte j of lane i is byte 24 i + j of the 192: lanes 0 to 5 from the
  // first two loads, lanes 6 and 7 from the third.
  constexpr auto head_bytes = [](bool third) {
    std::array<char, 64> index{};
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) index[i * 8 + j] = static_cast<char>((24 * i + j) - (third ? 128 : 0));
    return index;
  };
  static constexpr std::array<char, 64> kFirst = head_bytes(false);
  static constexpr std::array<char, 64> kThird = head_bytes(true);
  const __m512i first_index = _mm512_loadu_si512(kFirst.data());
  const __m512i third_index = _mm512_loadu_si512(kThird.data());
  const __m512i low = _mm512_setr_epi64(details(ElementKind::Space), details(ElementKind::Line),
                                        details(ElementKind::ExpandEnclosing), details(ElementKind::SourceMarker),
                                        details(ElementKind::StaticText), 0, 0, details(ElementKind::FlushLineSuffixes));
  const __m512i high = _mm512_setr_epi64(details(ElementKind::Shared), details(ElementKind::BestFitting),
                                         details(ElementKind::Tag), 0, 0, 0, 0, 0);
  const __m512i byte = _mm512_set1_epi64(0xFF);
  const __m512i selector = _mm512_set1_epi64((1 << kSelectorBits) - 1);
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i owned_text = _mm512_set1_epi64(static_cast<long long>(ElementKind::OwnedText));
  const __m512i slice = _mm512_set1_epi64(static_cast<long long>(ElementKind::SourceCodeSlice));
  const __m512i zero = _mm512_setzero_si512();
  const char* bytes = reinterpret_cast<const char*>(items);
  uint64_t bits = 0;
  // A window shorter than 64 elements: bytes past its end are neither read
  // (masked loads) nor counted (the bits are cut to `count`).
  const size_t groups = (count + 7) / 8;
  for (size_t group = 0; group < groups; ++group, bytes += 192) {
    const size_t present = count - group * 8 >= 8 ? 192 : (count - group * 8) * 24;
    auto part = [present](size_t from) -> __mmask64 {
      const size_t length = present > from ? present - from : 0;
      return length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    };
    const __m512i a = _mm512_maskz_loadu_epi8(part(0), bytes);
    const __m512i b = _mm512_maskz_loadu_epi8(part(64), bytes + 64);
    const __m512i c = _mm512_maskz_loadu_epi8(part(128), bytes + 128);
    const __m512i head = _mm512_mask_blend_epi64(0xC0, _mm512_permutex2var_epi8(a, first_index, b),
                                                 _mm512_maskz_permutexvar_epi8(~__mmask64{0}, third_index, c));
    // (The masked shifts with all lanes set: the plain ones trip a false
    // warning about uninitialised values in this compiler's headers.)
    const __m512i kind = _mm512_and_si512(head, byte);
    const __m512i detail = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, head, 8), selector);
    // Kinds of 16 and more do not occur; 11 to 15 read as inert.
    const __m512i entry = _mm512_permutex2var_epi64(low, kind, high);
    const __m512i kind_bits = _mm512_maskz_mov_epi64(_mm512_cmplt_epu64_mask(kind, _mm512_set1_epi64(11)), entry);
    __mmask8 visit = _mm512_test_epi64_mask(_mm512_maskz_srlv_epi64(0xFF, kind_bits, detail), one);
    // Text spanning lines: width word 0.
    const __mmask8 text = _mm512_cmpeq_epi64_mask(kind, owned_text) | _mm512_cmpeq_epi64_mask(kind, slice);
    visit |= text & _mm512_cmpeq_epi64_mask(_mm512_maskz_srli_epi64(0xFF, head, 32), zero);
    bits |= uint64_t{visit} << (group * 8);
  }
  return count == 64 ? bits : bits & ((uint64_t{1} << count) - 1);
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
      top.tag->set_group_mode(GroupMode::ExpandedByContent);
      break;
    case Region::Kind::FitsExpanded:
      top.tag->set_propagate_expand();
      break;
    case Region::Kind::BestFitting:
    case Region::Kind::BestFitParenthesize:
      break;
  }
}

// A tag: start tags open regions, end tags close them. Returns whether the
// end of a group forces a break (the group expands); `expands` is the
// walk's value, saved and restored around the regions that do not count
// for the content around them.
[[gnu::always_inline]] inline bool visit_tag(const FormatElement& e, bool& expands, std::vector<Region>& regions) {
  const TagKind kind = e.tag_kind();
  if (e.is_start_tag()) {
    switch (kind) {
      case TagKind::Group:
        regions.push_back({Region::Kind::Group, false, &e});
        break;
      case TagKind::ConditionalGroup:
        regions.push_back({Region::Kind::ConditionalGroup, false, &e});
        break;
      case TagKind::FitsExpanded:
        regions.push_back({Region::Kind::FitsExpanded, expands, &e});
        break;
      case TagKind::BestFitParenthesize:
        regions.push_back({Region::Kind::BestFitParenthesize, expands, nullptr});
        expands = false;
        break;
      default:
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
  if (kind == TagKind::Group || kind == TagKind::ConditionalGroup) {
    const bool group = popped.kind == Region::Kind::Group || popped.kind == Region::Kind::ConditionalGroup;
    return group && popped.tag->group_mode() != GroupMode::Flat;
  }
  if ((kind == TagKind::FitsExpanded && popped.kind == Region::Kind::FitsExpanded) ||
      (kind == TagKind::BestFitParenthesize && popped.kind == Region::Kind::BestFitParenthesize))
    expands = popped.saved_expands;
  return false;
}


template <uint64_t (*Window)(const FormatElement*, size_t)>
size_t walk(std::span<const FormatElement> document) {
  // The stacks are kept per thread between walks (the walk calls nothing
  // that walks again), so a small document costs no allocation.
  thread_local std::vector<Region> regions;
  thread_local std::vector<Sequence> walk;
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
    }
  } trim;
  std::unordered_map<const void*, bool> shared_breaks;
  size_t lists_walked = 0;
  walk.push_back({document, 0, false, nullptr, {}});
  for (;;) {
    Sequence& seq = walk.back();
    bool descended = false;  // a nested sequence was pushed: walk it first
    const size_t size = seq.elements.size();
    // The position is kept in a register while the walk stays in this
    // sequence, and stored back before a nested one is pushed.
    const FormatElement* const items = seq.elements.data();
    // (Invalid once a nested sequence is pushed; the walk then leaves this
    // loop before using it again.)
    VisitScanner<Window> scanner(items, size, seq.window);
    size_t next = seq.next;
    while ((next = scanner.next(next)) < size) {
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
        case ElementKind::Shared: {
          auto cached = shared_breaks.find(e.shared_identity());
          if (cached != shared_breaks.end()) {
            breaks = cached->second;
            break;
          }
          ++lists_walked;
          seq.next = next;
          walk.push_back({e.shared_elements(), 0, false, e.shared_identity(), {}});
          descended = true;  // the element is finished when its list is
          break;
        }
        case ElementKind::BestFitting:
          seq.next = next;
          regions.push_back({Region::Kind::BestFitting, false, nullptr});
          walk.push_back({e.variants(), 0, false, nullptr, {}});
          descended = true;
          break;
        case ElementKind::Tag:
          breaks = visit_tag(e, seq.expands, regions);
          break;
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
  return lists_walked;
}

}  // namespace

namespace expand_paths {

size_t portable(std::span<const FormatElement> document) { return walk<&portable_window>(document); }

Function vector512() {
#ifdef VESK_EXPAND_VECTOR512
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return [](std::span<const FormatElement> document) {
    return walk<&vector512_window>(document);
  };
#endif
  return nullptr;
}

}  // namespace expand_paths

size_t propagate_expand(std::span<const FormatElement> document) {
  static const expand_paths::Function path = [] {
    const expand_paths::Function fast = expand_paths::vector512();
    return fast != nullptr ? fast : &expand_paths::portable;
  }();
  return path(document);
}

}  // namespace vesk
