// Everything a print gives (text, source markers, verbatim ranges) as one
// text, for tests that compare two prints of a document.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vesk_formatter/printer/printer.h"

namespace vesk_test {

/// The printed text of `document`, then a line of its source markers
/// (source>output) and one of its verbatim ranges, or "error: " and the
/// display text of its error.
inline std::string printed_form(std::span<const vesk::FormatElement> document, std::string_view source,
                                vesk::PrinterOptions options) {
  auto printed = vesk::print_document(document, source, options, source.size());
  if (!printed) return "error: " + vesk::display_text(printed.error());
  std::string form = printed->code + "\nmarkers:";
  for (const auto& marker : printed->source_markers)
    form += " " + std::to_string(marker.source) + ">" + std::to_string(marker.dest);
  form += "\nverbatim:";
  for (const auto& range : printed->verbatim_ranges)
    form += " " + std::to_string(range.start()) + ".." + std::to_string(range.end());
  return form;
}

}  // namespace vesk_test
