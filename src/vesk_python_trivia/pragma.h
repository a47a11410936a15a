// Tool pragma comments (`# noqa`, `# type: ignore`, `# pylint: ...`), which the
// formatter keeps in place and leaves out of line-width decisions.
#pragma once

#include <string_view>

namespace vesk {

/// Whether `comment` (its text, `#` included) is a pragma: after the `#` and
/// any Unicode white space, it begins with `noqa` in any letter case or with
/// `nosec`, or the text before its first `:` is exactly one of `zq`, `type`,
/// `vesk`, `isort`, `pylint`, `flake8`, `pyright`, `pyrefly`.
bool is_pragma_comment(std::string_view comment);

}  // namespace vesk
