// The expand pass: marks every group whose content must break, before the
// document is printed.
//
// A forced break (a `Hard` or `Empty` line, `ExpandEnclosing`, text spanning
// lines) marks the innermost enclosing group `ExpandedByContent` (a group
// written `Expand` keeps its mode), or sets the propagate-expand flag of the
// innermost `FitsExpanded` region; an expanded group forces a break in turn,
// so outer groups are marked when the inner group ends. Breaks inside
// `BestFitting` variants never reach groups outside the element; breaks
// inside `BestFitParenthesize` and `FitsExpanded` regions do not count for
// the content around them. Tags inside a shared list are marked in place, at
// the list's first walk; later uses reuse the cached answer.
//
// The pass also records in each group's start tag whether its content is
// plain, and then the content's span and flat width
// (`FormatElement::flat_content_span`), so that the printer can measure it
// without reading it.
#pragma once

#include <cstddef>
#include <span>

#include "vesk_formatter/format_element.h"

namespace vesk {

/// Marks the groups of `document` in place (also inside shared lists) and
/// returns the number of shared lists walked (each at most once). Walks with
/// explicit stacks, never recursing per nesting level.
size_t propagate_expand(std::span<const FormatElement> document);

/// The paths behind `propagate_expand`: one walk, compiled once per window
/// classifier (window_classifiers.h), which finds the elements to visit one
/// at a time, eight at a time with 512-bit vector instructions, or, where
/// the processor also permutes bytes, sixteen at a time. The paths differ in
/// nothing else. The fastest that the processor offers is chosen once per
/// process; declared here so that tests and benchmarks can hold each to the
/// same results.
namespace expand_paths {

size_t portable(std::span<const FormatElement> document);

/// The portable path without reading its sequences ahead
/// (element_read_ahead.h): what the read-ahead gains, for its benchmark
/// line, and held to the same results by the tests.
size_t portable_without_read_ahead(std::span<const FormatElement> document);

/// The vector paths; nullptr when this processor (or this build) cannot run
/// the one asked for.
using Function = size_t (*)(std::span<const FormatElement> document);
Function vector512();
Function vector512_vbmi();

}  // namespace expand_paths

}  // namespace vesk
