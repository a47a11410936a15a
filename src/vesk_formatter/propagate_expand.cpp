// The expand pass with a stack of enclosing regions and a stack of element
// sequences being walked.
#include "vesk_formatter/propagate_expand.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vesk_formatter/element_read_ahead.h"
#include "vesk_formatter/expand_window.h"
#include "vesk_formatter/window_classifiers.h"
#include "vesk_support/thread_kept.h"

namespace vesk {
namespace {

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
struct Sequence {
  std::span<const FormatElement> elements;
  size_t next;
  bool expands;
  const void* shared;    // the list's identity, for a shared list
  VisitWindow window;    // kept while a nested sequence is walked
  uint32_t prefix_slot;  // a long sequence's row of window sums
};

// Finds the elements of a sequence that the walk visits, a window of 64
// elements at a time (expand_window.h), so that the walk jumps from one to
// the next without a branch per element. The window lives in the sequence,
// so that resuming it after a nested one does not classify its elements
// again. `Classify` classifies a window of up to 64 elements that lies
// inside the sequence; `kAhead` says whether the scanner reads ahead.
template <WindowClassifier Classify, ReadAhead kAhead>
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
    if constexpr (kAhead == ReadAhead::On) fetch_elements_ahead(items_, fetch_from, at + 3 * 64, size_);
    Classify(items_ + at, size_ - at < 64 ? size_ - at : 64, *sums_, window_);
    settle_groups();
  }

  // The sums of the window's first `at` elements.
  [[gnu::always_inline]] Totals in_window(size_t at) const {
    return window_.narrow ? narrow_totals(window_, *sums_, at) : unpack(sums_->packed[at]);
  }

  // A group without an id, written `Flat`, whose start and end tags both
  // lie in the window with nothing to visit between them, changes nothing
  // the walk keeps: it cannot break, and its content is plain when its tags
  // balance. Such groups are settled here, their plain content recorded,
  // and their tags left out of the bits, so that the walk never stops at
  // them. Inner groups first (from the window's end), so that a group
  // around settled ones is settled as well.
  [[gnu::always_inline]] void settle_groups() {
    uint64_t bits = window_.bits;
    uint64_t starts = window_.group_starts & bits;
    while (starts != 0) {
      const unsigned start = 63u - static_cast<unsigned>(__builtin_clzll(starts));
      starts &= ~(uint64_t{1} << start);
      const uint64_t later = bits & (~uint64_t{1} << start);
      if (later == 0) continue;
      const unsigned end = static_cast<unsigned>(__builtin_ctzll(later));
      if (((window_.group_ends >> end) & 1) == 0) continue;
      const Totals before = in_window(start);
      const Totals after = in_window(end);
      // Tags between that do not balance: left to the walk, which finds the
      // content not plain.
      if (after.balance != before.balance + 1) continue;
      const uint64_t width = after.width - before.width;
      record_flat_content(items_[window_.base + start], end - start,
                          width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width));
      bits &= ~((uint64_t{1} << start) | (uint64_t{1} << end));
    }
    window_.bits = bits;
  }

  const FormatElement* items_;
  size_t size_;
  VisitWindow& window_;
  WindowSums* sums_;
};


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

// One walk of a document: the stacks and the shared-list cache.
template <WindowClassifier Classify, ReadAhead kAhead>
class Walk {
 public:
  Walk(std::vector<Region>& regions, std::vector<Sequence>& sequences, std::vector<WindowSums>& sums)
      : regions_(regions), sequences_(sequences), sums_(sums) {}

  [[gnu::always_inline]] size_t run(std::span<const FormatElement> document) {
    push_sequence(document, nullptr);
    for (;;) {
      if (walk_sequence(sequences_.back())) continue;  // a nested sequence was pushed: walk it first
      // The sequence is done: its answer goes to the element that holds it.
      if (sequences_.size() == 1) break;
      finish_nested();
    }
    // Groups left open at the end (a document that does not print) have no
    // plain content.
    for (const Region& open : regions_)
      if (open.kind == Region::Kind::Group) record_flat_content(*open.tag, 0, 0);
    return lists_walked_;
  }

 private:
  void push_sequence(std::span<const FormatElement> elements, const void* shared) {
    uint32_t slot = UINT32_MAX;
    if (elements.size() >= 64) {
      slot = sums_used_++;
      if (sums_.size() < sums_used_) sums_.emplace_back();
    }
    sequences_.push_back({elements, 0, false, shared, {}, slot});
  }

  // Walks `seq` from where it stopped, up to its end (returns false) or up
  // to a nested sequence, which it pushes (returns true).
  [[gnu::always_inline]] bool walk_sequence(Sequence& seq) {
    const size_t size = seq.elements.size();
    // The position is kept in a register while the walk stays in this
    // sequence, and stored back before a nested one is pushed.
    const FormatElement* const items = seq.elements.data();
    // (Invalid once a nested sequence is pushed; the walk then returns
    // before using it again.)
    VisitScanner<Classify, kAhead> scanner(items, size, seq.window,
                                   seq.prefix_slot == UINT32_MAX ? nullptr : &sums_[seq.prefix_slot]);
    size_t next = seq.next;
    while ((next = scanner.next(next, quiet_now(regions_, seq.expands))) < size) {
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
          mark_not_plain(regions_);
          break;
        case ElementKind::Shared: {
          mark_not_plain(regions_);
          auto cached = shared_breaks_.find(e.shared_identity());
          if (cached != shared_breaks_.end()) {
            breaks = cached->second;
            break;
          }
          ++lists_walked_;
          seq.next = next;
          push_sequence(e.shared_elements(), e.shared_identity());
          return true;  // the element is finished when its list is
        }
        case ElementKind::BestFitting:
          mark_not_plain(regions_);
          seq.next = next;
          regions_.push_back({Region::Kind::BestFitting, false, false, nullptr, {}});
          push_sequence(e.variants(), nullptr);
          return true;
        case ElementKind::Tag:
          if (e.is_start(TagKind::Group)) {
            breaks = visit_group_start(seq, scanner, next);
            break;
          }
          breaks = visit_tag(e, seq.expands, regions_, seq.elements, scanner.totals_at(next));
          break;
        default:
          break;
      }
      if (breaks) {
        seq.expands = true;
        mark_top(regions_);
      }
      ++next;
    }
    seq.next = next;
    return false;
  }

  // The start tag of a group at `at`; leaves `at` on the last element the
  // walk has dealt with. A group whose content holds nothing to visit ends
  // at the next element visited: settled here, without a region, and the
  // walk goes on after its end tag. Returns whether the group forces a break
  // (as its end tag would).
  [[gnu::always_inline]] bool visit_group_start(Sequence& seq, VisitScanner<Classify, kAhead>& scanner, size_t& at) {
    const FormatElement& e = seq.elements[at];
    const Totals start = scanner.totals_at(at);
    const size_t after = scanner.next(at + 1, 0);
    if (after < seq.elements.size() && seq.elements[after].is_end(TagKind::Group)) {
      const Totals end = scanner.totals_at(after);
      if (e.group_id() != GroupId::None) mark_not_plain(regions_);
      if (end.balance == start.balance + 1) {
        const uint64_t width = end.width - start.width;
        record_flat_content(e, static_cast<uint32_t>(after - at),
                            width >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width));
      } else {
        record_flat_content(e, 0, 0);
        mark_not_plain(regions_);
      }
      at = after;
      return e.group_mode() != GroupMode::Flat;
    }
    visit_tag(e, seq.expands, regions_, seq.elements, start);
    // Nothing before `after` is visited, and the scanner has moved on to it
    // (perhaps into a later window): go on from there.
    at = after - 1;
    return false;
  }

  // Pops a finished nested sequence and hands its answer to the element of
  // the enclosing sequence that holds it.
  void finish_nested() {
    const Sequence done = sequences_.back();
    if (done.prefix_slot != UINT32_MAX) --sums_used_;
    sequences_.pop_back();
    Sequence& parent = sequences_.back();
    const FormatElement& holder = parent.elements[parent.next++];
    if (holder.is(ElementKind::BestFitting)) {
      regions_.pop_back();  // its answer is discarded
      return;
    }
    shared_breaks_.emplace(done.shared, done.expands);
    if (done.expands) {
      parent.expands = true;
      mark_top(regions_);
    }
  }

  std::vector<Region>& regions_;
  std::vector<Sequence>& sequences_;
  // The window sums of the long sequences being walked, one row each.
  std::vector<WindowSums>& sums_;
  uint32_t sums_used_ = 0;
  std::unordered_map<const void*, bool> shared_breaks_;
  size_t lists_walked_ = 0;
};

// The stacks of a walk, kept per thread between walks, so that a small
// document costs no allocation.
struct WalkStacks {
  std::vector<Region> regions;
  std::vector<Sequence> sequences;
  std::vector<WindowSums> sums;  // rows are reused from walk to walk

  // Stacks grown by a deep document past these are not kept.
  static constexpr size_t kKeptEntries = 4096;
  static constexpr size_t kKeptSumRows = 64;
  static void trim(WalkStacks& kept) {
    if (kept.regions.capacity() > kKeptEntries) std::vector<Region>().swap(kept.regions);
    if (kept.sequences.capacity() > kKeptEntries) std::vector<Sequence>().swap(kept.sequences);
    if (kept.sums.size() > kKeptSumRows) std::vector<WindowSums>().swap(kept.sums);
  }
};

// Inlined into each path, so that its classifier is inlined into its walk.
template <WindowClassifier Classify, ReadAhead kAhead = ReadAhead::On>
[[gnu::always_inline]] inline size_t walk(std::span<const FormatElement> document) {
  // The walk calls nothing that walks again, so the kept stacks are free.
  ThreadKept<WalkStacks>::Scratch stacks(&WalkStacks::trim);
  stacks->regions.clear();
  stacks->sequences.clear();
  // Typical nesting fits without growing.
  stacks->regions.reserve(64);
  stacks->sequences.reserve(16);
  return Walk<Classify, kAhead>(stacks->regions, stacks->sequences, stacks->sums).run(document);
}

#ifdef VESK_EXPAND_VECTOR512
__attribute__((target("avx512f,avx512bw"))) size_t walk_vector512(std::span<const FormatElement> document) {
  return walk<&window_classifiers::vector512>(document);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t walk_vector512_vbmi(
    std::span<const FormatElement> document) {
  return walk<&window_classifiers::vector512_vbmi>(document);
}
#endif

}  // namespace

namespace expand_paths {

size_t portable(std::span<const FormatElement> document) { return walk<&window_classifiers::portable>(document); }

size_t portable_without_read_ahead(std::span<const FormatElement> document) {
  return walk<&window_classifiers::portable, ReadAhead::Off>(document);
}

Function vector512() {
#ifdef VESK_EXPAND_VECTOR512
  if (window_classifiers::vector512_supported()) return &walk_vector512;
#endif
  return nullptr;
}

Function vector512_vbmi() {
#ifdef VESK_EXPAND_VECTOR512
  if (window_classifiers::vector512_vbmi_supported()) return &walk_vector512_vbmi;
#endif
  return nullptr;
}

}  // namespace expand_paths

size_t propagate_expand(std::span<const FormatElement> document) {
  // The fastest path this processor runs, chosen once.
  static const expand_paths::Function path = [] {
    if (const expand_paths::Function fastest = expand_paths::vector512_vbmi()) return fastest;
    const expand_paths::Function fast = expand_paths::vector512();
    return fast != nullptr ? fast : &expand_paths::portable;
  }();
  return path(document);
}

}  // namespace vesk
