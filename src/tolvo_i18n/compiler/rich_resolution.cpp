// Rich resolution: slot markers in, text and slot segments out.
#include "tolvo_i18n/compiler/rich_resolution.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ranges>
#include <unordered_set>
#include <vector>

#include "tolvo_i18n/compiler/resolution.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/compiler/typed_arguments.h"
#include "vesk_json/reader.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"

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

// Whether `marker` occurs in the catalog text, a caller's argument value or
// an earlier slot's marker (`taken`; markers have one length, so occurring
// in one means being equal to it).
bool marker_collides(std::string_view marker, const CompiledText& compiled_text, const ArgumentMap& arguments,
                     const std::unordered_set<std::string_view>& taken) {
  if (compiled_text.contains_marker(marker) || taken.contains(marker)) return true;
  for (const auto& [name, arg] : arguments) {
    if (arg.value.find(marker) != std::string::npos) return true;
  }
  return false;
}

// The argument map with the slot arguments merged in by name, as the
// compact typed-argument JSON.
std::string write_arguments(const ArgumentMap& arguments, std::span<const Slot> slots) {
  std::string out;
  out.reserve(128);
  vesk::json::ObjectWriter object(out);
  object.begin();
  auto write = [&](std::string_view name, std::string_view type, std::string_view value) {
    object.key(name);
    vesk::json::ObjectWriter tagged(out);
    tagged.begin();
    tagged.key("type");
    vesk::json::write_string(out, type);
    tagged.key("value");
    vesk::json::write_string(out, value);
    tagged.end();
  };
  auto arg = arguments.begin();
  auto slot = slots.begin();
  while (arg != arguments.end() || slot != slots.end()) {
    if (slot == slots.end() || (arg != arguments.end() && arg->first < slot->name)) {
      write(arg->first, arg->second.type, arg->second.value);
      ++arg;
    } else {
      write(slot->name, "slot", slot->marker);
      ++slot;
    }
  }
  object.end();
  return out;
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

std::string slot_marker(std::span<const uint8_t, 16> random, std::string_view name_digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string marker;
  marker.reserve(kMarkerSize);
  marker += CompiledText::kMarkerPrefix;
  for (uint8_t byte : random) {
    marker += kHex[byte >> 4];
    marker += kHex[byte & 0xf];
  }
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
  for (const auto& [name, declared] : entry->contract) {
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
  std::unordered_set<std::string_view> taken;  // views of the accepted markers
  taken.reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string digest = vesk::sha256_hex(slots[i].name);
    for (int attempt = 0;; ++attempt) {
      if (attempt == kMarkerAttempts) {
        return std::unexpected(
            I18nError("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker"));
      }
      if (auto ok = random(drawn); !ok) {
        return std::unexpected(I18nError("I18N_RANDOM", "could not create a Slot marker: " + ok.error()));
      }
      std::string marker = slot_marker(drawn, digest);
      if (!marker_collides(marker, catalog.compiled_text, *arguments, taken)) {
        slots[i].marker = std::move(marker);
        taken.insert(slots[i].marker);
        break;
      }
    }
  }

  const std::string typed_arguments = slots.empty() ? std::string(args_json) : write_arguments(*arguments, slots);
  auto resolution = resolve_message_json(catalog, locale, message_id, typed_arguments, attribute);
  if (!resolution) return std::unexpected(std::move(resolution.error()));

  std::string out;
  out.reserve(std::max<size_t>(128, resolution->text.size() + 192));
  out += R"({"segments":)";
  write_segments(out, resolution->text, slots);
  for (const Slot& slot : slots) {
    if (!slot.seen) {
      return std::unexpected(I18nError("I18N_REQUIRED_SLOT_MISSING",
                                       "resolved rich message omitted required Slot $" + std::string(slot.name)));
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
  static const RandomSource system = system_random_bytes;
  return resolve_rich_json(catalog, locale, message_id, args_json, slot_names_json, attribute, system);
}

}  // namespace tolvo::i18n
