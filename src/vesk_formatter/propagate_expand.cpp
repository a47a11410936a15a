// The expand pass with a stack of enclosing regions and a stack of element
// sequences being walked.
#include "vesk_formatter/propagate_expand.h"

#include <array>
#include <unordered_map>
#include <vector>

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
struct Sequence {
  std::span<const FormatElement> elements;
  size_t next;
  bool expands;
  const void* shared;  // the list's identity, for a shared list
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

void mark_top(std::vector<Region>& regions) {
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
bool visit_tag(const FormatElement& e, bool& expands, std::vector<Region>& regions) {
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

}  // namespace

size_t propagate_expand(std::span<const FormatElement> document) {
  std::vector<Region> regions;
  std::vector<Sequence> walk;
  std::unordered_map<const void*, bool> shared_breaks;
  size_t lists_walked = 0;
  walk.push_back({document, 0, false, nullptr});
  for (;;) {
    Sequence& seq = walk.back();
    bool descended = false;  // a nested sequence was pushed: walk it first
    const size_t size = seq.elements.size();
    // The position is kept in a register while the walk stays in this
    // sequence, and stored back before a nested one is pushed.
    const FormatElement* const items = seq.elements.data();
    size_t next = seq.next;
    while (next < size) {
      const FormatElement& e = items[next];
      // The pass reads the document once, front to back: fetch ahead of the
      // hardware prefetcher, which stops at page boundaries.
      __builtin_prefetch(items + next + 160);
      if (inert(e)) {
        ++next;
        continue;
      }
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
          walk.push_back({e.shared_elements(), 0, false, e.shared_identity()});
          descended = true;  // the element is finished when its list is
          break;
        }
        case ElementKind::BestFitting:
          seq.next = next;
          regions.push_back({Region::Kind::BestFitting, false, nullptr});
          walk.push_back({e.variants(), 0, false, nullptr});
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

}  // namespace vesk
