// The browser-source analysis: the free identifiers of one Alpine expression
// or statement, placed in a wrapper function that makes it a module.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "tolvo_script_analysis/records.h"
#include "vesk_js_parser/parser.h"

namespace tolvo::script_analysis {

/// Which wrapper a snippet goes into.
enum class BrowserSourceMode { Expression, Statement };

/// The mode named exactly "expression" or "statement", else none.
std::optional<BrowserSourceMode> browser_source_mode(std::string_view name);

/// The wrapper's prefix and suffix (plain ASCII) of `mode`.
std::string_view browser_source_prefix(BrowserSourceMode mode);
std::string_view browser_source_suffix(BrowserSourceMode mode);

/// The result: `ok` and, when ok, the free identifiers with offsets into
/// the snippet, sorted by (start, end, name).
struct BrowserSourceAnalysis {
  bool ok = false;
  std::vector<FreeIdentifier> free_identifiers;
};

/// Analyses `input` wrapped for `mode`. Never fails: a snippet that does not
/// parse or analyse (or a wrapped text longer than `options` allow) gives
/// ok false.
BrowserSourceAnalysis analyze_browser_source(std::string_view input, BrowserSourceMode mode,
                                             const vesk::JsParseOptions& options = {});

}  // namespace tolvo::script_analysis
