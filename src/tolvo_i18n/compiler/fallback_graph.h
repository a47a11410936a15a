// The check that the fallbacks between locales form no cycle.
#pragma once

#include <expected>
#include <functional>
#include <set>
#include <string_view>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Locales of a fallback walk; the views point into the fallback map.
using LocaleViewSet = std::set<std::string_view, std::less<>>;

/// A depth-first walk of `fallbacks` from `locale`, on an explicit stack:
/// fails with "I18N_FALLBACK_CYCLE" ("fallback graph contains a cycle
/// through " + the first locale met twice on the current path). `visiting`
/// holds the locales on the path (empty between walks), `done` those whose
/// reachable graph is checked; it is shared by the walks of one check, so
/// each locale is walked to completion once. `locale` must stay alive with
/// the sets (a key or target of `fallbacks`).
std::expected<void, I18nError> check_fallback_cycles(std::string_view locale, const FallbackMap& fallbacks,
                                                     LocaleViewSet& visiting, LocaleViewSet& done);

/// The walk from every key of `fallbacks` in byte-wise order, stopping at the
/// first cycle.
std::expected<void, I18nError> check_fallback_graph(const FallbackMap& fallbacks);

}  // namespace tolvo::i18n
