// Formatter suppression comments: `fmt: off`, `fmt: on`, `fmt: skip`, and the
// `yapf: disable` / `yapf: enable` spellings of off and on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

enum class SuppressionKind : uint8_t {
  Off = 0,   // `fmt: off`, `yapf: disable`: formatting stops here.
  On = 1,    // `fmt: on`, `yapf: enable`: formatting resumes here.
  Skip = 2,  // `fmt: skip`: the statement or clause header it trails is kept.
};

/// The suppression `comment` (its text, `#` included) asks for, or none. After
/// one leading `#` and the surrounding blanks, the text must be `fmt:` then
/// optional blanks then exactly `off`, `on` or `skip`, or `yapf:` then
/// optional blanks then exactly `disable` or `enable`. Otherwise a
/// `fmt: skip` may stand among several pragmas of one comment: if any of the
/// pieces between `#` characters, trimmed, is such a `fmt: skip`, the result
/// is `Skip`. Letter case matters.
std::optional<SuppressionKind> suppression_kind(std::string_view comment);

}  // namespace vesk
