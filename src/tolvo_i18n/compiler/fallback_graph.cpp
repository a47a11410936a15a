// The fallback cycle check.
#include "tolvo_i18n/compiler/fallback_graph.h"
#include "vesk_support/bounded_quote.h"

#include <string>
#include <utility>
#include <vector>

namespace tolvo::i18n {
namespace {

// One locale on the walk path and the next of its fallbacks to walk.
struct Frame {
  std::string_view locale;
  const std::vector<std::string>* targets;  // null when the locale has no entry
  size_t next = 0;
};

}  // namespace

std::expected<void, I18nError> check_fallback_cycles(std::string_view locale, const FallbackMap& fallbacks,
                                                     LocaleViewSet& visiting, LocaleViewSet& done) {
  std::vector<Frame> path;
  // Enters `at`: a cycle when it is on the path, nothing to do when done.
  const auto enter = [&](std::string_view at) -> std::expected<void, I18nError> {
    if (!visiting.insert(at).second) {
      return std::unexpected(
          I18nError("I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through " + vesk::bounded_quote(at)));
    }
    if (done.contains(at)) {
      visiting.erase(at);
      return {};
    }
    const auto entry = fallbacks.find(at);
    path.push_back(Frame{at, entry == fallbacks.end() ? nullptr : &entry->second});
    return {};
  };
  if (auto entered = enter(locale); !entered) return entered;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.targets != nullptr && frame.next < frame.targets->size()) {
      const std::string& target = (*frame.targets)[frame.next++];
      if (auto entered = enter(target); !entered) return entered;
      continue;
    }
    visiting.erase(frame.locale);
    done.insert(frame.locale);
    path.pop_back();
  }
  return {};
}

std::expected<void, I18nError> check_fallback_graph(const FallbackMap& fallbacks) {
  LocaleViewSet visiting;
  LocaleViewSet done;
  for (const auto& [locale, targets] : fallbacks) {
    visiting.clear();
    if (auto checked = check_fallback_cycles(locale, fallbacks, visiting, done); !checked) return checked;
  }
  return {};
}

}  // namespace tolvo::i18n
