// The room of an expression element: the width the provider formats its
// expression at, and whether the pass may write it on one line. One
// measure serves every element of every shape; the planner finds the
// column and the rest of the line it is measured with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/expression_runs.h"

namespace tolvo::template_formatter {

/// The width an expression element is formatted at when its "{{" stands at
/// `column` of its output line and `suffix` characters follow its "}}" on
/// that line: 100 less both and the six characters of "{{ " and " }}",
/// never below 0. The column is where the pass's output puts the "{{"; the
/// suffix is what that output line keeps after the "}}", up to its first
/// line break (one the text keeps or one the pass makes) or the name of a
/// start tag the pass breaks. Two elements are measured otherwise: one
/// right at the start of an element's body from its parent's column, and
/// one that shares its line with another expression element from its
/// line's indentation with nothing after it, so that a line of many stays
/// one line.
uint64_t expression_width(uint64_t column, uint64_t suffix);

/// Which expression elements the text a run of the passes starts from (the
/// caller's) writes over lines, by their order in the text: no pass adds,
/// drops or reorders an element, so the n-th element of every later text
/// is the caller's n-th. A pass writes an element on one line when the
/// caller wrote it so and its expression fits the room the pass measures
/// for it, whatever an earlier pass made of it. Read from the pass's own
/// text instead, an element that an earlier pass broke for the room the
/// layout of that pass left it (a start tag not broken yet, a body not
/// opened yet, a tag comment whose tag it could not place) would stay
/// broken for good, though its one-line form fits the line the output
/// gives it; so the passes settle on the line the output gives it.
///
/// The caller's lines serve the first `kPlans` plans of a run; the plans
/// after them write each element on the lines their text has it on, as an
/// element that its own layout moves would otherwise go on and on: joined,
/// it leaves a tag after it far out on its line, whose code value breaks
/// and leaves the element the room of a short line, and broken, the value
/// joins on the short line the element's last line leaves it, and the
/// element is left the room of the long one. Such an element stays as the
/// last plan served left it, and the run settles.
///
/// An element the caller writes on one line, once an earlier pass wrote it
/// over lines, is formatted from the caller's text of its expression, not
/// from what that pass wrote: the provider keeps a call it broke over lines
/// with a trailing comma broken (the comma it added says so), so formatted
/// from that text it would stay broken on any line, or exploded for the
/// room of a line the output does not give it.
class CallerLines {
 public:
  /// How many plans of a run the caller's lines serve.
  static constexpr uint64_t kPlans = 4;
  /// Counts a plan of the run: whether the caller's lines serve it.
  bool serve_plan() { return ++plans_ <= kPlans; }
  /// Whether the lines are noted.
  bool known() const { return known_; }
  /// Notes the lines of the elements `runs` finds in `text`, the caller's,
  /// and a copy of the expressions of those on one line.
  void note(ExpressionRuns& runs, std::string_view text);
  /// Whether the caller writes the element at `order` over lines; none when
  /// the lines are not noted or the caller's text holds another number of
  /// elements than `count`.
  std::optional<bool> over_lines(size_t order, size_t count) const {
    if (!known_ || count != over_lines_.size() || order >= count) return std::nullopt;
    return over_lines_[order] != 0;
  }
  /// The caller's text of the expression of the element at `order`, as
  /// `over_lines` finds the element.
  std::optional<std::string_view> expression(size_t order, size_t count) const {
    if (!known_ || count != over_lines_.size() || order >= count) return std::nullopt;
    if (over_lines_[order] != 0) return std::nullopt;
    const auto [start, end] = values_[order];
    return std::string_view(expressions_).substr(start, end - start);
  }

 private:
  bool known_ = false;
  uint64_t plans_ = 0;
  std::vector<uint8_t> over_lines_;
  // The expressions of the elements on one line, one after the other, and
  // each element's place in it (empty for one over lines).
  std::string expressions_;
  std::vector<std::pair<uint64_t, uint64_t>> values_;
};

/// The lines of the expression elements of one pass's text: how the
/// caller writes each (`CallerLines`) and how this text does.
class ExpressionLines {
 public:
  /// `caller` may be null: each element is then written as this text has it.
  ExpressionLines(ExpressionRuns& runs, std::string_view text, const CallerLines* caller)
      : runs_(runs), text_(text), caller_(caller) {}

  /// Whether the pass writes the element `token` (its text), which starts
  /// at `start`, over lines even where its expression fits one line: the
  /// caller writes it so.
  bool over_lines(uint64_t start, std::string_view token);
  /// The text the expression of the element `token` (its text), which
  /// starts at `start`, is formatted from: the caller's when the caller
  /// writes the element on one line and this text over lines, else `value`,
  /// this text's.
  std::string_view expression(uint64_t start, std::string_view value, std::string_view token);
  /// Whether every element from `start` to `end` stands in this text on as
  /// many lines as the caller writes it on (one, or more): the plan of what
  /// holds them then reads nothing of the caller's text but this text.
  bool as_the_caller_writes(uint64_t start, uint64_t end);

 private:
  ExpressionRuns& runs_;
  std::string_view text_;
  const CallerLines* caller_;
  // The starts of the elements this text writes otherwise than the caller
  // (on one line or over lines), ascending; made at the first question.
  std::optional<std::vector<uint64_t>> unlike_caller_;
};

}  // namespace tolvo::template_formatter
