// Suppression scopes: "fmt: off" … "fmt: on" and "fmt: skip" template
// comments, how the on/off state flows through a body, a start tag and an end
// tag, the ranges they protect from every edit, and their misuse errors.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// A suppression directive written as a template comment.
enum class SuppressionDirective : uint8_t {
  On,    // "fmt: on"
  Off,   // "fmt: off"
  Skip,  // "fmt: skip"
};

/// The directive `comment` spells: its text between the delimiters, trimmed
/// of Unicode whitespace, is exactly "fmt: on", "fmt: off" or "fmt: skip".
std::optional<SuppressionDirective> suppression_directive(const template_parser::Comment& comment);

/// The state after `comment` when the state before is `enabled`: "fmt: off"
/// disables, "fmt: on" enables, anything else leaves it. Switching to the
/// state already in force fails with kind `Suppression` and the comment's
/// span plus `base`.
std::expected<bool, TemplateFormatFailure> apply_suppression_directive(const template_parser::Comment& comment,
                                                                       uint64_t base, bool enabled);

/// What the suppression walk of a body found.
struct BodySuppression {
  std::vector<uint8_t> item_enabled;  // per item of the body, in body order
  bool enabled_at_end = true;         // the state in force after the body
};

/// Walks one body from the inherited state `enabled`: `items` are the body's
/// items in order, `gap_comments` its gap comments (see
/// `collect_gap_comments`), positions those of the parse; [`body_start`,
/// `body_end`) is the body. Appends to `protected_ranges`, in walk order and
/// shifted by `base`: every gap, text, expression and plain comment met while
/// disabled (`skip` 0), and the target of every "fmt: skip" (`skip` 1). An
/// element is not protected whole: its tags and body are walked with its
/// `item_enabled` byte.
std::expected<BodySuppression, TemplateFormatFailure> suppression_walk(
    const std::vector<const template_parser::TemplateElement*>& items,
    const std::vector<const template_parser::Comment*>& gap_comments, uint64_t body_start, uint64_t body_end,
    uint64_t base, bool enabled, std::vector<ProtectedRange>& protected_ranges);

/// The same into `out`, whose list keeps its storage, so that a walk over
/// many bodies can reuse one.
std::expected<void, TemplateFormatFailure> suppression_walk(
    const std::vector<const template_parser::TemplateElement*>& items,
    const std::vector<const template_parser::Comment*>& gap_comments, uint64_t body_start, uint64_t body_end,
    uint64_t base, bool enabled, std::vector<ProtectedRange>& protected_ranges, BodySuppression& out);

/// Walks the attributes and comments of a start tag from the element's state
/// `enabled`; gives each attribute's enabled byte, in attribute order. While
/// disabled, a template-valued attribute leaves its template text free for
/// the value's own plan. Directives affect this tag's later attributes only.
std::expected<std::vector<uint8_t>, TemplateFormatFailure> start_tag_suppression_walk(
    const template_parser::HtmlStartTag& tag, uint64_t base, bool enabled,
    std::vector<ProtectedRange>& protected_ranges);

/// Walks the comments of an end tag from the state its element's body ended
/// in; the closing ">" is never protected.
std::expected<void, TemplateFormatFailure> end_tag_suppression_walk(const template_parser::HtmlEndTag& tag,
                                                                    uint64_t base, bool enabled,
                                                                    std::vector<ProtectedRange>& protected_ranges);

}  // namespace tolvo::template_formatter
