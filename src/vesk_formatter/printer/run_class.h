// The elements that the printer's and the measurement's inner loops take in
// a run: those that only add columns to the current line and change no other
// state, classified by table rather than by a branch per kind.
#pragma once

#include <array>
#include <cstdint>

#include "vesk_formatter/format_element.h"

namespace vesk::printer {

/// What an element does inside a run.
enum RunClass : uint8_t {
  kRunStop = 0,     // anything else: the run ends before it
  kRunText = 1,     // text of known width on one line (printing: see `print_run_class`)
  kRunSpace = 2,    // one space: `Space`, or `SpaceOrBreak` in flat mode
  kRunNothing = 3,  // nothing: `Soft` in flat mode, `ExpandEnclosing` when printing
  kRunStatic = 4,   // static text
  kRunBreak = 5,    // printing: a line break (a line that breaks in this mode)
  kRunEmptyLine = 6,  // printing: a line break and an empty line (`Empty`)
};

/// The classes by element kind and line mode: index `kind * 4 + (detail & 3)`,
/// where the detail is the line mode of a `Line` (any value for the others).
using RunTable = std::array<uint8_t, 16 * 4>;

/// The table for `mode`. `printing` picks the printer's table, where
/// `ExpandEnclosing` prints nothing; a measurement takes it as a stop, since
/// a fill's measurement fails on it. `breaks` (printing only) lets lines that
/// break in `mode` into the run.
constexpr RunTable run_table(PrintMode mode, bool printing, bool breaks = false) {
  RunTable table{};
  auto set = [&](ElementKind kind, uint8_t value) {
    for (size_t detail = 0; detail < 4; ++detail) table[static_cast<size_t>(kind) * 4 + detail] = value;
  };
  set(ElementKind::Space, kRunSpace);
  set(ElementKind::OwnedText, kRunText);
  set(ElementKind::StaticText, kRunStatic);
  if (printing) set(ElementKind::ExpandEnclosing, kRunNothing);
  const size_t line = static_cast<size_t>(ElementKind::Line) * 4;
  if (mode == PrintMode::Flat) {
    table[line + static_cast<size_t>(LineMode::SpaceOrBreak)] = kRunSpace;
    table[line + static_cast<size_t>(LineMode::Soft)] = kRunNothing;
  } else if (breaks) {
    table[line + static_cast<size_t>(LineMode::SpaceOrBreak)] = kRunBreak;
    table[line + static_cast<size_t>(LineMode::Soft)] = kRunBreak;
  }
  if (breaks) {
    table[line + static_cast<size_t>(LineMode::Hard)] = kRunBreak;
    table[line + static_cast<size_t>(LineMode::Empty)] = kRunEmptyLine;
  }
  return table;
}

inline constexpr RunTable kPrintRunFlat = run_table(PrintMode::Flat, true);
inline constexpr RunTable kPrintRunExpanded = run_table(PrintMode::Expanded, true);
inline constexpr RunTable kPrintRunFlatBreaks = run_table(PrintMode::Flat, true, true);
inline constexpr RunTable kPrintRunExpandedBreaks = run_table(PrintMode::Expanded, true, true);
inline constexpr RunTable kMeasureRunFlat = run_table(PrintMode::Flat, false);
inline constexpr RunTable kMeasureRunExpanded = run_table(PrintMode::Expanded, false);

/// The class of `e` in `table`.
inline uint8_t run_class(const RunTable& table, const FormatElement& e) {
  return table[(static_cast<size_t>(e.kind()) << 2 | (e.kind_detail() & 3)) & (table.size() - 1)];
}

}  // namespace vesk::printer
