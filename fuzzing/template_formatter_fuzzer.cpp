// Fuzz target of the template formatter's entry, as `format_template` calls
// it, and of the analyses of `script` and `style` bodies.
//
// The input is the template text. A formatted text parses and formatting it
// again gives it back unchanged; a refusal has a message, a diagnostic
// exactly when it is a parse failure, and a range ordered and on character
// boundaries of the input when it is the first run's refusal. A template the
// parser accepts is never refused as a broken invariant of the formatter
// (kind `Invariant` or `SourceSpan`). A template with "\n" line breaks and no
// "\r" is formatted again with every "\n" written "\r\n": that form is
// refused as the "\n" form is, or formats to its output with "\r\n". The bodies of
// `script` and `style` elements the plan records, and the whole text in both
// languages, go through the body scans and the unindenting: the scans end,
// and the unindented form has "\n" line breaks, no blank first or last line,
// and unindents to itself. The embedded-format plan of the formatted text
// is made, and answering every request with its own provider input
// finishes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "tolvo_template_formatter/embedded_body.h"
#include "tolvo_template_formatter/embedded_format.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using vesk::fuzzing::require;

bool is_boundary(std::string_view text, uint64_t offset) {
  return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\f") == std::string_view::npos; }

/// The scans of one body text in `language`, and the unindented form.
void check_body(std::string_view body, tf::EmbeddedLanguage language) {
  tf::has_multiline_token(body, language);
  tf::has_position_sentinel(body, language);
  require(tf::contains_pair(body, "\r\n") == (body.find("\r\n") != std::string_view::npos));
  const std::string plain = tf::unindent_embedded_body(body);
  require(plain.find('\r') == std::string::npos);
  if (plain.empty()) return;
  require(!plain.ends_with('\n'));
  const size_t first_end = plain.find('\n');
  require(!is_blank_line(std::string_view(plain).substr(0, first_end)));
  require(!is_blank_line(std::string_view(plain).substr(plain.rfind('\n') + 1)));
  require(tf::unindent_embedded_body(plain) == plain);
}

/// The bodies the plan of `text` records, when it parses and plans.
void check_embedded_bodies(std::string_view text) {
  auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
  if (!tree) return;
  auto inventory = tf::build_source_inventory(text, *tree);
  if (!inventory) return;
  for (const tf::EmbeddedBody& body : inventory->embedded_bodies) {
    require(body.start <= body.end && body.end <= text.size());
    require(is_boundary(text, body.start) && is_boundary(text, body.end));
    check_body(text.substr(body.start, body.end - body.start), body.language);
  }
}

/// An internal refusal ("tolvo.format.invariant") of a template the parser
/// accepts is a fault of the formatter, not of the input.
void check_not_internal(std::string_view text, const tf::TemplateFormatFailure& failure) {
  const bool internal = failure.kind == tf::TemplateFormatErrorKind::Invariant ||
                        failure.kind == tf::TemplateFormatErrorKind::SourceSpan;
  if (internal) require(!tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven).has_value());
}

void check_refusal(std::string_view text, const tf::TemplateFormatFailure& failure) {
  require(!failure.message.empty());
  require(failure.diagnostic.has_value() == (failure.kind == tf::TemplateFormatErrorKind::Syntax));
  // Refusals of the input itself are placed in it; those of later texts
  // (the final verification's) carry their own ranges or none.
  const bool about_input = failure.kind == tf::TemplateFormatErrorKind::Syntax ||
                           failure.kind == tf::TemplateFormatErrorKind::Suppression ||
                           failure.kind == tf::TemplateFormatErrorKind::Unsupported;
  if (about_input && failure.range) {
    const auto [start, end] = *failure.range;
    require(start <= end && end <= text.size() && is_boundary(text, start) && is_boundary(text, end));
  }
}

/// `text` with every "\n" written "\r\n".
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

/// The "\r\n" form of `text` (which has "\n" line breaks and no "\r")
/// formats as `text` did: `formatted` with "\r\n", or a refusal of the same
/// kind, never an internal one of an accepted template.
void check_crlf_form(std::string_view text, const std::expected<std::string, tf::TemplateFormatFailure>& formatted) {
  const std::string crlf = with_crlf(text);
  auto again = tf::format_source(crlf);
  if (!again) {
    check_not_internal(crlf, again.error());
    require(!formatted && formatted.error().kind == again.error().kind);
    return;
  }
  require(formatted.has_value() && *again == with_crlf(*formatted));
}

/// The plan of `formatted` and the finish of its identity replies.
void check_identity_finish(std::string formatted) {
  auto plan = tf::plan_composable_embedded_format(std::move(formatted));
  require(plan.has_value());
  std::vector<tf::EmbeddedResultFields> replies;
  for (const tf::EmbeddedFormatRequest& request : plan->requests)
    replies.push_back({"formatted", plan->id, request.request_id, request.provider_input, std::nullopt, std::nullopt});
  require(tf::finish_embedded_format(*plan, replies).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(text)) return -1;

  check_body(text, tf::EmbeddedLanguage::JavaScript);
  check_body(text, tf::EmbeddedLanguage::Css);
  check_embedded_bodies(text);

  auto formatted = tf::format_source(text);
  if (text.find('\n') != std::string_view::npos && text.find('\r') == std::string_view::npos)
    check_crlf_form(text, formatted);
  if (!formatted) {
    check_refusal(text, formatted.error());
    check_not_internal(text, formatted.error());
    return 0;
  }
  require(tp::parse_template_source(*formatted, tp::ExpressionLanguageCode::NotGiven).has_value());
  auto again = tf::format_source(*formatted);
  require(again.has_value() && *again == *formatted);
  check_identity_finish(std::move(*formatted));
  return 0;
}
