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

#include "vesk_formatter/expand_window.h"
#include "vesk_formatter/format_element.h"

namespace vesk {

/// Marks the groups of `document` in place (also inside shared lists) and
/// returns the number of shared lists walked (each at most once). Walks with
/// explicit stacks, never recursing per nesting level. Finds the elements to
/// visit with `classify_window` (expand_window.h).
size_t propagate_expand(std::span<const FormatElement> document);

/// `propagate_expand` with the window classifier `classify` rather than the
/// fastest this processor offers; the results are the same for every
/// classifier. For tests and benchmarks of the classifiers.
size_t propagate_expand_with(std::span<const FormatElement> document, window_paths::Classifier classify);

}  // namespace vesk
