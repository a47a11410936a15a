// The elements that the printer's and the measurement's inner loops take in
// a run: those that only add columns to the current line and change no other
// state, classified by table rather than by a branch per kind.
#pragma once

#include <array>
#include <cstdint>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/printer/call_stack.h"

namespace vesk::printer {

/// What an element does inside a run. The three classes that only add to
/// the line come first, so that one comparison (`is_run_addition`) tells
/// them from the rest.
enum RunClass : uint8_t {
  kRunText = 0,       // text on one line: printing, inside the element; measuring, any
  kRunSpace = 1,      // one space: `Space`, or `SpaceOrBreak` in flat mode
  kRunNothing = 2,    // nothing: `Soft` in flat mode, `ExpandEnclosing` when printing
  kRunStop = 3,       // anything else: the run ends before it
  kRunCopied = 4,     // printing: a text on one line copied by its length
  kRunSlice = 5,      // printing: a source slice on one line
  kRunBreak = 6,      // printing: a line break (a line that breaks in this mode)
  kRunEmptyLine = 7,  // printing: a line break and an empty line (`Empty`)
};

/// Whether `cls` is text, a space or nothing.
constexpr bool is_run_addition(uint8_t cls) { return cls <= kRunNothing; }

/// The classes by element kind and run shape: index `shape * 16 + kind`, an
/// element's `run_key()`, where the shape is its `run_shape()` (the
/// `TextShape` of a text, the line mode of a `Line`). Every byte has an
/// entry (those that are no key stop), so that a key indexes the table
/// without a mask.
using RunTable = std::array<uint8_t, 256>;

/// The table for `mode`. `printing` picks the printer's table, where
/// `ExpandEnclosing` prints nothing (a measurement takes it as a stop, since
/// a fill's measurement fails on it) and texts run by where their bytes
/// are; a measurement takes every text on one line. `breaks` (printing only) lets
/// lines that break in `mode` into the run.
constexpr RunTable run_table(PrintMode mode, bool printing, bool breaks = false) {
  RunTable table{};
  table.fill(kRunStop);
  auto at = [&](ElementKind kind, auto shape) -> uint8_t& {
    return table[static_cast<size_t>(shape) * 16 + static_cast<size_t>(kind)];
  };
  for (size_t shape = 0; shape < 4; ++shape) at(ElementKind::Space, shape) = kRunSpace;
  if (printing) {
    at(ElementKind::ExpandEnclosing, 0) = kRunNothing;
    at(ElementKind::OwnedText, TextShape::Inline) = kRunText;
    at(ElementKind::OwnedText, TextShape::OneLine) = kRunCopied;
    at(ElementKind::StaticText, TextShape::Inline) = kRunText;
    at(ElementKind::StaticText, TextShape::OneLine) = kRunCopied;
    at(ElementKind::SourceCodeSlice, TextShape::OneLine) = kRunSlice;
  } else {
    for (ElementKind kind : {ElementKind::StaticText, ElementKind::OwnedText, ElementKind::SourceCodeSlice}) {
      for (TextShape shape : {TextShape::Inline, TextShape::OneLine, TextShape::Empty}) at(kind, shape) = kRunText;
    }
  }
  if (mode == PrintMode::Flat) {
    at(ElementKind::Line, LineMode::SpaceOrBreak) = kRunSpace;
    at(ElementKind::Line, LineMode::Soft) = kRunNothing;
  } else if (breaks) {
    at(ElementKind::Line, LineMode::SpaceOrBreak) = kRunBreak;
    at(ElementKind::Line, LineMode::Soft) = kRunBreak;
  }
  if (breaks) {
    at(ElementKind::Line, LineMode::Hard) = kRunBreak;
    at(ElementKind::Line, LineMode::Empty) = kRunEmptyLine;
  }
  return table;
}

inline constexpr RunTable kPrintRunFlat = run_table(PrintMode::Flat, true);
inline constexpr RunTable kPrintRunExpanded = run_table(PrintMode::Expanded, true);
inline constexpr RunTable kPrintRunFlatBreaks = run_table(PrintMode::Flat, true, true);
inline constexpr RunTable kPrintRunExpandedBreaks = run_table(PrintMode::Expanded, true, true);
inline constexpr RunTable kMeasureRunFlat = run_table(PrintMode::Flat, false);
inline constexpr RunTable kMeasureRunExpanded = run_table(PrintMode::Expanded, false);

/// The keys that a table classes as additions, one bit per key. Every key
/// an element carries is below 64 (a shape below 4 times 16, plus a kind
/// below 16), so that a run's inner loop tells an addition by testing a bit
/// of a mask it keeps in a register: the element's key byte is then the
/// only load before the branch, where the table would add a second one.
using AdditionMask = uint64_t;

constexpr AdditionMask addition_mask(const RunTable& table) {
  AdditionMask mask = 0;
  for (size_t key = 0; key < 64; ++key)
    if (is_run_addition(table[key])) mask |= AdditionMask{1} << key;
  // Keys from 64 on are never carried; the tables stop on all of them.
  for (size_t key = 64; key < table.size(); ++key)
    if (table[key] != kRunStop) return 0;
  return mask;
}

inline constexpr AdditionMask kPrintAdditionsFlat = addition_mask(kPrintRunFlat);
inline constexpr AdditionMask kPrintAdditionsExpanded = addition_mask(kPrintRunExpanded);
inline constexpr AdditionMask kMeasureAdditionsFlat = addition_mask(kMeasureRunFlat);
inline constexpr AdditionMask kMeasureAdditionsExpanded = addition_mask(kMeasureRunExpanded);
static_assert(kPrintAdditionsFlat != 0 && kPrintAdditionsExpanded != 0 && kMeasureAdditionsFlat != 0 &&
              kMeasureAdditionsExpanded != 0);
static_assert(addition_mask(kPrintRunFlatBreaks) == kPrintAdditionsFlat &&
              addition_mask(kPrintRunExpandedBreaks) == kPrintAdditionsExpanded);

/// Whether `e` is an addition by `mask` (that of its table).
inline bool is_run_addition(AdditionMask mask, const FormatElement& e) { return (mask >> e.run_key()) & 1; }

/// What a measurement's run reads from the frame on top of its stack: its
/// mode and measure mode, the class table of the mode, and the width past
/// which text ends the measurement. Every scan that measures ahead (the
/// measurement's run, and the printer's look at the rest of a line) loads it
/// with `measure_run_frame` whenever the frame on top changes.
struct MeasureRunFrame {
  const RunTable* table;
  AdditionMask additions;  // the additions of `table`
  PrintMode mode;
  FitsMeasure measure;
  uint32_t limit;  // `UINT32_MAX` when overlong text does not fail
};

/// The run frame of a frame in `mode` with `measure`, on lines of
/// `line_width` columns.
inline MeasureRunFrame measure_run_frame(PrintMode mode, FitsMeasure measure, uint16_t line_width) {
  static constexpr const RunTable* kTables[2] = {&kMeasureRunFlat, &kMeasureRunExpanded};
  static constexpr AdditionMask kAdditions[2] = {kMeasureAdditionsFlat, kMeasureAdditionsExpanded};
  return {kTables[static_cast<size_t>(mode) & 1], kAdditions[static_cast<size_t>(mode) & 1], mode, measure,
          measure == FitsMeasure::EveryLineOverflowAllowed ? UINT32_MAX : uint32_t{line_width}};
}
inline MeasureRunFrame measure_run_frame(const Frame& frame, uint16_t line_width) {
  return measure_run_frame(frame.mode, frame.measure, line_width);
}

/// The class of `e` in `table`.
inline uint8_t run_class(const RunTable& table, const FormatElement& e) {
  static_assert(static_cast<size_t>(ElementKind::Tag) < 16);
  static_assert(sizeof(e.run_key()) == 1 && std::tuple_size_v<RunTable> == 256);
  return table[e.run_key()];
}

}  // namespace vesk::printer
