// Group identities: the names through which conditions, indent-if-breaks
// regions and best-fit parenthesize regions refer to a group's print mode.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

/// A group's identity; `None` (0) in a payload means no group. Ids come from
/// `next_group_id` of the run's `FormatState`, starting at 1.
enum class GroupId : uint32_t { None = 0 };

constexpr uint32_t raw(GroupId id) { return static_cast<uint32_t>(id); }

/// "#" and the number in decimal: "#7".
std::string group_id_text(GroupId id);

}  // namespace vesk
