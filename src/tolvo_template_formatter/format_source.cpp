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
  // the output's contract records are made from its parse of the output and
  // compared with the input's; the outcome is kept and reported in its turn,
  // after the second run. Of the first run only its text, the input's
  // inventory and its plan of the output (the output's inventory) outlive
  // it. The second run over the input shares nothing with the first and
  // starts once the first is over; of it only its text and its parse of that
  // text are kept. Once that text is proved to be the output byte for byte,
  // its parse is the output's parse, which the reparse check reads and the
  // run over the output starts from; that run plans afresh.
  const template_parser::SharedExpressionMemo expressions = template_parser::make_expression_memo();
  auto input_parse = template_parser::parse_template_reusing(text, expressions, nullptr, {});
  if (!input_parse) return std::unexpected(syntax_error_from_parse(input_parse.error()));
  std::optional<ContractBaseline> contract;
  contract.emplace(text, input_parse->tree);
  std::expected<void, TemplateFormatFailure> contract_outcome;
  const FirstOutputReader check_contract_of = [&](std::string_view output, const template_parser::Template& tree) {
    contract_outcome = contract->check(output, ParsedText(tree));
    contract.reset();
  };
  TwinPassesResult runs = run_format_passes_twice(text, std::move(*input_parse), expressions, check_contract_of);
  if (!runs.first) return std::unexpected(std::move(runs.first.error()));
  std::string output = std::move(runs.first->text);
  std::optional<SourceInventory> input_inventory(std::move(runs.first->first_inventory));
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
  {
    // Unchanged text: the output's plan is the input's.
    const SourceInventory& output_inventory = runs.final_inventory ? *runs.final_inventory : *input_inventory;
    if (auto r = check_comment_inventory(*input_inventory, output_inventory); !r)
      return std::unexpected(std::move(r.error()));
    if (auto r = check_protected_bytes(text, *input_inventory, output, output_inventory); !r)
      return std::unexpected(std::move(r.error()));
    if (auto r = check_verbatim_bodies(*input_inventory, output_inventory); !r)
      return std::unexpected(std::move(r.error()));
  }
  runs.final_inventory.reset();
  input_inventory.reset();
  {
    const Rerun third{run_settling_passes(output, std::move(output_reusable))};
    if (auto r = check_idempotent(output, third.view()); !r) return std::unexpected(std::move(r.error()));
  }
  return output;
}

}  // namespace tolvo::template_formatter
