// Formatting a whole template text and proving the result.
#include "tolvo_template_formatter/format_source.h"

#include <optional>
#include <utility>

#include "tolvo_template_formatter/final_verification.h"
#include "tolvo_template_formatter/format_passes.h"
#include "vesk_support/stop.h"

namespace tolvo::template_formatter {

namespace {

/// What one verification run gave, kept alive while the checks read it.
struct Rerun {
  std::expected<FormatPassesResult, TemplateFormatFailure> result;

  VerificationRun view() const {
    if (!result) return std::unexpected(std::string_view(result.error().message));
    return std::string_view(result->text);
  }
};

}  // namespace

std::expected<std::string, TemplateFormatFailure> format_source(std::string_view text) {
  // Only what a later step reads stays alive. The input's parse feeds the
  // input's contract records, made first, and then the first run, which
  // takes it apart as it parses its later texts. Once the first run is over,
  // its plans of the input and of the output are compared as the checks of
  // the comments, the protected bytes and the verbatim bodies compare them,
  // and released; then the output's contract records are made from the
  // run's parse of the output and compared with the input's. Each outcome is
  // kept and reported in its turn, after the second run. Of the first run
  // only its text outlives it. The second run over the input shares nothing
  // with the first and starts once the first is over; of it only its text
  // and its parse of that text are kept. Once that text is proved to be the
  // output byte for byte, its parse is the output's parse, which the reparse
  // check reads and the run over the output starts from; that run plans
  // afresh.
  const template_parser::SharedExpressionMemo expressions = template_parser::make_expression_memo();
  auto input_parse = template_parser::parse_template_reusing(text, expressions, nullptr, {});
  if (!input_parse) return std::unexpected(syntax_error_from_parse(input_parse.error()));
  std::optional<ContractBaseline> contract;
  contract.emplace(text, input_parse->tree);
  std::expected<void, TemplateFormatFailure> contract_outcome;
  std::expected<void, TemplateFormatFailure> plans_outcome;
  const FirstOutputReader check_first_output = [&](FirstOutput& first) {
    plans_outcome = check_output_plan(text, *first.input_plan, first.text,
                                      first.output_plan ? *first.output_plan : *first.input_plan);
    first.input_plan.reset();
    first.output_plan.reset();
    contract_outcome = contract->check(first.text, ParsedText(first.tree));
    contract.reset();
  };
  TwinPassesResult runs = run_format_passes_twice(text, std::move(*input_parse), expressions, check_first_output);
  if (!runs.first) return std::unexpected(std::move(runs.first.error()));
  std::string output = std::move(runs.first->text);
  {
    const Rerun second{std::move(runs.second)};
    if (auto r = check_reproduced(output, second.view()); !r) return std::unexpected(std::move(r.error()));
  }
  if (!contract_outcome) return std::unexpected(std::move(contract_outcome.error()));
  // The second run gave the output: its parse is the output's.
  VESK_ASSERT(runs.second_parse.has_value());
  template_parser::ReusableParse output_reusable = std::move(*runs.second_parse);
  runs.second_parse.reset();
  if (auto tree = check_reparsed(ParsedText(output_reusable.tree)); !tree)
    return std::unexpected(std::move(tree.error()));
  if (!plans_outcome) return std::unexpected(std::move(plans_outcome.error()));
  {
    // The output is formatted again as the call formatted it: an output
    // with no line break left takes the caller's line ending, as the
    // call's last pass did.
    const Rerun third{run_settling_passes(output, std::move(output_reusable), pass_line_ending(text))};
    if (auto r = check_idempotent(output, third.view()); !r) return std::unexpected(std::move(r.error()));
  }
  return output;
}

}  // namespace tolvo::template_formatter
