// The windows of the expand pass: which of 64 elements the walk must visit,
// and the sums it keeps along a sequence for the plain content of groups.
//
// Most elements (texts on one line, spaces, soft lines, tags of regions the
// pass does not track) mean nothing to the pass. A window classifier reads
// up to 64 elements at once and sets a bit for each the walk must visit, so
// that the walk jumps from one to the next without a branch per element; it
// also sets a bit for each tag of a group the walk may settle within the
// window, and writes the exclusive sums of the window (width printed flat,
// start tags less end tags). Classifiers differ only in speed: the walk
// settles groups and marks regions itself, the same for every classifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vesk_formatter/format_element.h"

namespace vesk {

// The sums the walk keeps along a sequence, for the plain content of groups
// (format_element.h, `flat_content_span`): the width of the elements printed
// flat, and the start tags less the end tags.
struct Totals {
  uint64_t width = 0;
  int64_t balance = 0;
};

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
  // The start tags of groups without an id written `Flat`, and the end tags
  // of groups: the walk settles such a group when both its tags lie in the
  // window with nothing to visit between them.
  uint64_t group_starts = 0;
  uint64_t group_ends = 0;
  Totals before;
  uint64_t sum = 0;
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
// vector classifiers' last lanes). Kept in one of two forms: packed, or,
// where no element of a whole window is 2^26 columns wide or more (so that
// the window's width fits in 32 bits), narrow: the widths alone, half the
// size, the tags being counted from bit masks of the window.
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
// mode or tag number: most elements mean nothing, and a table lookup lets
// the walk pass them without a branch per kind.
enum Role : uint8_t {
  kInert = 0,
  kInertUnlessSpansLines = 1,  // text: a break when it spans lines
  kVisit = 2,                  // everything else goes through the walk's switch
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
inline constexpr KindTable kRoles = role_table();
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
inline constexpr KindTable kPlainClasses = plain_table();

// The first eight bytes of a group's start and end tags (kind, tag number,
// group mode, run key, group id) for a group without an id written `Flat`,
// with the run key cleared, and the mask of the bytes compared (the run key
// is not).
constexpr uint64_t kGroupHeadCompared = ~(uint64_t{0xFF} << (8 * FormatElement::kRunKeyOffset));
constexpr uint64_t plain_group_tag_head(bool end) {
  static_assert(FormatElement::kWordPayloadOffset == 4, "the group id fills the upper half");
  return uint64_t{static_cast<uint8_t>(ElementKind::Tag)} << (8 * FormatElement::kKindOffset) |
         uint64_t{static_cast<uint8_t>(static_cast<uint8_t>(TagKind::Group) * 2 + (end ? 1 : 0))}
             << (8 * FormatElement::kDetailOffset) |
         uint64_t{static_cast<uint8_t>(GroupMode::Flat)} << (8 * FormatElement::kBytePayloadOffset) |
         uint64_t{static_cast<uint32_t>(GroupId::None)} << (8 * FormatElement::kWordPayloadOffset);
}

inline uint64_t plain_value(const FormatElement& e) {
  const uint8_t cls = kind_entry(kPlainClasses, e);
  // A text spanning lines (raw width 0) adds nothing; it expands the group.
  const uint32_t raw = e.width().raw();
  const uint64_t text = cls == kTextWidth && raw != 0 ? raw - 1 : 0;
  return text + uint64_t{cls == kOneColumn} + (uint64_t{cls == kStartTag} << kStartShift) +
         (uint64_t{cls == kEndTag} << kEndShift);
}

/// A window classifier (window_classifiers.h): classifies items[0, count),
/// a window of 1 to 64 elements that lies inside its sequence. Fills
/// `window.bits` (the elements to visit: every element whose role is not
/// `kInert`, and texts spanning lines), `window.quiet` (those of them whose
/// role is `kBreak` or `kNotPlain`, or texts spanning lines),
/// `window.group_starts` and `window.group_ends`, `window.narrow` and, for
/// narrow sums, the tag masks, and the window's exclusive sums in `sums`.
using WindowClassifier = void (*)(const FormatElement* items, size_t count, WindowSums& sums, VisitWindow& window);

}  // namespace vesk
