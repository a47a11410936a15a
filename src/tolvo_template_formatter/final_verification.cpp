// The checks of a formatted template against its input.
#include "tolvo_template_formatter/final_verification.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/contract_projection.h"
#include "tolvo_template_formatter/projection.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {

namespace {

// Returning `std::unexpected` rather than a full result lets one helper serve checks with
// different value types, `void` as well as a tree pointer.
std::unexpected<TemplateFormatFailure> invariant(std::string message) {
  return std::unexpected(TemplateFormatFailure::invariant(std::move(message)));
}

}  // namespace

// Sorting drops the places of the comments, so comparing two inventories lets a comment move but
// catches one that is lost, added, reworded or of another kind.
std::vector<CanonicalComment> canonical_comment_inventory(const CommentMap& comments) {
  std::vector<CanonicalComment> out;
  out.reserve(comments.size());
  for (size_t row = 0; row < comments.size(); ++row) {
    const CommentKind kind = comments.key(row).kind;
    if (kind == CommentKind::OtherComment) continue;
    out.push_back({kind, comments.text(row)});
  }
  // string_view orders its bytes as unsigned values, a prefix first.
  std::stable_sort(out.begin(), out.end(), [](const CanonicalComment& a, const CanonicalComment& b) {
    // The kind decides first and the text only breaks ties: markup "a", template "b", template "a"
    // come out as template "a", template "b", markup "a".
    return a.kind != b.kind ? a.kind < b.kind : a.text < b.text;
  });
  return out;
}

// Gives one view per range and stops at the first bad range. The views point into `text`, not into
// the inventory, so `text` must outlive the result.
std::expected<std::vector<std::string_view>, TemplateFormatFailure> protected_bytes(
    const SourceInventory& inventory, std::string_view text) {
  std::vector<std::string_view> out;
  out.reserve(inventory.protected_ranges.size());
  for (const ProtectedRange& range : inventory.protected_ranges) {
    // The backwards test must come before the subtraction below: with start 7 and end 4 the
    // unsigned length would wrap to a huge number, and `substr` would take everything from 7 to
    // the end of the text.
    if (range.start > range.end || !is_char_boundary(text, range.start) || !is_char_boundary(text, range.end)) {
      return std::unexpected(TemplateFormatFailure{std::pair{range.start, range.end},
                                                   "protected formatter range is not valid UTF-8 source",
                                                   std::nullopt, TemplateFormatErrorKind::SourceSpan});
    }
    out.push_back(text.substr(range.start, range.end - range.start));
  }
  return out;
}

// The run's error is tested first, because reading the text of a run that failed is undefined. The
// message is copied into a string, so the returned failure does not depend on the run's views.
std::expected<void, TemplateFormatFailure> check_reproduced(std::string_view output, VerificationRun second_run) {
  if (!second_run)
    return invariant("formatter could not reproduce its edit plan during verification: " +
                     std::string(second_run.error()));
  if (*second_run != output) return invariant("formatted template does not match the deterministic structural edit plan");
  return {};
}

ParsedText parse_pass_text(std::string_view text) {
  return template_parser::parse_template_source(text, template_parser::ExpressionLanguageCode::NotGiven);
}

// Passes the same language code as the overload above. The two must stay alike, since the checks
// compare texts parsed by either one.
ParsedText parse_pass_text(std::string_view text, const template_parser::SharedExpressionMemo& expressions) {
  return template_parser::parse_template_source(text, template_parser::ExpressionLanguageCode::NotGiven, expressions);
}

std::expected<void, TemplateFormatFailure> check_contract(std::string_view input, std::string_view output) {
  // Both parses are temporaries that live until the call returns. A parse error is not tested here
  // but handed on, and comes back as a failure of the contract check.
  return check_contract(input, parse_pass_text(input), output, parse_pass_text(output));
}

namespace {

std::unexpected<TemplateFormatFailure> contract_changed(const ProjectionError& error) {
  return invariant("formatted template changed the structural layout contract: " + error.text());
}

// The check of two texts whose flat records differ: their projection trees,
// built for the printed forms of the refusal, and compared.
std::expected<void, TemplateFormatFailure> compare_projections(std::string_view input, const ParsedText& input_parse,
                                                               std::string_view output, const ParsedText& output_parse,
                                                               PythonProjectionMemo& python) {
  // The input's tree is built first, so when neither side projects, the input's error is the one
  // reported. The memo already filled by the record builds is used again for both trees.
  auto before_tree = build_contract_projection(input, input_parse, nullptr, &python);
  if (!before_tree) return contract_changed(before_tree.error());
  auto after_tree = build_contract_projection(output, output_parse, nullptr, &python);
  if (!after_tree) return contract_changed(after_tree.error());
  if (!(*before_tree == *after_tree)) return contract_changed(ProjectionError::changed(*before_tree, *after_tree));
  // The trees have the last word: records that differed but whose trees compare equal still pass.
  return {};
}

}  // namespace

std::expected<void, TemplateFormatFailure> check_contract(std::string_view input, const ParsedText& input_parse,
                                                          std::string_view output, const ParsedText& output_parse) {
  // Most expressions of the output are those of the input, or respelled
  // alike from one place to the next: each distinct text is read once.
  PythonProjectionMemo python;
  // The flat records answer whether the two project alike; only when they
  // differ are the trees built, for the printed forms of the refusal.
  auto before = build_contract_records(input, input_parse, python);
  // Tested before the shortcut for equal texts, so an input that does not project is refused even
  // when the output is identical to it.
  if (!before) return contract_changed(before.error());
  // A projection is a function of its text alone: the same bytes project
  // alike, and building theirs again could only repeat this one.
  if (output == input) return {};
  auto after = build_contract_records(output, output_parse, python, before->records.size() + 1);
  if (!after) return contract_changed(after.error());
  if (*before == *after) return {};
  return compare_projections(input, input_parse, output, output_parse, python);
}

// `before_` is built with `python_`, which works only because the header declares `python_` first:
// members are initialized in declaration order, so swapping the two would use the memo before it
// exists. A failed build does not show here but is kept in `before_`.
ContractBaseline::ContractBaseline(std::string_view input, const template_parser::Template& input_tree)
    : input_(input), before_(build_contract_records(input, input_tree, python_)) {}

std::expected<void, TemplateFormatFailure> ContractBaseline::check(std::string_view output,
                                                                   const ParsedText& output_parse) {
  // Reports the failure kept by the constructor. Nothing here consumes `before_`, so each further
  // call gives the same refusal.
  if (!before_) return contract_changed(before_.error());
  if (output == input_) return {};
  auto after = build_contract_records(output, output_parse, python_, before_->records.size() + 1);
  if (!after) return contract_changed(after.error());
  if (*before_ == *after) return {};
  // A parse is a function of its text: the input's tree, gone by now, is
  // made again as it was.
  return compare_projections(input_, parse_pass_text(input_), output, output_parse, python_);
}

std::expected<const template_parser::Template*, TemplateFormatFailure> check_reparsed(const ParsedText& output_parse) {
  if (!output_parse)
    return invariant("formatted template did not reparse: " + output_parse.error().diagnostic_message());
  // The pointer leads into `output_parse` itself, so the caller must keep that parse alive and in
  // place while using the tree.
  return &*output_parse;
}

std::expected<void, TemplateFormatFailure> check_comment_inventory(const SourceInventory& input_inventory,
                                                                   const SourceInventory& output_inventory) {
  // The vectors compare by size first, then pair by pair by kind and text, so two equal comments
  // in the input and only one in the output are refused.
  if (canonical_comment_inventory(input_inventory.comments) != canonical_comment_inventory(output_inventory.comments))
    return invariant("formatted template changed the canonical markup comment inventory");
  return {};
}

std::expected<void, TemplateFormatFailure> check_protected_bytes(std::string_view input,
                                                                 const SourceInventory& input_inventory,
                                                                 std::string_view output,
                                                                 const SourceInventory& output_inventory) {
  auto before = protected_bytes(input_inventory, input);
  if (!before) return std::unexpected(std::move(before.error()));
  auto after = protected_bytes(output_inventory, output);
  if (!after) return std::unexpected(std::move(after.error()));
  // Compares contents and not offsets, since formatting may shift a range: input bytes 10 to 14
  // and output bytes 12 to 16 pass when both read "abcd". A different number of ranges fails too.
  if (*before != *after) return invariant("formatted template changed protected suppression bytes");
  return {};
}

std::expected<void, TemplateFormatFailure> check_verbatim_bodies(const SourceInventory& input_inventory,
                                                                 const SourceInventory& output_inventory) {
  if (input_inventory.verbatim_bodies != output_inventory.verbatim_bodies)
    return invariant("formatted template changed a verbatim body");
  return {};
}

std::expected<void, TemplateFormatFailure> check_output_plan(std::string_view input,
                                                             const SourceInventory& input_inventory,
                                                             std::string_view output,
                                                             const SourceInventory& output_inventory) {
  // Each step returns at once on failure, so later checks do not run and the order decides which
  // refusal is reported when several would apply. Only the protected bytes need the texts
  // themselves; the other two checks read the inventories alone.
  if (auto r = check_comment_inventory(input_inventory, output_inventory); !r) return r;
  if (auto r = check_protected_bytes(input, input_inventory, output, output_inventory); !r) return r;
  return check_verbatim_bodies(input_inventory, output_inventory);
}

std::expected<void, TemplateFormatFailure> check_idempotent(std::string_view output, VerificationRun third_run) {
  if (!third_run)
    return invariant("formatted template failed its second pass: " + std::string(third_run.error()));
  // An exact byte comparison with no normalizing: even one more trailing newline from the run over
  // `output` is a refusal.
  if (*third_run != output) return invariant("formatted template was not byte-idempotent");
  return {};
}

}  // namespace tolvo::template_formatter
