// The pattern of each output being linked in each catalog of a locale.
#include "tolvo_i18n/compiler/output_patterns.h"

#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "tolvo_i18n/compiler/short_text.h"

namespace tolvo::i18n {

void OutputPatterns::find(std::string_view locale) {
  if (id_words_.empty()) {
    id_words_.reserve(outputs_.size());
    for (const OutputKey& output : outputs_) id_words_.push_back(message_id_order_word(output.message_id));
  }
  const std::vector<size_t>& catalogs = graph_.catalogs_in(locale);
  catalogs_.resize(catalogs.size());
  for (size_t n = 0; n < catalogs.size(); ++n) {
    Catalog& ahead = catalogs_[n];
    ahead.found.clear();
    ahead.next = 0;
    ahead.catalog = catalogs[n];
    const auto& messages = graph_.catalogs[catalogs[n]].parsed->messages;
    auto at = messages.begin();
    const vesk::fluent::Message* message = nullptr;  // of the id of the output before
    for (size_t i = 0; i < outputs_.size(); ++i) {
      const std::string& id = outputs_[i].message_id;
      if (i == 0 || !same_text(id, outputs_[i - 1].message_id)) {
        // Ids compared by their order words first, which settle every step
        // but the one that meets an id sharing the first eight bytes: of
        // one size up to eight bytes, that is the same id.
        const uint64_t id_word = id_words_[i];
        while (at != messages.end()) {
          const uint64_t at_word = message_id_order_word(at->first);
          if (at_word > id_word) break;
          if (at_word == id_word && ((at->first.size() == id.size() && id.size() <= 8) || !(at->first < id))) break;
          ++at;
        }
        message = at != messages.end() && same_text(at->first, id) ? at->second : nullptr;
      }
      if (message != nullptr) ahead.found.push_back(Found{static_cast<uint32_t>(i), message});
    }
  }
  patterns_.assign(catalogs.size(), nullptr);
}

const std::vector<const vesk::fluent::Pattern*>& OutputPatterns::patterns_of(size_t index) {
  for (size_t n = 0; n < catalogs_.size(); ++n) {
    Catalog& ahead = catalogs_[n];
    while (ahead.next < ahead.found.size() && ahead.found[ahead.next].output < index) ++ahead.next;
    const bool here = ahead.next < ahead.found.size() && ahead.found[ahead.next].output == index;
    patterns_[n] = here ? message_output_pattern(*graph_.catalogs[ahead.catalog].parsed,
                                                 ahead.found[ahead.next].message, outputs_[index])
                        : nullptr;
  }
  return patterns_;
}

}  // namespace tolvo::i18n
