// The printer's call stack: one frame of print arguments per open region,
// and the layered stack through which a measurement reads it unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/format_error.h"
#include "vesk_formatter/printer_options.h"

namespace vesk::printer {

/// The indentation of a frame: a level in indentation units, optionally
/// followed by an alignment of `align` spaces.
struct Indentation {
  uint16_t level = 0;
  uint8_t align = 0;
  bool aligned = false;

  bool is_empty() const { return level == 0 && !aligned; }
  /// One level more: an alignment becomes two levels with tabs, and one level
  /// with the same alignment with spaces.
  Indentation indented(IndentStyle style) const {
    if (!aligned) return {add_level(level, 1), 0, false};
    if (style == IndentStyle::Tab) return {add_level(level, 2), 0, false};
    return {add_level(level, 1), align, true};
  }
  /// Aligned by `count` spaces: an existing alignment becomes a level.
  Indentation aligned_by(uint8_t count) const;
  /// One level less, or the level without its alignment.
  Indentation dedented_one_level() const;
  /// The columns it takes.
  uint32_t columns(uint8_t indent_width) const { return uint32_t{indent_width} * level + align; }
  friend bool operator==(Indentation, Indentation) = default;

  /// `level + more`, saturating.
  static uint16_t add_level(uint16_t level, uint16_t more) {
    return level > UINT16_MAX - more ? UINT16_MAX : static_cast<uint16_t>(level + more);
  }
};

/// How a measurement treats lines after the first.
enum class FitsMeasure : uint8_t {
  FirstLineFits = 0,             // stops successfully at the first line break
  EveryLineFits = 1,             // measures every line
  EveryLineOverflowAllowed = 2,  // as `EveryLineFits`, but overlong text does not fail
};

/// The kind of a frame: a tag kind, or the root.
inline constexpr uint8_t kRootKind = 0xFF;

/// The print arguments of one region (64 bits).
struct Frame {
  Indentation indentation;
  PrintMode mode = PrintMode::Expanded;
  FitsMeasure measure = FitsMeasure::FirstLineFits;
  uint8_t kind = kRootKind;
  bool resumes_fill = false;  // an entry of a fill whose layout continues after it

  bool is_root() const { return kind == kRootKind; }
  TagKind tag_kind() const { return static_cast<TagKind>(kind); }
  Frame of_kind(TagKind k) const {
    Frame f = *this;
    f.kind = static_cast<uint8_t>(k);
    f.resumes_fill = false;
    return f;
  }
  Frame with_mode(PrintMode m) const {
    Frame f = *this;
    f.mode = m;
    return f;
  }
  Frame with_measure(FitsMeasure m) const {
    Frame f = *this;
    f.measure = m;
    return f;
  }
};
static_assert(sizeof(Frame) == 8);

/// The root frame: no indentation, expanded, first line fits.
inline constexpr Frame kRootFrame{};

/// The error for an end tag of `end_kind` that finds `top` on the stack
/// (none: an empty stack).
InvalidDocument pop_mismatch(TagKind end_kind, const Frame* top);
/// The error for a region of `kind` that is left open, with `top` on top.
InvalidDocument unclosed_region(TagKind kind, const Frame& top);

/// A call stack layered over another one: pushes go to its own frames; when
/// those are used up, the frames below are read (and popped) without changing
/// them.
class LayeredStack {
 public:
  LayeredStack(std::vector<Frame>& own, const std::vector<Frame>& below) : own_(own), below_(below), rest_(below.size()) {}

  void push(Frame frame) { own_.push_back(frame); }
  /// The top frame; stops with "Expected `stack` to never be empty." when
  /// there is none.
  const Frame& top() const {
    if (!own_.empty()) return own_.back();
    if (rest_ == 0) [[unlikely]] stop_empty();
    return below_[rest_ - 1];
  }
  /// Pops the frame of a region of `kind`, or fails as the printer does.
  std::expected<Frame, InvalidDocument> pop(TagKind kind);
  /// Pops the top frame when it is one of a region of `kind`; false (and
  /// nothing popped) otherwise.
  bool pop_if(TagKind kind) {
    const Frame* top = !own_.empty() ? &own_.back() : rest_ > 0 ? &below_[rest_ - 1] : nullptr;
    if (top == nullptr || top->is_root() || top->tag_kind() != kind) return false;
    if (!own_.empty()) {
      own_.pop_back();
    } else {
      --rest_;
    }
    return true;
  }

 private:
  [[noreturn]] static void stop_empty();

  std::vector<Frame>& own_;
  const std::vector<Frame>& below_;
  size_t rest_;  // frames of `below_` not yet popped
};

}  // namespace vesk::printer
