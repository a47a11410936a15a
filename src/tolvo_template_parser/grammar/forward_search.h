// ForwardSearch: the next occurrence of one literal, remembering its last answer.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

/// Returned when a literal does not occur after the position.
inline constexpr vesk::TextSize kNotFound = std::numeric_limits<vesk::TextSize>::max();

/// Finds the first occurrence of a fixed literal at or after a position of a
/// fixed text. It remembers the last answer: after finding the occurrence at
/// `found` from `from`, every query in [from, found] is answered at once (no
/// occurrence starts in between), so a grammar that searches the same stretch
/// again and again from ever later positions, as with many unclosed "<!--",
/// pays for the stretch once.
class ForwardSearch {
 public:
  /// With `reach`, each answer notes there how far it read: one past the
  /// occurrence found, or one past the end when there is none (the answer
  /// then depends on where the text ends).
  ForwardSearch(std::string_view text, std::string_view literal, vesk::TextSize* reach = nullptr)
      : text_(text), literal_(literal), reach_(reach) {}

  /// Offset of the first occurrence starting at or after `pos`, or `kNotFound`.
  vesk::TextSize next(vesk::TextSize pos) {
    if (!(from_ != kNotFound && from_ <= pos && pos <= found_)) {
      size_t at = text_.find(literal_, pos);
      from_ = pos;
      found_ = at == std::string_view::npos ? kNotFound : static_cast<vesk::TextSize>(at);
    }
    if (reach_ != nullptr) {
      const vesk::TextSize read = found_ == kNotFound ? static_cast<vesk::TextSize>(text_.size()) + 1
                                                      : found_ + static_cast<vesk::TextSize>(literal_.size());
      if (*reach_ < read) *reach_ = read;
    }
    return found_;
  }

  /// As `next`, but the end of the text where there is no occurrence.
  vesk::TextSize next_or_end(vesk::TextSize pos) {
    vesk::TextSize at = next(pos);
    return at == kNotFound ? static_cast<vesk::TextSize>(text_.size()) : at;
  }

 private:
  std::string_view text_;
  std::string_view literal_;
  vesk::TextSize from_ = kNotFound;
  vesk::TextSize found_ = kNotFound;
  vesk::TextSize* reach_;
};

}  // namespace tolvo::peg
