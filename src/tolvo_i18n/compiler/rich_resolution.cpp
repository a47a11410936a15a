// Rich resolution: slot markers in, text and slot segments out.
#include "tolvo_i18n/compiler/rich_resolution.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <ranges>
#include <vector>

#include "tolvo_i18n/compiler/resolution.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/compiler/typed_arguments.h"
#include "vesk_json/reader.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/hex_digit.h"
#include "vesk_support/thread_kept.h"

namespace tolvo::i18n {
namespace {

constexpr int kMarkerAttempts = 32;
constexpr size_t kMarkerSize = 112;

// One slot of the call: its name, its marker and, while cutting, where its
// marker next occurs and whether it was seen.
struct Slot {
  std::string_view name;
  std::string marker;
  size_t next = 0;  // offset of the next occurrence at or after the cut
  bool seen = false;
};

// The names of `slot_names_json`, sorted and unique.
vesk::json::Result<std::vector<std::string>> read_slot_names(std::string_view slot_names_json) {
  vesk::json::Reader reader(slot_names_json, 1);
  std::vector<std::string> names;
  if (auto begun = reader.begin_array("a sequence"); !begun) return std::unexpected(begun.error());
  bool first = true;
  while (true) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto name = reader.read_string();
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
  }
  if (auto rest = reader.read_trailing(); !rest) return std::unexpected(rest.error());
  std::ranges::sort(names);
  names.erase(std::ranges::unique(names).begin(), names.end());
  return names;
}

// Whether `marker` occurs in the catalog text or a caller's argument value.
// It cannot occur in another slot's marker: markers have one length and end
// in the digest of their slot's name, and the names are unique.
bool marker_collides(std::string_view marker, const CompiledText& compiled_text, const ArgumentMap& arguments) {
  if (compiled_text.contains_marker(marker)) return true;
  for (const auto& [name, arg] : arguments) {
    if (arg.value.find(marker) != std::string::npos) return true;
  }
  return false;
}

// Cuts `text` at the markers of `slots` and writes the segments array.
// Marks every slot whose marker occurs.
void write_segments(std::string& out, std::string_view text, std::span<Slot> slots) {
  out += '[';
  bool first = true;
  auto text_segment = [&](std::string_view value) {
    vesk::json::write_separator(out, first);
    out += R"({"type":"text","value":)";
    vesk::json::write_string(out, value);
    out += '}';
  };
  for (Slot& slot : slots) slot.next = text.find(slot.marker);
  size_t at = 0;
  while (at < text.size()) {
    // The earliest occurrence; on a tie the smaller name, which comes first.
    Slot* nearest = nullptr;
    for (Slot& slot : slots) {
      if (slot.next < at) slot.next = text.find(slot.marker, at);  // overlapped by the last cut
      if (slot.next != std::string_view::npos && (nearest == nullptr || slot.next < nearest->next)) nearest = &slot;
    }
    if (nearest == nullptr) {
      text_segment(text.substr(at));
      break;
    }
    if (nearest->next > at) text_segment(text.substr(at, nearest->next - at));
    vesk::json::write_separator(out, first);
    out += R"({"type":"slot","name":)";
    vesk::json::write_string(out, nearest->name);
    out += '}';
    nearest->seen = true;
    at = nearest->next + nearest->marker.size();
  }
  out += ']';
}

// The SHA-256 digest (hex) of a slot name, remembered per thread for the
// names used lately: slot names repeat from call to call. The text stays
// valid until the thread's next call; once the thread is ending, nothing is
// remembered and the digest is made in `fresh`.
const std::string& slot_name_digest(std::string_view name, std::string& fresh) {
  struct Entry {
    std::string name;
    std::string digest;  // empty: unused
  };
  using Memo = std::array<Entry, 64>;
  Memo* kept = vesk::thread_memo<Memo>();
  if (kept == nullptr) return fresh = vesk::sha256_hex(name);
  Memo& memo = *kept;
  Entry& entry = memo[std::hash<std::string_view>{}(name) % memo.size()];
  if (entry.digest.empty() || entry.name != name) {
    entry.name.assign(name);
    entry.digest = vesk::sha256_hex(name);
  }
  return entry.digest;
}

}  // namespace

std::expected<void, std::string> system_random_bytes(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    filled += static_cast<size_t>(got);
  }
  return {};
}

namespace {

// Bumped in the child after a fork, so that a child never hands out the
// random bytes its parent buffered.
std::atomic<uint64_t> fork_generation{0};

}  // namespace

std::expected<void, std::string> buffered_system_random(std::span<uint8_t> out) {
  struct Buffer {
    std::array<uint8_t, 512> bytes;
    size_t used = 512;
    uint64_t generation = 0;
  };
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1); }); });
  thread_local Buffer buffer;
  if (out.size() > buffer.bytes.size()) return system_random_bytes(out);
  const uint64_t generation = fork_generation.load(std::memory_order_relaxed);
  if (buffer.generation != generation || buffer.bytes.size() - buffer.used < out.size()) {
    if (auto filled = system_random_bytes(buffer.bytes); !filled) return filled;
    buffer.used = 0;
    buffer.generation = generation;
  }
  std::memcpy(out.data(), buffer.bytes.data() + buffer.used, out.size());
  // Bytes handed out are not kept.
  std::memset(buffer.bytes.data() + buffer.used, 0, out.size());
  buffer.used += out.size();
  return {};
}

std::string slot_marker(std::span<const uint8_t, 16> random, std::string_view name_digest) {
  std::string marker;
  marker.reserve(kMarkerSize);
  marker += CompiledText::kMarkerPrefix;
  char digits[2 * decltype(random)::extent];
  vesk::hex_digits_of(random.data(), random.size(), digits);
  marker.append(digits, sizeof digits);
  marker += '_';
  marker += name_digest;
  marker += "__";
  return marker;
}

std::expected<std::string, I18nError> resolve_rich_json(const LoadedCatalog& catalog, std::string_view locale,
                                                        std::string_view message_id, std::string_view args_json,
                                                        std::string_view slot_names_json,
                                                        std::optional<std::string_view> attribute,
                                                        const RandomSource& random) {
  const std::string key = output_key(message_id, attribute);
  auto found = find_output(catalog, locale, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const ManifestEntry* entry = *found;

  std::vector<Slot> slots;  // in byte order of their names
  for (const auto& [name, declared] : entry->contract()) {
    if (declared == "Slot") slots.push_back(Slot{name, {}});
  }

  auto given = read_slot_names(slot_names_json);
  if (!given) return std::unexpected(I18nError("I18N_SLOT_NAMES_JSON", "invalid Slot-name set: " + given.error().message()));
  if (!std::ranges::equal(slots, *given, {}, &Slot::name)) {
    return std::unexpected(I18nError("I18N_SLOT_SET", "message " + quoted_form(key) + " expected Slots " +
                                                          quoted_set(slots | std::views::transform(&Slot::name)) +
                                                          ", got " + quoted_set(*given)));
  }

  auto arguments = read_typed_arguments(args_json);
  if (!arguments) {
    return std::unexpected(I18nError("I18N_ARGUMENT_JSON", "invalid message args: " + arguments.error().message()));
  }
  for (const Slot& slot : slots) {
    if (arguments->find(slot.name) != nullptr) {
      return std::unexpected(I18nError("I18N_SLOT_ARGUMENT_COLLISION",
                                       "Slot names must not also appear in scalar message arguments"));
    }
  }

  std::array<uint8_t, 16> drawn;
  for (size_t i = 0; i < slots.size(); ++i) {
    std::string fresh;
    const std::string& digest = slot_name_digest(slots[i].name, fresh);
    for (int attempt = 0;; ++attempt) {
      if (attempt == kMarkerAttempts) {
        return std::unexpected(
            I18nError("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker"));
      }
      if (auto ok = random(drawn); !ok) {
        return std::unexpected(I18nError("I18N_RANDOM", "could not create a Slot marker: " + ok.error()));
      }
      std::string marker = slot_marker(drawn, digest);
      if (!marker_collides(marker, catalog.compiled_text, *arguments)) {
        slots[i].marker = std::move(marker);
        break;
      }
    }
  }

  // The caller's arguments with each slot's marker under the slot's name,
  // resolved as the typed arguments of a plain resolution.
  for (const Slot& slot : slots) arguments->insert(std::string(slot.name), TaggedArg{"slot", slot.marker});
  auto resolution = resolve_message_arguments(catalog, locale, key, *entry, *arguments);
  if (!resolution) return std::unexpected(std::move(resolution.error()));

  std::string out;
  out.reserve(std::max<size_t>(128, resolution->text.size() + 192));
  out += R"({"segments":)";
  write_segments(out, resolution->text, slots);
  for (const Slot& slot : slots) {
    if (!slot.seen) {
      return std::unexpected(I18nError("I18N_REQUIRED_SLOT_MISSING",
                                       "resolved rich message omitted required Slot $" + vesk::bounded_quote(slot.name)));
    }
  }
  append_resolution_facts(out, *resolution);
  out += '}';
  return out;
}

std::expected<std::string, I18nError> resolve_rich_json(const LoadedCatalog& catalog, std::string_view locale,
                                                        std::string_view message_id, std::string_view args_json,
                                                        std::string_view slot_names_json,
                                                        std::optional<std::string_view> attribute) {
  static const RandomSource system = buffered_system_random;
  return resolve_rich_json(catalog, locale, message_id, args_json, slot_names_json, attribute, system);
}

}  // namespace tolvo::i18n
