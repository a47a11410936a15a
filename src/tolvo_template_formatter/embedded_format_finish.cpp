// Provider replies to an embedded-format plan: their shapes, their checks,
// and the composition of the formatted bodies into the plan's text.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "tolvo_template_formatter/embedded_format.h"
#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_formatter/markup_delimiters.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::template_formatter {
namespace {

/// `prefix`, the request ID (bounded: a provider's reply may name any ID),
/// `suffix`.
std::string with_request(std::string_view prefix, std::string_view request_id, std::string_view suffix) {
  std::string message(prefix);
  vesk::append_bounded_quote(message, request_id);
  message += suffix;
  return message;
}

// The range is that of the body in the plan's text; it says nothing about where in the provider's
// output the trouble lies.
TemplateFormatFailure refused_output(const EmbeddedFormatRequest& request, std::string message) {
  return {std::pair{request.start, request.end}, std::move(message), std::nullopt,
          TemplateFormatErrorKind::ProviderInvalid};
}

// compose_body of a text already unindented.
std::string compose_unindented(std::string_view unindented, const EmbeddedFormatRequest& request) {
  std::string out;
  // An empty body gets no newline and no closing indentation, so the end tag directly follows the
  // start tag.
  if (unindented.empty()) return out;
  const std::string_view newline = request.newline;
  // Unindented text has no trailing line break, so each "\n" separates two lines and the count is
  // one higher.
  const size_t lines = static_cast<size_t>(std::ranges::count(unindented, '\n')) + 1;
  // The sizes are unsigned; without the test an `indent` below 2 would wrap to a huge count of
  // spaces.
  const size_t closing = request.indent >= 2 ? request.indent - 2 : 0;
  // An upper bound, since the inner "\n" bytes are counted as well as the newlines that replace
  // them. With `indent` 4 and newline "\n", "a\nb" reserves 3 + 2 * 5 + 1 + 2 = 16 bytes and
  // becomes "\n    a\n    b\n  ", 15 bytes.
  out.reserve(unindented.size() + lines * (request.indent + newline.size()) + newline.size() + closing);
  out += newline;
  for (size_t start = 0;;) {
    const size_t end = std::min(unindented.find('\n', start), unindented.size());
    out.append(request.indent, ' ');
    out.append(unindented, start, end - start);
    out += newline;
    // The exit comes after the newline is written, so the last line ends with one too and the end
    // tag starts on its own line.
    if (end == unindented.size()) break;
    start = end + 1;
  }
  out.append(closing, ' ');
  return out;
}

// The output checks of a formatted body and its replacement text.
std::expected<std::string, TemplateFormatFailure> checked_replacement(std::string_view text,
                                                                      const EmbeddedFormatRequest& request) {
  if (const auto delimiter = forbidden_markup_delimiter(text, request.variant)) {
    std::string message = with_request("provider output for ", request.request_id, " contains forbidden delimiter ");
    message += *delimiter;
    return std::unexpected(refused_output(request, std::move(message)));
  }
  // Spliced into the template, either pair could be read as Tolvo syntax instead of script or
  // style text.
  for (std::string_view pair : {std::string_view("{{"), std::string_view("{#")}) {
    if (contains_pair(text, pair)) {
      std::string message =
          with_request("provider output for ", request.request_id, " contains forbidden Tolvo delimiter ");
      message += pair;
      return std::unexpected(refused_output(request, std::move(message)));
    }
  }
  const std::string unindented = unindent_embedded_body(text);
  // The sentinel test needs the unindented text: in "\n  #!x" the marker is not at the start until
  // the blank line and the indentation are gone.
  if (has_multiline_token(text, request.language) || has_position_sentinel(unindented, request.language)) {
    return std::unexpected(refused_output(
        request, with_request("provider output for ", request.request_id,
                              " contains language bytes that cannot be reframed safely")));
  }
  // The checked text is composed directly; going through compose_body would unindent it a second
  // time.
  return compose_unindented(unindented, request);
}

// One body's replacement, by offsets into the plan's text.
struct Replacement {
  uint64_t start;
  uint64_t end;
  std::string text;
};

// `source` with every replacement spliced in; `replacements` are ordered by
// start and do not overlap. Spliced front to back into a new text: the same
// result as replacing from the back in a copy, without moving the tail once
// per body.
std::string splice_replacements(std::string_view source, const std::vector<Replacement>& replacements) {
  size_t size = source.size();
  for (const Replacement& r : replacements) {
    // Checked for every range before any copying, because a range outside the text would make the
    // size and the append offsets below meaningless.
    if (r.end < r.start || r.end > source.size()) vesk::stop("embedded request range lies outside the plan's text");
    // For a source of 20 bytes, replacing 5 to 9 by 10 bytes gives 20 - 4 + 10 = 26.
    size = size - (r.end - r.start) + r.text.size();
  }
  std::string text;
  text.reserve(size);
  // Offset of the first source byte not yet copied. Each `r.start` must be at or after it, or the
  // unsigned length `r.start - copied` wraps; hence the ordering the callers establish.
  uint64_t copied = 0;
  for (const Replacement& r : replacements) {
    text.append(source, copied, r.start - copied);
    text += r.text;
    copied = r.end;
  }
  text.append(source, copied);
  return text;
}

}  // namespace

std::expected<EmbeddedFormatResult, TemplateFormatFailure> read_embedded_result(const EmbeddedResultFields& fields) {
  // The result starts as unchanged, so that branch only has to check for stray fields. Its views
  // borrow from the caller's fields, and no text is copied here.
  EmbeddedFormatResult result{fields.plan_id, fields.request_id, EmbeddedUnchanged{}};
  if (fields.status == "formatted") {
    if (fields.message) return std::unexpected(provider_invalid_failure("a formatted embedded result cannot carry an error message"));
    // Only absent text is refused; text that is present but empty passes and later composes to an
    // empty body.
    if (!fields.text) return std::unexpected(provider_invalid_failure("a formatted embedded result requires text"));
    result.outcome = EmbeddedFormatted{*fields.text, fields.provider};
  } else if (fields.status == "unchanged") {
    if (fields.text || fields.provider || fields.message)
      return std::unexpected(provider_invalid_failure("an unchanged embedded result cannot carry output fields"));
  } else if (fields.status == "error" || fields.status == "unavailable") {
    const bool error = fields.status == "error";
    if (fields.text || fields.provider) {
      return std::unexpected(provider_invalid_failure(error ? "an error embedded result cannot carry formatted output"
                                                            : "an unavailable embedded result cannot carry formatted output"));
    }
    if (!fields.message) {
      return std::unexpected(provider_invalid_failure(error ? "an error embedded result requires a message"
                                                            : "an unavailable embedded result requires a message"));
    }
    if (error) {
      result.outcome = EmbeddedError{*fields.message};
    } else {
      result.outcome = EmbeddedUnavailable{*fields.message};
    }
  } else {
    std::string message = "unknown embedded result status ";
    vesk::append_bounded_quote(message, fields.status);
    return std::unexpected(provider_invalid_failure(std::move(message)));
  }
  return result;
}

TemplateFormatFailure provider_invalid_failure(std::string message) {
  return {std::nullopt, std::move(message), std::nullopt, TemplateFormatErrorKind::ProviderInvalid};
}

TemplateFormatFailure validation_failure(TemplateFormatFailure inner) {
  std::string message = "composed embedded output failed Tolvo validation: ";
  message += inner.message;
  return {inner.range, std::move(message), std::nullopt, TemplateFormatErrorKind::ProviderInvalid};
}

std::string compose_body(std::string_view text, const EmbeddedFormatRequest& request) {
  return compose_unindented(unindent_embedded_body(text), request);
}

std::expected<EmbeddedComposition, TemplateFormatFailure> compose_embedded_results(
    const EmbeddedFormatPlan& plan, std::span<const EmbeddedResultFields> results) {
  std::vector<EmbeddedFormatResult> read;
  read.reserve(results.size());
  // Every reply is read before the set is matched, so a malformed reply is reported ahead of a
  // wrong count or plan id.
  for (const EmbeddedResultFields& fields : results) {
    auto result = read_embedded_result(fields);
    if (!result) return std::unexpected(std::move(result.error()));
    read.push_back(*result);
  }

  const std::vector<EmbeddedFormatRequest>& requests = plan.requests;
  // The keys view the ids inside `plan.requests`, which outlive the map.
  std::unordered_map<std::string_view, size_t> request_index;
  request_index.reserve(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) request_index.emplace(requests[i].request_id, i);
  // With equal counts, and unknown and repeated ids refused below, every request ends up with
  // exactly one answer. A request left out therefore shows up as a wrong count, an unknown id or a
  // duplicate, and needs no check of its own.
  if (read.size() != requests.size()) {
    return std::unexpected(provider_invalid_failure("embedded result count " + std::to_string(read.size()) +
                                                    " does not match request count " +
                                                    std::to_string(requests.size())));
  }
  // answer[i]: the result that answers request i.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> answer(requests.size(), kNone);
  for (size_t r = 0; r < read.size(); ++r) {
    const EmbeddedFormatResult& result = read[r];
    if (result.plan_id != plan.id) return std::unexpected(provider_invalid_failure("embedded result belongs to a different plan"));
    auto found = request_index.find(result.request_id);
    if (found == request_index.end()) {
      return std::unexpected(provider_invalid_failure(with_request("unknown embedded region ID ", result.request_id, "")));
    }
    if (answer[found->second] != kNone) {
      return std::unexpected(
          provider_invalid_failure(with_request("duplicate embedded result for ", result.request_id, "")));
    }
    // Replies may come in any order: a reply for request 1 followed by one for request 0 gives
    // `answer` = {1, 0}.
    answer[found->second] = r;
  }

  EmbeddedComposition composition;
  composition.notices = plan.notices;
  std::vector<std::string_view> providers;
  std::vector<Replacement> replacements;
  // Walking the requests instead of the replies makes the added notices, and the first failure
  // reported, follow the plan's order whatever order the replies came in.
  for (size_t i = 0; i < requests.size(); ++i) {
    const EmbeddedFormatRequest& request = requests[i];
    // The index is valid because the matching above filled every slot. An unchanged outcome has no
    // branch: without a replacement, the splice copies the body's own bytes.
    const auto& outcome = read[answer[i]].outcome;
    if (const auto* unavailable = std::get_if<EmbeddedUnavailable>(&outcome)) {
      composition.notices.push_back(make_embedded_notice(kNoticeProviderUnavailable, unavailable->message,
                                                         request.request_id, request.language));
    } else if (const auto* error = std::get_if<EmbeddedError>(&outcome)) {
      std::string message = with_request("provider failed for ", request.request_id, ": ");
      vesk::append_bounded_quote(message, error->message);
      return std::unexpected(refused_output(request, std::move(message)));
    } else if (const auto* formatted = std::get_if<EmbeddedFormatted>(&outcome)) {
      auto text = checked_replacement(formatted->text, request);
      if (!text) return std::unexpected(std::move(text.error()));
      // Recorded only once the output has passed its checks; providers named in other kinds of
      // reply have been refused on reading.
      if (formatted->provider) providers.push_back(*formatted->provider);
      replacements.push_back({request.start, request.end, std::move(*text)});
    }
  }

  // The splice copies front to back and depends on this order.
  std::ranges::stable_sort(replacements, {}, &Replacement::start);
  for (size_t i = 1; i < replacements.size(); ++i) {
    // Once sorted, comparing neighbours is enough. Ranges that merely touch, one ending at 9 and
    // the next starting at 9, are allowed.
    if (replacements[i - 1].end > replacements[i].start)
      return std::unexpected(provider_invalid_failure("embedded replacement ranges overlap"));
  }
  composition.text = splice_replacements(plan.formatted_source, replacements);

  // unique removes only adjacent repeats, so the sort must come first: b, a, b becomes a, b.
  std::ranges::sort(providers);
  const auto repeated = std::ranges::unique(providers);
  providers.erase(repeated.begin(), repeated.end());
  // The views are copied into owned strings here, so the composition does not depend on the
  // replies staying alive.
  composition.providers.assign(providers.begin(), providers.end());
  return composition;
}

std::string compose_identity_replies(const EmbeddedFormatPlan& plan) {
  std::vector<Replacement> replacements;
  replacements.reserve(plan.requests.size());
  // No output checks run on this path; the input goes straight through compose_body, which also
  // handles provider text.
  for (const EmbeddedFormatRequest& request : plan.requests)
    replacements.push_back({request.start, request.end, compose_body(request.provider_input, request)});
  std::ranges::stable_sort(replacements, {}, &Replacement::start);
  for (size_t i = 1; i < replacements.size(); ++i) {
    // This function has no failure to return, so overlapping requests stop the program, whereas
    // compose_embedded_results reports them to its caller.
    if (replacements[i - 1].end > replacements[i].start) vesk::stop("embedded request ranges overlap");
  }
  return splice_replacements(plan.formatted_source, replacements);
}

std::expected<EmbeddedComposition, TemplateFormatFailure> finish_embedded_format(
    const EmbeddedFormatPlan& plan, std::span<const EmbeddedResultFields> results) {
  auto composition = compose_embedded_results(plan, results);
  if (!composition) return composition;
  // The composed text must be a fixed point of the formatter. Formatting it also parses the
  // spliced bodies in their surroundings, which the checks on single replies cannot do.
  auto verified = format_source(composition->text);
  if (!verified) return std::unexpected(validation_failure(std::move(verified.error())));
  // The comparison is byte for byte, and the formatter's differing text is discarded, not returned
  // in place of the composition.
  if (*verified != composition->text)
    return std::unexpected(provider_invalid_failure("composed embedded output changed the stable outer Tolvo layout"));
  return composition;
}

}  // namespace tolvo::template_formatter
