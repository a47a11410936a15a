// The embedded-format plan of a formatted template: its id, and one request or
// notice per `script` or `style` body.
#include <algorithm>
#include <string>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/embedded_format.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/markup_delimiters.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_sha256/sha256.h"

namespace tolvo::template_formatter {
namespace {

// Rounds of laying out the identity composition before the bodies that
// still move are withdrawn; one is all known templates need.
constexpr int kLayoutRounds = 3;

constexpr bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool overlaps_protected(const EmbeddedBody& body, const std::vector<ProtectedRange>& ranges) {
  return std::ranges::any_of(ranges, [&](const ProtectedRange& r) { return r.start < body.end && body.start < r.end; });
}

// The request or notice of one body, appended to `plan`; nothing for a blank
// body. `request_id` is moved into what is made.
std::expected<void, TemplateFormatFailure> plan_body(const EmbeddedBody& body, std::string request_id,
                                                     const std::vector<ProtectedRange>& protected_ranges,
                                                     std::string_view newline, EmbeddedOffer offer,
                                                     EmbeddedFormatPlan& plan) {
  auto notice = [&](std::string_view code, std::string_view message, EmbeddedLanguage language) {
    plan.notices.push_back({std::string(message), std::move(request_id), code, language});
  };
  if (overlaps_protected(body, protected_ranges)) {
    notice(kNoticeSuppressed, "embedded body is protected by a formatter directive", body.language);
    return {};
  }
  if (body.language == EmbeddedLanguage::Other) {
    notice(kNoticeLanguageUnsupported, "embedded body has an alternate or dynamic language", EmbeddedLanguage::Other);
    return {};
  }
  const std::string_view source = plan.formatted_source;
  if (body.end < body.start || !is_char_boundary(source, body.start) || !is_char_boundary(source, body.end)) {
    return std::unexpected(TemplateFormatFailure{std::pair{body.start, body.end},
                                                 "embedded body is not valid UTF-8 source", std::nullopt,
                                                 TemplateFormatErrorKind::SourceSpan});
  }
  const std::string_view text = source.substr(body.start, body.end - body.start);
  if (body.has_interpolation || contains_pair(text, "{{") || contains_pair(text, "{#")) {
    notice(kNoticeInterpolationUnsupported,
           "embedded body contains Tolvo interpolation or comment syntax without a context-safe placeholder adapter",
           body.language);
    return {};
  }
  if (std::ranges::all_of(text, is_ascii_whitespace)) return {};
  // Provider output may not carry these, so not even the body's own text
  // could come back.
  if (forbidden_markup_delimiter(text, body.variant)) {
    notice(kNoticeLanguageUnsupported, kNoticeMarkupDelimiter, body.language);
    return {};
  }
  if (has_multiline_token(text, body.language)) {
    notice(kNoticeLanguageUnsupported,
           "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely",
           body.language);
    return {};
  }
  std::string provider_input = unindent_embedded_body(text);
  if (has_position_sentinel(provider_input, body.language)) {
    notice(kNoticeLanguageUnsupported,
           "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely",
           body.language);
    return {};
  }
  EmbeddedFormatRequest request{std::move(request_id), std::string(text), std::move(provider_input),
                                std::string(newline), body.start, body.end, body.column + 2, body.language,
                                body.variant};
  if (offer == EmbeddedOffer::InPlaceOnly && compose_body(request.provider_input, request) != text) {
    request_id = std::move(request.request_id);
    notice(kNoticeLanguageUnsupported, kNoticeMovesLayout, body.language);
    return {};
  }
  plan.requests.push_back(std::move(request));
  return {};
}

}  // namespace

EmbeddedFormatNotice make_embedded_notice(std::string_view code, std::string_view message,
                                          std::optional<std::string_view> request_id, EmbeddedLanguage language) {
  std::optional<std::string> id;
  if (request_id) id.emplace(*request_id);
  return {std::string(message), std::move(id), code, language};
}

std::string_view embedded_region_kind(EmbeddedVariant variant) {
  return variant == EmbeddedVariant::Script ? "script-body" : "style-body";
}

std::string embedded_plan_id(std::string_view formatted) {
  vesk::Sha256 digest;
  digest.update(kEmbeddedPlanFormat);
  digest.update(std::string_view("\0", 1));
  digest.update(formatted);
  return "sha256:" + digest.finish_hex();
}

std::expected<EmbeddedFormatPlan, TemplateFormatFailure> plan_embedded_format(std::string formatted,
                                                                              EmbeddedOffer offer) {
  EmbeddedFormatPlan plan;
  plan.formatted_source = std::move(formatted);
  const std::string_view source = plan.formatted_source;
  {
    auto tree = template_parser::parse_template_source(source, template_parser::ExpressionLanguageCode::NotGiven);
    if (!tree) return std::unexpected(syntax_error_from_parse(tree.error()));
    auto inventory = build_source_inventory(source, *tree);
    if (!inventory) return std::unexpected(std::move(inventory.error()));

    plan.id = embedded_plan_id(source);
    const std::string_view newline = newline_of(source);
    uint64_t index = 0;
    for (const EmbeddedBody& body : inventory->embedded_bodies) {
      std::string request_id(embedded_region_kind(body.variant));
      request_id += '-';
      request_id += std::to_string(index++);
      auto planned = plan_body(body, std::move(request_id), inventory->protected_ranges, newline, offer, plan);
      if (!planned) return std::unexpected(std::move(planned.error()));
    }
  }
  return plan;
}

std::expected<EmbeddedFormatPlan, TemplateFormatFailure> plan_composable_embedded_format(std::string formatted) {
  auto plan = plan_embedded_format(std::move(formatted));
  if (!plan) return plan;
  // A body spliced onto lines of its own moves what follows it on its line,
  // and the formatter may lay that out anew (start tags broken over lines
  // are aligned to the column they start at). The finish would then refuse
  // every reply, the identity reply included; so the plan is made over the
  // layout the formatter gives the composed text, until that stays put.
  for (int round = 0; round < kLayoutRounds; ++round) {
    const std::string composed = compose_identity_replies(*plan);
    if (composed == plan->formatted_source) return plan;
    auto settled = run_settling_passes(composed);
    if (!settled) break;
    if (settled->text == composed) return plan;
    auto relaid = format_source(composed);
    if (!relaid) break;
    auto next = plan_embedded_format(std::move(*relaid));
    if (!next) break;
    plan = std::move(next);
  }
  // What still does not stay put is withdrawn: the text is the formatter's
  // own, and every body left requested comes back byte for byte.
  return plan_embedded_format(std::move(plan->formatted_source), EmbeddedOffer::InPlaceOnly);
}

std::expected<EmbeddedFormatPlan, TemplateFormatFailure> prepare_embedded_format(std::string_view source) {
  auto formatted = format_source(source);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  return plan_composable_embedded_format(std::move(*formatted));
}

}  // namespace tolvo::template_formatter
