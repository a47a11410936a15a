// The component-script analysis: for every call of the global `$component`,
// the free identifiers of its initialiser functions, the names destructured
// from their first parameter with every use, and their direct synchronous
// writes to the `scope` object.
#pragma once

#include <string_view>

#include "tolvo_script_analysis/records.h"
#include "vesk_js_parser/parser.h"

namespace tolvo::script_analysis {

/// Analyses `source` as a JavaScript module. Never fails: a script that does
/// not parse or analyse (a text longer than `options` allow included) gives
/// the failure value.
ComponentScriptAnalysis analyze_component_script(std::string_view source, const vesk::JsParseOptions& options = {});

}  // namespace tolvo::script_analysis
