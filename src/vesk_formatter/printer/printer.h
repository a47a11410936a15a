// The printer: lays a finished document out within a line width and writes
// it as text.
//
// One walk over the document, front to back, with an explicit call stack of
// print arguments and a queue of element slices: at each group the printer
// measures whether the content fits flat on the rest of the line (measure.h)
// and prints it flat or expanded; it also picks among best-fitting variants,
// fills lines item by item, defers line suffixes to the end of the line,
// writes indentation lazily (so empty lines carry none), writes the chosen
// line ending for every break and records source markers and verbatim
// ranges. Nothing recurses per nesting level of the document. Run the expand
// pass (propagate_expand.h) over the document first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/format_error.h"
#include "vesk_formatter/printer_options.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// From `dest` on, the output corresponds to the source from `source` on.
struct SourceMarkerRecord {
  TextSize source;
  TextSize dest;
  friend bool operator==(SourceMarkerRecord, SourceMarkerRecord) = default;
};

/// The printed text and what the printer recorded while writing it.
struct Printed {
  std::string code;
  std::vector<SourceMarkerRecord> source_markers;
  std::vector<TextRange> verbatim_ranges;  // output ranges copied verbatim from the source
  std::optional<TextRange> range;          // always none from this printer
};

/// Prints `document` with `options`. `source` is the text the document's
/// source slices refer to; `capacity` the output size the caller expects
/// (the output starts with room for a quarter more, rounded up to a power of
/// two, and grows when it needs to). A
/// malformed document gives its `InvalidDocument`, and nothing is printed.
std::expected<Printed, PrintError> print_document(std::span<const FormatElement> document, std::string_view source,
                                                  PrinterOptions options, size_t capacity);

}  // namespace vesk
