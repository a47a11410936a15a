// The embedded-format protocol: the plan that hands the `script` and `style`
// bodies of a formatted template to outside formatters (providers), and the
// checks and composition of their replies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tolvo_template_formatter/embedded_body.h"
#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// The plan format identifier; the plan id is the digest of it, a zero byte
/// and the formatted text.
inline constexpr std::string_view kEmbeddedPlanFormat = "tolvo-embedded-format-plan-v1";

/// Codes of notices. They are never raised.
inline constexpr std::string_view kNoticeSuppressed = "tolvo.format.embedded-suppressed";
inline constexpr std::string_view kNoticeLanguageUnsupported = "tolvo.format.embedded-language-unsupported";
inline constexpr std::string_view kNoticeInterpolationUnsupported = "tolvo.format.embedded-interpolation-unsupported";
inline constexpr std::string_view kNoticeProviderUnavailable = "tolvo.format.provider-unavailable";

/// Reasons of notices for bodies that no reply, not even their own text,
/// could be composed from.
inline constexpr std::string_view kNoticeMarkupDelimiter =
    "embedded body contains a markup delimiter that provider output cannot carry safely";
inline constexpr std::string_view kNoticeMovesLayout =
    "embedded body cannot be reindented without changing the Tolvo layout around it";

/// One body a provider is asked to format.
struct EmbeddedFormatRequest {
  std::string request_id;      // region kind, "-", the body's index: "script-body-0"
  std::string body;            // the body's bytes in the formatted text
  std::string provider_input;  // `unindent_embedded_body(body)`
  std::string newline;         // the formatted text's newline: "\n", "\r\n" or "\r"
  uint64_t start = 0;          // the body's byte range in the formatted text
  uint64_t end = 0;
  uint64_t indent = 0;  // column the body's lines start at: the element's column + 2
  EmbeddedLanguage language = EmbeddedLanguage::JavaScript;  // never `Other`
  EmbeddedVariant variant = EmbeddedVariant::Script;

  friend bool operator==(const EmbeddedFormatRequest&, const EmbeddedFormatRequest&) = default;
};

/// One body left unchanged, and why.
struct EmbeddedFormatNotice {
  std::string message;
  std::optional<std::string> request_id;  // the id the body's index gives it
  std::string_view code;                  // one of the notice codes above (static)
  EmbeddedLanguage language = EmbeddedLanguage::Other;  // `Other` reads as absent

  friend bool operator==(const EmbeddedFormatNotice&, const EmbeddedFormatNotice&) = default;
};

/// A plan: never changed once made. Every range refers to `formatted_source`.
struct EmbeddedFormatPlan {
  std::string id;                // "sha256:" and 64 lowercase hexadecimal digits
  std::string formatted_source;  // the structurally formatted template
  std::vector<EmbeddedFormatRequest> requests;  // in document order of the bodies
  std::vector<EmbeddedFormatNotice> notices;    // in document order of the bodies

  friend bool operator==(const EmbeddedFormatPlan&, const EmbeddedFormatPlan&) = default;
};

/// A notice with copies of `message` and `request_id`; `code` must be static.
EmbeddedFormatNotice make_embedded_notice(std::string_view code, std::string_view message,
                                          std::optional<std::string_view> request_id, EmbeddedLanguage language);

/// The region kind of a body: "script-body" or "style-body".
std::string_view embedded_region_kind(EmbeddedVariant variant);

/// The plan id of `formatted`: "sha256:" and the hexadecimal SHA-256 of the
/// plan format identifier, one zero byte and `formatted`, fed in that order.
std::string embedded_plan_id(std::string_view formatted);

/// Which bodies `plan_embedded_format` offers to providers.
enum class EmbeddedOffer : uint8_t {
  Every,        // every body the checks let through
  InPlaceOnly,  // of those, only bodies the identity reply composes back byte
                // for byte; the others get the notice `kNoticeMovesLayout`
};

/// The plan of an already formatted template: parses `formatted`, builds its
/// inventory and turns every `script` or `style` body into a request or a
/// notice (a blank body into neither, its index still used up). A body that
/// holds a `forbidden_markup_delimiter` of its element gets the notice
/// `kNoticeMarkupDelimiter`. A parse failure is the `Syntax` failure of the
/// parse and an inventory failure comes back unchanged; a body range that is
/// backwards or off character boundaries fails the whole plan (`SourceSpan`,
/// "embedded body is not valid UTF-8 source", the body's range).
std::expected<EmbeddedFormatPlan, TemplateFormatFailure> plan_embedded_format(
    std::string formatted, EmbeddedOffer offer = EmbeddedOffer::Every);

/// The plan of `formatted`, a text `format_source` gave, whose every request
/// finishes when answered with its own provider input: when those identity
/// replies would compose a text the formatter lays out anew (a body spliced
/// onto lines of its own moves what follows it on its line), the plan is
/// made over `format_source` of that composed text instead, for a few
/// rounds; if it still moves (or that text is refused), the last formatted
/// text is planned `InPlaceOnly`. Failures are `plan_embedded_format`'s.
std::expected<EmbeddedFormatPlan, TemplateFormatFailure> plan_composable_embedded_format(std::string formatted);

/// `prepare_embedded_format(source)`: formats `source` (`format_source`, its
/// failure unchanged) and plans the result (`plan_composable_embedded_format`).
std::expected<EmbeddedFormatPlan, TemplateFormatFailure> prepare_embedded_format(std::string_view source);

/// One provider reply as the caller wrote it; the views must outlive the
/// call that reads them.
struct EmbeddedResultFields {
  std::string_view status;  // "formatted", "unchanged", "error" or "unavailable"
  std::string_view plan_id;
  std::string_view request_id;
  std::optional<std::string_view> text;
  std::optional<std::string_view> provider;
  std::optional<std::string_view> message;
};

/// A reply read into its variant by its status.
struct EmbeddedFormatted {
  std::string_view text;
  std::optional<std::string_view> provider;
};
struct EmbeddedUnchanged {};
struct EmbeddedUnavailable {
  std::string_view message;
};
struct EmbeddedError {
  std::string_view message;
};
struct EmbeddedFormatResult {
  std::string_view plan_id;
  std::string_view request_id;
  std::variant<EmbeddedFormatted, EmbeddedUnchanged, EmbeddedUnavailable, EmbeddedError> outcome;
};

/// Reads one reply: the status must be one of the four words exactly, and
/// the optional fields must fit it (a formatted reply has text and no
/// message; an unchanged one nothing; an error or unavailable reply a
/// message and neither text nor provider). A refusal is a `ProviderInvalid`
/// failure without range.
std::expected<EmbeddedFormatResult, TemplateFormatFailure> read_embedded_result(const EmbeddedResultFields& fields);

/// A `ProviderInvalid` failure with `message`, no range and no diagnostic.
TemplateFormatFailure provider_invalid_failure(std::string message);

/// A failed re-verification of composed output as a `ProviderInvalid`
/// failure: the message prefixed with "composed embedded output failed Tolvo
/// validation: ", the inner range kept, no diagnostic.
TemplateFormatFailure validation_failure(TemplateFormatFailure inner);

/// The replacement of a body by a provider's `text` for `request`: `text`
/// unindented; empty when that is empty; otherwise the request's newline,
/// every line (blank ones too) indented by `indent` spaces and joined by the
/// newline, the newline, and `indent` - 2 spaces for the end tag.
std::string compose_body(std::string_view text, const EmbeddedFormatRequest& request);

/// What a finished exchange gives back.
struct EmbeddedComposition {
  std::string text;                           // the composed template
  std::vector<EmbeddedFormatNotice> notices;  // the plan's, then one per unavailable provider
  std::vector<std::string> providers;         // identities that formatted a body, sorted, distinct

  friend bool operator==(const EmbeddedComposition&, const EmbeddedComposition&) = default;
};

/// Checks `results` against `plan` and splices the formatted bodies into a
/// copy of the plan's text, all or nothing: every reply read in order, one
/// reply per request (count, plan id, known and distinct request ids), an
/// error reply refused with the request's range, every formatted text
/// checked (no end tag of its element, no "{{" or "{#", nothing that cannot
/// be moved to another indentation) and composed with `compose_body`. Every
/// refusal is a `ProviderInvalid` failure. The text is not re-verified.
std::expected<EmbeddedComposition, TemplateFormatFailure> compose_embedded_results(
    const EmbeddedFormatPlan& plan, std::span<const EmbeddedResultFields> results);

/// The text `compose_embedded_results` gives when every request of `plan` is
/// answered with its own provider input (the identity reply).
std::string compose_identity_replies(const EmbeddedFormatPlan& plan);

/// `finish_embedded_format(plan, results)`: `compose_embedded_results`, then
/// the composed text must come back unchanged from `format_source`; its
/// failure becomes a `validation_failure`, a changed text the failure
/// "composed embedded output changed the stable outer Tolvo layout".
std::expected<EmbeddedComposition, TemplateFormatFailure> finish_embedded_format(
    const EmbeddedFormatPlan& plan, std::span<const EmbeddedResultFields> results);

}  // namespace tolvo::template_formatter
