// Rich resolution: a message whose `Slot` parameters the caller fills with
// its own content, resolved and cut into text and slot segments.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Fills `out` with random bytes, or returns the description of the
/// failure ("Function not implemented").
using RandomSource = std::function<std::expected<void, std::string>(std::span<uint8_t> out)>;

/// The operating system's random source (getrandom(2)).
std::expected<void, std::string> system_random_bytes(std::span<uint8_t> out);

/// The same bytes drawn a block at a time per thread and handed out in
/// order, each once; a child process after fork() draws a new block. The
/// source of `resolve_rich_json` when none is given.
std::expected<void, std::string> buffered_system_random(std::span<uint8_t> out);

/// The 112-byte marker of the slot `name`: "__TOLVO_SLOT_", the 16 `random`
/// bytes as lowercase hex, "_", the SHA-256 hex of `name`, "__".
/// `name_digest` is that SHA-256 hex (64 digits).
std::string slot_marker(std::span<const uint8_t, 16> random, std::string_view name_digest);

/// Resolves the output `message_id` (or `message_id` "." `attribute`) of
/// `locale` like resolve_message_json, with the slots named by
/// `slot_names_json` (a JSON array of strings, equal as a set to the
/// output's `Slot` parameters) passed as per-call markers drawn from
/// `random`, and returns the rich JSON: {"segments":[...], then the
/// resolution's facts}. A text segment is never empty; a slot segment names
/// its slot. Fails with "I18N_OUTPUT_MISSING", "I18N_SLOT_NAMES_JSON",
/// "I18N_SLOT_SET", "I18N_ARGUMENT_JSON", "I18N_SLOT_ARGUMENT_COLLISION",
/// "I18N_RANDOM", "I18N_SLOT_MARKER_COLLISION", resolve_message_json's codes
/// or "I18N_REQUIRED_SLOT_MISSING", in that order. Draws nothing when the
/// output has no slot; at most 32 draws of 16 bytes per slot.
std::expected<std::string, I18nError> resolve_rich_json(const LoadedCatalog& catalog, std::string_view locale,
                                                        std::string_view message_id, std::string_view args_json,
                                                        std::string_view slot_names_json,
                                                        std::optional<std::string_view> attribute,
                                                        const RandomSource& random);

/// The same with the operating system's random source.
std::expected<std::string, I18nError> resolve_rich_json(const LoadedCatalog& catalog, std::string_view locale,
                                                        std::string_view message_id, std::string_view args_json,
                                                        std::string_view slot_names_json,
                                                        std::optional<std::string_view> attribute);

}  // namespace tolvo::i18n
