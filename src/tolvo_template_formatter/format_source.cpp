// Formatting a whole template text and proving the result.
#include "tolvo_template_formatter/format_source.h"

#include <optional>
#include <utility>

#include "tolvo_template_formatter/final_verification.h"
#include "tolvo_template_formatter/format_passes.h"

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
  // Each text is parsed once for all that reads it: the input for the first
  // run and its projection, the output for its projection, the reparse
  // check, its inventory and the first pass of the run over it. The second
  // run parses and plans everything again on its own.
  std::optional<ParsedText> input_parse = parse_pass_text(text);
  if (!*input_parse) return std::unexpected(syntax_error_from_parse(input_parse->error()));
  auto first = run_format_passes(text, **input_parse);
  if (!first) return std::unexpected(std::move(first.error()));
  std::string& output = first->text;
  const SourceInventory& input_inventory = first->first_inventory;

  {
    const Rerun second{run_format_passes(text)};
    if (auto r = check_reproduced(output, second.view()); !r) return std::unexpected(std::move(r.error()));
  }
  std::optional<ParsedText> output_parse = parse_pass_text(output);
  if (auto r = check_contract(text, *input_parse, output, *output_parse); !r)
    return std::unexpected(std::move(r.error()));
  input_parse.reset();
  auto tree = check_reparsed(*output_parse);
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto output_inventory = build_source_inventory(output, **tree);
  if (!output_inventory) return std::unexpected(std::move(output_inventory.error()));
  output_parse.reset();
  if (auto r = check_comment_inventory(input_inventory, *output_inventory); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = check_protected_bytes(text, input_inventory, output, *output_inventory); !r)
    return std::unexpected(std::move(r.error()));
  if (auto r = check_verbatim_bodies(input_inventory, *output_inventory); !r)
    return std::unexpected(std::move(r.error()));
  {
    // The output's inventory is the plan the run over the output starts from.
    const Rerun third{run_format_passes(output, std::move(*output_inventory))};
    if (auto r = check_idempotent(output, third.view()); !r) return std::unexpected(std::move(r.error()));
  }
  return std::move(output);
}

}  // namespace tolvo::template_formatter
