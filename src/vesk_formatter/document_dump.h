// A readable dump of a document for tests and tools: one element per line,
// the content of regions, shared lists and variants indented.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vesk_formatter/format_element.h"

namespace vesk {

/// One element's line, e.g. `StartGroup(#3, Flat)`, `StaticText("(")`,
/// `Line(SpaceOrBreak)`; with `source`, a source slice shows its text.
std::string element_debug_text(const FormatElement& element, std::string_view source = {});

/// The whole document, one element per line with two spaces of indentation
/// per open region; a shared list or best-fitting element opens with
/// `Shared [` or `BestFitting(<mode>) [` and closes with `]`. Nested lists
/// are walked with an explicit stack.
std::string dump_document(std::span<const FormatElement> document, std::string_view source = {});

}  // namespace vesk
