// The printed form of group ids.
#include "vesk_formatter/group_id.h"

namespace vesk {

std::string group_id_text(GroupId id) { return "#" + std::to_string(raw(id)); }

}  // namespace vesk
