// Markup inside a `script` or `style` body that a browser reads as the end of
// the element, or as a reason to look past its end: text that provider output
// may not carry and that a body offered to a provider may not hold.
#pragma once

#include <optional>
#include <string_view>

#include "tolvo_template_formatter/embedded_body.h"

namespace tolvo::template_formatter {

/// What `forbidden_markup_delimiter` names for a script body that opens a
/// nested script in an HTML comment.
inline constexpr std::string_view kDoubleEscapedScript = "<!-- ... <script";

/// Whether `lower` (ASCII lower case) occurs in `text`, compared ASCII
/// case-insensitively.
bool contains_ignoring_case(std::string_view text, std::string_view lower);

/// Whether `text` holds "<!--" and, anywhere after it, "<script" (ASCII
/// case-insensitive) followed by ASCII whitespace, "/", ">" or the end of
/// `text`. A browser reading that in a `script` element enters its
/// double-escaped state there, and the next "</script>" no longer ends the
/// element. The end of `text` counts because a composed body is always
/// followed by a line break.
bool opens_double_escaped_script(std::string_view text);

/// The first delimiter of `variant`'s element that `text` holds, checked in
/// this order: "</script" for a script body and "</style" for a style body
/// (ASCII case-insensitive, at any position), then for a script body
/// `kDoubleEscapedScript` when `opens_double_escaped_script`. None when it
/// holds neither.
std::optional<std::string_view> forbidden_markup_delimiter(std::string_view text, EmbeddedVariant variant);

}  // namespace tolvo::template_formatter
