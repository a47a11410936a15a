// The pass driver of the template formatter: parse, plan and edit the text
// again and again until a pass changes nothing, within a limit taken from the
// first plan; and the inventory of one pass, built from a parse.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/element_plan_memo.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/expression_room.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {

/// The line ending a pass over `text` writes: that of the first line break
/// of `text` ("\n", "\r\n" or a lone "\r"), `without_breaks` when it has
/// none. The passes of a call give `without_breaks` as the ending of the
/// caller's text: a pass that joins the last line break left must not hand
/// a later pass "\n" in a "\r\n" text; while a line break is left, the
/// first one decides, so an output is formatted again as its last pass
/// formatted it, and stays a fixed point whatever its line endings.
std::string_view pass_line_ending(std::string_view text, std::string_view without_breaks = "\n");

/// `ranges` sorted by (start, end) are merged in place: a range starting at
/// or before the end of the last kept one joins it, taking the later end and
/// that range's `skip` (both `skip` flags must be 1 when the ends are equal).
/// The result is ordered and no two ranges overlap or touch.
void merge_protected_ranges(std::vector<ProtectedRange>& ranges);

/// The plan of one pass over `text`, parsed into `tree`: the comment map (one
/// entry per distinct span and kind, each comment's span proved first:
/// "comment span does not match its source content"), the structural plan of
/// the top-level body, a check that every template comment was associated
/// ("formatter could not associate {n} template comment(s)"), then the
/// collections sorted by position and the protected ranges merged.
std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const template_parser::Template& tree);

/// The same, asking the provider through `expressions`, which may hold the
/// answers of earlier plans of the same run, and, with `elements`, taking
/// the plans of elements unchanged since an earlier plan of the run from
/// there (and keeping this plan's for the next); with `caller`, writing
/// over lines the expression elements the run's first text (the caller's)
/// writes so, noted there by the first plan (`CallerLines`).
std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const template_parser::Template& tree,
                                                                             ExpressionCache& expressions,
                                                                             ElementPlanMemo* elements = nullptr,
                                                                             CallerLines* caller = nullptr);

/// The same for a pass that writes `line_ending` (`pass_line_ending` of
/// `text` and of the call's text), which the two above take from `text`
/// alone.
std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const template_parser::Template& tree,
                                                                             ExpressionCache& expressions,
                                                                             ElementPlanMemo* elements,
                                                                             CallerLines* caller,
                                                                             std::string_view line_ending);

/// The most passes the driver runs for a text whose first plan is
/// `first`: its start tags, line breaks and replacements, plus 2.
uint64_t pass_limit(const SourceInventory& first);

/// What the driver gives back.
struct FormatPassesResult {
  std::string text;               // the formatted text
  SourceInventory first_inventory;  // the plan of the caller's text
  uint64_t passes = 0;            // passes run, the last one changing nothing
};

/// Builds the inventory of one pass; the driver's default is
/// `build_source_inventory`.
using InventoryBuilder =
    std::function<std::expected<SourceInventory, TemplateFormatFailure>(std::string_view, const template_parser::Template&)>;

/// Formats `text` in passes until one changes nothing. The first parse's
/// failure is the `Syntax` failure of the parse; the first plan's failure and
/// every failure of the edits come back unchanged (ranges in the text of
/// their pass); a later text that does not parse or plan fails with kind
/// `Invariant` ("an intermediate formatter pass did not reparse: ...",
/// "... failed source validation: ..."). At most (start tags + line breaks +
/// replacements of the first plan + 2) passes run before "formatter did not
/// converge after {n} passes". A pass whose text would grow past
/// `growth_limit` of the caller's text is refused with kind `Unsupported`,
/// "formatted template would grow past {n} bytes": an element that starts
/// far along a long line indents its children from there, and on a page
/// written on few long lines that can multiply the text pass after pass.
/// The passes of one call share one `ExpressionCache` and one
/// `ElementPlanMemo`; calls share nothing. Every pass writes
/// `pass_line_ending` of its own text, with the ending of `text` for a
/// pass whose text has no line break left; so do the runs below unless
/// they are told another call's ending.
std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text);

/// The same for a text expected to need no change (a formatted output run
/// again to prove it settled): the first plan keeps no element plans for
/// later passes, which such a text never runs. A text that does change is
/// formatted all the same, its later passes planning afresh.
std::expected<FormatPassesResult, TemplateFormatFailure> run_settling_passes(std::string_view text);

/// The same from `parse`, a parse of `text` made by another run that
/// reached these very bytes (its `source` holds `text`): the first plan is
/// made afresh over its tree, and a later pass takes over from it.
/// `line_ending` is the ending of the call that made `text` (empty: that of
/// `text`), written by a pass whose text has no line break.
std::expected<FormatPassesResult, TemplateFormatFailure> run_settling_passes(std::string_view text,
                                                                             template_parser::ReusableParse parse,
                                                                             std::string_view line_ending = {});

/// The same over `text` already parsed into `tree`, the parse its first pass
/// would make (no expression language given, no caller tag rules); the
/// caller keeps `tree` for checks of its own.
std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const template_parser::Template& tree);

/// The same when the first pass's plan is already made: `first` is what
/// `build_source_inventory` gives for `text` and its parse with a cache of
/// its own. The passes run from there as above.
std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           SourceInventory first);

/// The most bytes an intermediate or final text of a call over a text of
/// `input_size` bytes may hold: 16 times the input plus 16 MiB. Structure
/// alone stays far below it (1,000 nested elements, indented 2 columns a
/// level, make about 1 MB from 11 KB).
uint64_t growth_limit(uint64_t input_size);

/// The same with `build` in place of `build_source_inventory`, so that tests
/// can stand a planner of their own in for the real one.
std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const InventoryBuilder& build);

/// Two runs of the driver over one text, as the final verification makes
/// them: the run that formats and the run that must reproduce it.
struct TwinPassesResult {
  /// The first run's result.
  std::expected<FormatPassesResult, TemplateFormatFailure> first;
  /// The second run's result; read it only when `first` succeeded.
  std::expected<FormatPassesResult, TemplateFormatFailure> second;
  /// The first run's plan of `first->text` when a pass changed the text (its
  /// last plan); none when the text came back unchanged, whose plan is
  /// `first->first_inventory`.
  std::optional<SourceInventory> final_inventory;
  /// The second run's own parse of `second->text` (its last text), when the
  /// second run succeeded: its tree and source, without what a later parse
  /// would take over.
  std::optional<template_parser::ReusableParse> second_parse;
};

/// What the first run of `run_format_passes_twice` leaves for its reader:
/// its text, its parse of it (the tree only: nothing is taken over from it
/// any more) and the two plans the final checks compare, which the reader
/// may release as soon as it is done with them.
struct FirstOutput {
  std::string_view text;
  const template_parser::Template& tree;
  /// The plan of the caller's text. Once a pass changed the text it holds
  /// only what the final checks compare with a plan of the output: the
  /// comment map, the protected ranges and the verbatim bodies.
  std::optional<SourceInventory> input_plan;
  /// The plan of `text` when a pass changed the text; none when the text
  /// came back unchanged, whose plan is `input_plan`.
  std::optional<SourceInventory> output_plan;
};

/// Reads the first run's output, once the first run of
/// `run_format_passes_twice` succeeded, after everything else of the run
/// is released and before the second run starts.
using FirstOutputReader = std::function<void(FirstOutput&)>;

/// Runs the driver twice over `text` as below, the first run starting from
/// `input`, the parse of `text` with `expressions` (no language given, no
/// tag rules), which it owns and takes apart: its first reparse takes over
/// from it. Once the first run succeeded, `read_first_output` (when given)
/// reads its output, and its two plans are released with the rest of the
/// run before the second run starts: the result's `first` then holds an
/// empty `first_inventory`, and `final_inventory` is none. With a reader,
/// each run keeps of its first plan only what the final checks compare
/// once its first pass's edits are made (see `FirstOutput::input_plan`). The parse
/// handed back in `second_parse` holds its tree and source only: a run
/// from it parses any later text afresh.
TwinPassesResult run_format_passes_twice(std::string_view text, template_parser::ReusableParse input,
                                         template_parser::SharedExpressionMemo expressions,
                                         const FirstOutputReader& read_first_output = nullptr);

/// Runs the driver twice over `text`, parsed into `tree`, the runs sharing
/// nothing: the first plans `tree` and parses its later texts through
/// `expressions` (a new memo when null; the caller's when it parsed `tree`
/// with it); the second parses `text` and each of its texts itself, with a
/// memo of its own, and keeps its own provider answers and element plans.
/// The runs go one after the other, so that only one run's trees, plans and
/// remembered answers are alive at a time: the first keeps only its result
/// and its last plan for the second's time. When the first run fails, its
/// failure is the result and the second is left off.
TwinPassesResult run_format_passes_twice(std::string_view text, const template_parser::Template& tree,
                                         template_parser::SharedExpressionMemo expressions = nullptr);

/// The same with the builders of the two runs given (tests stand planners
/// of their own in for the real one).
TwinPassesResult run_format_passes_twice(std::string_view text, const template_parser::Template& tree,
                                         const InventoryBuilder& build_first, const InventoryBuilder& build_second,
                                         template_parser::SharedExpressionMemo expressions = nullptr);

/// What `check_reparses` found.
struct ReparseCheck {
  uint64_t parses = 0;        // the later texts parsed
  uint64_t reused_bytes = 0;  // bytes their parses took over from the parse before
  uint64_t moved_elements = 0;  // element plans the later plans found where the plan before placed them
  std::vector<std::string> differences;  // one line per parse whose tree or plan was not the fresh one
};

/// Runs the driver over `text` as the second run of `run_format_passes_twice`
/// does (its first reparse taking over from the parse it started from), and
/// parses and plans each later text once more on its own: the tree that took
/// elements and bodies over from the parse before must equal the full parse,
/// and the plan that took element plans over from the plans before must
/// equal the plan of the full parse made with nothing remembered. A text the
/// driver refuses gives what was found until then.
ReparseCheck check_reparses(std::string_view text);

}  // namespace tolvo::template_formatter
