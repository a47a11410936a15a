// FluentBundle: resources, functions and plural rules.
#include "vesk_fluent/bundle.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "vesk_support/stop.h"
#include "vesk_support/text_hash.h"
#include "vesk_support/word_loads.h"

namespace vesk::fluent {

// Loaded at the first plural selection: many bundles never make one, and
// the platform's rules take longer to load than a small bundle to build.
struct FluentBundle::PluralRules {
  std::once_flag loaded;
  std::optional<icu::Locale> locale;  // set with `cardinal`
  std::unique_ptr<icu::PluralRules> cardinal;
};

template <class T>
const T* FluentBundle::Table<T>::find(std::string_view id) const {
  return find(id, vesk::hash_text(id));
}

template <class T>
const T* FluentBundle::Table<T>::find(std::string_view id, size_t hash) const {
  const Item* item = find_item(id, hash);
  return item != nullptr ? item->value : nullptr;
}

template <class T>
auto FluentBundle::Table<T>::find_item(std::string_view id, size_t hash) const -> const Item* {
  index();
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].index != 0; at = (at + 1) & mask) {
    if (slots_[at].hash != static_cast<uint32_t>(hash)) continue;
    const Item& item = items_[slots_[at].index - 1];
    if (item.id == id) return &item;
  }
  return nullptr;
}

template <class T>
void FluentBundle::Table<T>::find_all(std::span<const std::string_view> ids, std::span<const T*> found,
                                      std::span<std::string_view> kept_ids) const {
  if (found.size() != ids.size()) vesk::stop("one result per id");
  const bool keep_ids = !kept_ids.empty();
  if (keep_ids && kept_ids.size() != ids.size()) vesk::stop("one kept id per id");
  index();
  if (slots_.empty()) {
    std::fill(found.begin(), found.end(), nullptr);
    std::fill(kept_ids.begin(), kept_ids.end(), std::string_view());
    return;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    const Item* item = find_item(ids[i], vesk::hash_text(ids[i]));
    found[i] = item != nullptr ? item->value : nullptr;
    if (keep_ids) kept_ids[i] = item != nullptr ? item->id : std::string_view();
  }
}

template <class T>
void FluentBundle::Table<T>::place(size_t hash, uint32_t index) const {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at].index != 0) at = (at + 1) & mask;
  slots_[at] = Slot{static_cast<uint32_t>(hash), index};
}

template <class T>
void FluentBundle::Table<T>::grow_slots(size_t size) const {
  // Place every item again.
  slots_.assign(size, Slot{});
  for (size_t i = 0; i < items_.size(); ++i) {
    place(vesk::hash_text(items_[i].id), static_cast<uint32_t>(i + 1));
  }
}

template <class T>
void FluentBundle::Table<T>::index_slowly() const {
  unindexed_.run([this] {
    size_t size = 16;
    while (4 * items_.size() > 3 * size) size *= 2;
    grow_slots(size);
  });
}

template <class T>
void FluentBundle::Table<T>::defer_index() {
  // Items placed once are placed anew with the next.
  if (!unindexed_.pending()) unindexed_.arm();
}

template <class T>
void FluentBundle::Table<T>::reserve(size_t count) {
  index();
  size_t size = std::max<size_t>(16, slots_.size());
  while (4 * (items_.size() + count) > 3 * size) size *= 2;
  if (size != slots_.size()) grow_slots(size);
  // The items grow at least by doubling, so that many small resources
  // added one after another copy them a bounded number of times.
  const size_t needed = items_.size() + count;
  if (needed > items_.capacity()) items_.reserve(std::max(needed, 2 * items_.capacity()));
}

template <class T>
bool FluentBundle::Table<T>::insert(std::string_view id, const T& value, uint64_t hash) {
  index();
  if (4 * (items_.size() + 1) > 3 * slots_.size()) grow_slots(std::max<size_t>(16, 2 * slots_.size()));
  // One walk of the probe sequence: it either meets the id or ends at the
  // free slot the new item takes.
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (; slots_[at].index != 0; at = (at + 1) & mask) {
    if (slots_[at].hash == static_cast<uint32_t>(hash) && items_[slots_[at].index - 1].id == id) return false;
  }
  items_.push_back(Item{id, &value});
  slots_[at] = Slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(items_.size())};
  return true;
}

FluentBundle::FluentBundle(std::string locale)
    : locale_(std::move(locale)), plural_rules_(std::make_unique<PluralRules>()) {}

FluentBundle::~FluentBundle() = default;
FluentBundle::FluentBundle(FluentBundle&&) noexcept = default;
FluentBundle& FluentBundle::operator=(FluentBundle&&) noexcept = default;

bool FluentBundle::add_function(std::string name, FluentFunction function) {
  return functions_.try_emplace(std::move(name), std::move(function)).second;
}

// The tables point into the entries of the kept parses, which must move
// (never be copied) when the list of parses grows.
static_assert(std::is_nothrow_move_constructible_v<ParseResult>);

std::vector<std::string> FluentBundle::add_resource(ParseResult parsed) {
  const Resource& resource = parses_.emplace_back(std::move(parsed)).resource;
  std::vector<std::string> conflicts;
  // Room for every entry as a message, without a walk to count them:
  // nearly every entry of a resource is one. Terms, few, make their room
  // as they come.
  messages_.reserve(resource.entries.size());
  for (const auto& entry : resource.entries) {
    if (const auto* message = std::get_if<Message>(&entry.value)) {
      const std::string_view id = message->id.name.text();
      if (!messages_.insert(*message)) {
        conflicts.push_back("Attempt to override an existing message: \"" + std::string(id) + "\"");
      }
    } else if (const auto* term = std::get_if<Term>(&entry.value)) {
      const std::string_view id = term->id.name.text();
      if (!terms_.insert(*term)) {
        conflicts.push_back("Attempt to override an existing term: \"-" + std::string(id) + "\"");
      }
    }
  }
  return conflicts;
}

namespace {

// The first sixteen bytes of `id` (zeros past a shorter id's end) as a
// number: of two ids, the one of the smaller number comes first in byte
// order; equal numbers leave it to the bytes.
vesk::detail::Wide head_key(std::string_view id) {
  char padded[16] = {};
  const char* head = id.data();
  if (id.size() < sizeof padded) {
    std::memcpy(padded, id.data(), id.size());
    head = padded;
  }
  uint64_t high = vesk::load_word(head);
  uint64_t low = vesk::load_word(head + 8);
  if constexpr (std::endian::native == std::endian::little) {
    high = std::byteswap(high);
    low = std::byteswap(low);
  }
  return (static_cast<vesk::detail::Wide>(high) << 64) | low;
}

}  // namespace

bool FluentBundle::append_rising(std::span<const HeldEntry> entries) {
  // Nearly every entry is a message: room for all, written in place.
  auto& messages = messages_.items_;
  messages.resize(entries.size());
  size_t count = 0;
  // The last id of each kind, with its head; a kind's first id comes after
  // the empty id.
  std::string_view message_id;
  vesk::detail::Wide message_head = 0;
  std::string_view term_id;
  vesk::detail::Wide term_head = 0;
  const auto rises = [](std::string_view& last, vesk::detail::Wide& last_head, std::string_view next) {
    const vesk::detail::Wide head = head_key(next);
    if (head < last_head || (head == last_head && !(last < next))) return false;
    last = next;
    last_head = head;
    return true;
  };
  bool rising = true;
  for (const HeldEntry& entry : entries) {
    if (entry.message != nullptr) {
      rising = rises(message_id, message_head, entry.id);
      messages[count++] = {entry.id, entry.message};
    } else if (entry.term != nullptr) {
      rising = rises(term_id, term_head, entry.id);
      terms_.items_.push_back({entry.id, entry.term});
    }
    if (!rising) break;
  }
  if (!rising) {
    messages.clear();
    terms_.items_.clear();
    return false;
  }
  messages.resize(count);
  messages_.defer_index();
  terms_.defer_index();
  return true;
}

std::vector<std::string> FluentBundle::add_entries(std::span<const HeldEntry> entries,
                                                   std::span<const std::shared_ptr<TreeStorage>> storages) {
  storages_.insert(storages_.end(), storages.begin(), storages.end());
  if (messages_.empty() && terms_.empty() && append_rising(entries)) return {};
  std::vector<std::string> conflicts;
  messages_.reserve(entries.size());
  for (const HeldEntry& entry : entries) {
    if (entry.message != nullptr) {
      if (!messages_.insert(entry.id, *entry.message, entry.id_hash)) {
        conflicts.push_back("Attempt to override an existing message: \"" + std::string(entry.id) + "\"");
      }
    } else if (entry.term != nullptr) {
      if (!terms_.insert(entry.id, *entry.term, entry.id_hash)) {
        conflicts.push_back("Attempt to override an existing term: \"-" + std::string(entry.id) + "\"");
      }
    }
  }
  return conflicts;
}

const Message* FluentBundle::message(std::string_view id) const { return messages_.find(id); }

void FluentBundle::find_messages(std::span<const std::string_view> ids, std::span<const Message*> found,
                                 std::span<std::string_view> kept_ids) const {
  messages_.find_all(ids, found, kept_ids);
}

const Term* FluentBundle::term(std::string_view id) const { return terms_.find(id); }

const FluentFunction* FluentBundle::function(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

std::string FluentBundle::plural_category(const FluentNumber& number) const {
  if (!plural_rules_) return "other";
  PluralRules& rules = *plural_rules_;
  std::call_once(rules.loaded, [&] {
    UErrorCode status = U_ZERO_ERROR;
    rules.locale = icu::Locale::forLanguageTag(locale_, status);
    status = U_ZERO_ERROR;
    rules.cardinal.reset(icu::PluralRules::forLocale(*rules.locale, UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status)) rules.cardinal.reset();
  });
  if (!rules.cardinal) return "other";
  icu::UnicodeString category;
  if (number.fraction_digits == 0) {
    category = rules.cardinal->select(number.value);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(*rules.locale)
            .precision(icu::number::Precision::minFraction(static_cast<int32_t>(number.fraction_digits)))
            .formatDouble(number.value, status);
    if (U_FAILURE(status)) return "other";
    category = rules.cardinal->select(formatted, status);
    if (U_FAILURE(status)) return "other";
  }
  std::string out;
  category.toUTF8String(out);
  return out;
}

}  // namespace vesk::fluent
