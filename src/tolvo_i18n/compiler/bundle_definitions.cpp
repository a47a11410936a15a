// The linker's lowered definitions and their bundles.
#include "tolvo_i18n/compiler/bundle_definitions.h"

#include <bit>
#include <string>
#include <utility>

#include "tolvo_i18n/compiler/key_order.h"
#include "vesk_support/word_loads.h"

namespace tolvo::i18n {

bool Lowered::on_pattern_boundary(std::string_view text, uint64_t offset) const {
  if (offset < text_size) return (static_cast<unsigned char>(text_data[offset]) & 0xC0) != 0x80;
  const uint64_t at = pattern_start() + offset;
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

uint64_t count_line_feeds(std::string_view text) {
  uint64_t count = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
  return count;
}

uint64_t order_key(std::string_view id, size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    // Every internal id has eight bytes after the prefix: one load.
    if (id.size() >= from + 8) return std::byteswap(vesk::load_word(id.data() + from));
  }
  uint64_t key = 0;
  for (size_t at = from; at < from + 8; ++at)
    key = (key << 8) | (at < id.size() ? static_cast<unsigned char>(id[at]) : 0u);
  return key;
}

void Bundle::file(Lowered& lowered, bool term, size_t filed) {
  const std::string_view id = lowered.id.view();
  lowered.filed = static_cast<uint32_t>(filed);
  lowered.term = term;
  // Counted while the text is at hand: the joined text's lines are
  // numbered in id order, without reading the patterns in that order.
  lowered.line_feeds = static_cast<uint32_t>(count_line_feeds(lowered.text()));
  definitions.push_back(IdOrder{order_key(id, kIdPrefix.size()), &lowered});
  prefixed = prefixed && id.starts_with(kIdPrefix);
  text_size += id.size() + lowered.text_size + 4;
}

// Ids all begin with the same prefix, so that comparing them whole would
// compare it again and again: each definition's key, the bytes after the
// prefix, settles nearly every comparison.
IdOrders in_id_order(const Bundle& bundle, std::pmr::memory_resource* resource) {
  IdOrders ordered(bundle.definitions, resource);
  // Keys order ids only among ids of the prefix; without it, from the start.
  if (!bundle.prefixed) {
    for (IdOrder& entry : ordered) entry.key = order_key(entry.definition->id.view(), 0);
  }
  IdOrders room(resource);
  sort_by_key_then_id(
      ordered, room, [](const IdOrder& entry) { return entry.key; },
      [](const IdOrder& entry) -> std::string_view { return entry.definition->id.view(); });
  return ordered;
}

bool repeats_id(const IdOrders& ordered, size_t n) {
  return n > 0 && ordered[n].key == ordered[n - 1].key &&
         ordered[n].definition->id.view() == ordered[n - 1].definition->id.view();
}

void find_collision(const IdOrders& ordered, const Lowered*& first) {
  size_t head = 0;  // the first entry of the current id
  for (size_t n = 0; n < ordered.size(); ++n) {
    if (!repeats_id(ordered, n)) {
      head = n;
      continue;
    }
    const Lowered& definition = *ordered[n].definition;
    const bool differs = definition.text() != ordered[head].definition->text();
    if (differs && (first == nullptr || definition.filed < first->filed)) first = &definition;
  }
}

I18nError collision(const Lowered& definition) {
  std::string message(definition.term ? "internal term ID " : "internal ID ");
  message.append(definition.id.view())
      .append(definition.term ? " identifies different terms" : " identifies different messages");
  return I18nError("I18N_INTERNAL_ID_COLLISION", std::move(message));
}

}  // namespace tolvo::i18n
