// The browser-source analysis: wrap, parse, analyse, keep the unresolved
// references inside the snippet and shift them back to its offsets.
#include "tolvo_script_analysis/browser_source.h"

#include <string>

#include "tolvo_script_analysis/free_identifiers.h"
#include "vesk_js_scope/scope_analysis.h"

namespace tolvo::script_analysis {
namespace {

// Finds the free identifiers of a snippet by placing it in an async function, parsing the result
// as a module and running scope analysis on it. References that resolve nowhere and lie wholly
// within the snippet are kept, with the prefix length subtracted from their offsets. A size, parse
// or scope failure ends in the same empty result with `ok` false.
constexpr std::string_view kExpressionPrefix = "async function __tolvo_browser_expression__() { return (\n";
// The leading newline ends a `//` comment on the snippet's last line, which would otherwise
// swallow the closing text.
constexpr std::string_view kExpressionSuffix = "\n); }";
constexpr std::string_view kStatementPrefix = "async function __tolvo_browser_expression__() {\n";
constexpr std::string_view kStatementSuffix = "\n}";
static_assert(kExpressionPrefix.size() == 57 && kExpressionSuffix.size() == 5);
static_assert(kStatementPrefix.size() == 48 && kStatementSuffix.size() == 2);

}  // namespace

std::optional<BrowserSourceMode> browser_source_mode(std::string_view name) {
  if (name == "expression") return BrowserSourceMode::Expression;
  if (name == "statement") return BrowserSourceMode::Statement;
  return std::nullopt;
}

std::string_view browser_source_prefix(BrowserSourceMode mode) {
  return mode == BrowserSourceMode::Expression ? kExpressionPrefix : kStatementPrefix;
}

std::string_view browser_source_suffix(BrowserSourceMode mode) {
  return mode == BrowserSourceMode::Expression ? kExpressionSuffix : kStatementSuffix;
}

BrowserSourceAnalysis analyze_browser_source(std::string_view input, BrowserSourceMode mode,
                                             const vesk::JsParseOptions& options) {
  const std::string_view prefix = browser_source_prefix(mode);
  const std::string_view suffix = browser_source_suffix(mode);
  // The wrapped text must fit the parser's offsets; the parser refuses
  // longer texts too, but the buffer is not even built for them.
  const uint64_t wrapped_size = uint64_t{prefix.size()} + input.size() + suffix.size();
  if (wrapped_size > options.max_source_bytes || wrapped_size > UINT32_MAX) return {};
  std::string wrapped;
  wrapped.reserve(wrapped_size);
  wrapped.append(prefix).append(input).append(suffix);

  const vesk::JsParsedProgram parsed = vesk::parse_js_module(wrapped, options);
  if (!parsed.ok()) return {};
  const vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
  if (!analysis.ok()) return {};

  BrowserSourceAnalysis result;
  result.ok = true;
  // The snippet occupies [low, high) of the wrapped text. In expression mode `low` is 57, so an
  // input of `foo` sits at 57 to 60 and is reported as 0 to 3.
  const uint64_t low = prefix.size();
  const uint64_t high = low + input.size();
  for (const vesk::JsUnresolvedName& group : analysis.unresolved()) {
    for (uint32_t id : group.references) {
      const vesk::JsNode* node = analysis.references[id].node;
      // Empty nodes are dropped, as is any reference reaching into the wrapper; the lower bound
      // also keeps the subtraction from going below zero.
      if (node->start < node->end && node->start >= low && node->end <= high)
        result.free_identifiers.push_back({std::string(group.name), node->start - low, node->end - low});
    }
  }
  // References arrive grouped by name, so they are sorted to give the order the result promises.
  sort_free_identifiers(result.free_identifiers);
  return result;
}

}  // namespace tolvo::script_analysis
