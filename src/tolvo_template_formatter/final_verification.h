// The proofs a formatted template must pass before it is handed back: the
// same bytes from a second run, the same contract projection, a clean
// reparse, the same comments, protected bytes and verbatim bodies, and no
// change from formatting it again. Each check is a function of the input,
// the output and their inventories, so that every refusal can be reached
// with hand-made outputs.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/contract_projection.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {

/// One template or markup comment as the comment inventory counts it: its
/// kind and its whole text (a view into the inventory it was read from).
struct CanonicalComment {
  CommentKind kind = CommentKind::TemplateComment;
  std::string_view text;

  friend bool operator==(const CanonicalComment&, const CanonicalComment&) = default;
};

/// The template and markup comments of `comments` (other comments left out),
/// sorted by kind (template before markup) and then by the bytes of their
/// text. Two comments with equal texts at different places count twice.
std::vector<CanonicalComment> canonical_comment_inventory(const CommentMap& comments);

/// The bytes of `text` under each of `inventory`'s protected ranges, in the
/// ranges' order (views into `text`). A range that runs backwards or whose
/// ends are not character boundaries of `text` fails with kind `SourceSpan`,
/// that range, and "protected formatter range is not valid UTF-8 source".
std::expected<std::vector<std::string_view>, TemplateFormatFailure> protected_bytes(
    const SourceInventory& inventory, std::string_view text);

/// What a verification run of the passes gave, as the checks read it: the
/// text, or the message of its failure.
using VerificationRun = std::expected<std::string_view, std::string_view>;

/// The second run over the input must succeed and give `output` again.
std::expected<void, TemplateFormatFailure> check_reproduced(std::string_view output, VerificationRun second_run);

/// A text parsed as every pass parses it (Python expressions, the built-in
/// tag rules), or the parse error.
using ParsedText = std::expected<template_parser::Template, template_parser::TemplateParseError>;

/// The text parsed as above.
ParsedText parse_pass_text(std::string_view text);
/// The same, reading its expressions through `expressions`.
ParsedText parse_pass_text(std::string_view text, const template_parser::SharedExpressionMemo& expressions);

/// The contract projections of `input` and `output` must both build and be
/// equal; a failure carries the projection error's text (for a difference,
/// both pretty printed forms).
std::expected<void, TemplateFormatFailure> check_contract(std::string_view input, std::string_view output);

/// The same with each text's parse already made (`parse_pass_text`).
std::expected<void, TemplateFormatFailure> check_contract(std::string_view input, const ParsedText& input_parse,
                                                          std::string_view output, const ParsedText& output_parse);

/// The input's half of the contract check, made while the input's parse is
/// whole (a run that starts from that parse takes it apart): the input's
/// contract records, which `check` compares with an output's. It views
/// `input`, which must outlive it, and nothing of the tree.
class ContractBaseline {
 public:
  ContractBaseline(std::string_view input, const template_parser::Template& input_tree);
  ContractBaseline(const ContractBaseline&) = delete;
  ContractBaseline& operator=(const ContractBaseline&) = delete;

  /// `check_contract` of the input and `output`, parsed into `output_parse`,
  /// with the same outcome and message. Only when the two differ is the
  /// input parsed again, for the printed forms of the refusal.
  std::expected<void, TemplateFormatFailure> check(std::string_view output, const ParsedText& output_parse);

 private:
  std::string_view input_;
  PythonProjectionMemo python_;  // Python texts of the input, then of the output
  std::expected<ContractRecords, ProjectionError> before_;
};

/// The tree of the output's parse (`parse_pass_text`), or the invariant
/// failure of its parse error.
std::expected<const template_parser::Template*, TemplateFormatFailure> check_reparsed(const ParsedText& output_parse);

/// Both inventories hold the same template and markup comments.
std::expected<void, TemplateFormatFailure> check_comment_inventory(const SourceInventory& input_inventory,
                                                                   const SourceInventory& output_inventory);

/// The bytes protected by suppression comments read the same in both texts.
/// An unreadable range of either side is that read's failure.
std::expected<void, TemplateFormatFailure> check_protected_bytes(std::string_view input,
                                                                 const SourceInventory& input_inventory,
                                                                 std::string_view output,
                                                                 const SourceInventory& output_inventory);

/// Both inventories recorded the same verbatim bodies in the same order.
std::expected<void, TemplateFormatFailure> check_verbatim_bodies(const SourceInventory& input_inventory,
                                                                 const SourceInventory& output_inventory);

/// The three checks above in their order, over `input` planned by
/// `input_inventory` and `output` planned by `output_inventory`: the first
/// failure, or none.
std::expected<void, TemplateFormatFailure> check_output_plan(std::string_view input,
                                                             const SourceInventory& input_inventory,
                                                             std::string_view output,
                                                             const SourceInventory& output_inventory);

/// A run over the output must succeed and change nothing.
std::expected<void, TemplateFormatFailure> check_idempotent(std::string_view output, VerificationRun third_run);

}  // namespace tolvo::template_formatter
