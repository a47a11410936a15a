// The compile driver: one whole compile of a project from its request and
// the compiler's cache.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/compiler_state.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// The counts of one compile.
struct CompileStats {
  uint64_t parsed_catalogs = 0;       // authored catalogs parsed by this call
  uint64_t reused_catalogs = 0;       // authored catalogs whose cached parse was used
  uint64_t invalidated_catalogs = 0;  // cached parses replaced because the source changed
  uint64_t evicted_catalogs = 0;      // cache entries no catalog of the request names
  uint64_t linked_outputs = 0;        // (active locale, public output) pairs linked

  bool operator==(const CompileStats&) const = default;
};

/// What a successful compile gives: the checked registry with its revision
/// and the counts. The compiled bundles, manifest, source maps, diagnostics
/// and revision join it with the passes that make them.
struct CompileResult {
  CompileStats stats;
  FormatRegistrySpec formats;    // validated
  std::string formats_revision;  // of `formats`
};

/// A pass of the driver that this build does not have yet; the call ends
/// there rather than report a success it has not earned.
struct PassNotBuilt {
  std::string pass;  // "link-unit import", "catalog intake"
};

/// Why a compile stopped.
using CompileFailure = std::variant<I18nError, PassNotBuilt>;

/// Compiles `request` (taken over) with the cache of `state`, stopping at
/// the first error: schema version 1, a non-empty `active_locales`, link
/// units, every locale canonical (active locales unique), fallbacks naming
/// known locales without repeats, the format registry. Errors of the steps
/// here carry only code and message. The cache is neither read nor changed
/// by these steps.
std::expected<CompileResult, CompileFailure> compile_catalog_graph(CompilerState& state, CompileRequest request);

}  // namespace tolvo::i18n
