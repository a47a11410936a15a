// The formatter's entry for a whole template text: the passes, then the
// proofs the result must pass before it is handed back.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// Formats the template `text` (UTF-8) and proves the result, in this order:
/// a second run over `text` gives the same bytes; the contract projections
/// of input and output are equal; the output parses, and its inventory keeps
/// the input's template and markup comments, the bytes under its protected
/// ranges and its verbatim bodies; a run over the output changes nothing.
/// The first run's failure comes back unchanged (a parse failure with its
/// diagnostic), as does a failure to build the output's inventory; every
/// failed proof is an `Invariant` failure without range. The two runs over
/// `text` share nothing but the text; the run over the output starts from the
/// output's inventory that the checks built.
std::expected<std::string, TemplateFormatFailure> format_source(std::string_view text);

}  // namespace tolvo::template_formatter
