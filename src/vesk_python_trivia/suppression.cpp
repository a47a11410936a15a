// Recognition of formatter suppression comments.
#include "vesk_python_trivia/suppression.h"

#include "vesk_python_trivia/whitespace.h"

namespace vesk {
namespace {

// The text after `tool:` and the blanks that follow it, when `text` begins
// with `tool:`.
std::optional<std::string_view> after_tool(std::string_view text, std::string_view tool) {
  if (!text.starts_with(tool)) return std::nullopt;
  return trim_python_whitespace_start(text.substr(tool.size()));
}

// Whether `piece` (already trimmed) is `fmt:`, optional blanks and `skip`.
bool is_fmt_skip(std::string_view piece) { return after_tool(piece, "fmt:") == "skip"; }

}  // namespace

std::optional<SuppressionKind> suppression_kind(std::string_view comment) {
  std::string_view text = comment;
  if (text.starts_with('#')) text.remove_prefix(1);
  text = trim_python_whitespace(text);

  if (std::optional<std::string_view> rest = after_tool(text, "fmt:")) {
    if (*rest == "off") return SuppressionKind::Off;
    if (*rest == "on") return SuppressionKind::On;
    if (*rest == "skip") return SuppressionKind::Skip;
  } else if (std::optional<std::string_view> rest = after_tool(text, "yapf:")) {
    if (*rest == "disable") return SuppressionKind::Off;
    if (*rest == "enable") return SuppressionKind::On;
  }

  // `fmt: skip` among other pragmas of one comment, e.g. `# noqa # fmt: skip`.
  while (true) {
    size_t hash = comment.find('#');
    if (is_fmt_skip(trim_python_whitespace(comment.substr(0, hash)))) return SuppressionKind::Skip;
    if (hash == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(hash + 1);
  }
}

}  // namespace vesk
