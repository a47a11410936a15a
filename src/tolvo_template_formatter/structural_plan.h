// The structural edit plan of one formatting pass: one walk over a parsed
// template that records every change the pass will make (line breaks,
// expression and attribute value texts, start-tag layouts, protected ranges,
// embedded and verbatim bodies) and proves every span it reads.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tolvo_template_formatter/element_plan_memo.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_formatter/text_index.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The deepest nesting of element bodies and template attribute values a
/// template may have; deeper templates are refused before anything recurses
/// further.
inline constexpr uint64_t kMaxTemplateNesting = 1000;

/// What a plan of a whole document reads of its text and parse before it
/// walks: the index of the text and the span of the start tag of the first
/// element, in document order, whose body lies deeper than
/// `kMaxTemplateNesting` levels. Both follow from the text's bytes alone
/// (the parse does), so plans over equal texts may share them. The facts
/// keep a copy of the text their index reads, and never move.
class PlanFacts {
 public:
  /// The facts of `text`, parsed into `body` (its top-level elements).
  PlanFacts(std::string_view text, const template_parser::SharedList<template_parser::TemplateElement>& body);
  PlanFacts(const PlanFacts&) = delete;
  PlanFacts& operator=(const PlanFacts&) = delete;

  std::string_view text() const { return text_; }
  const TextIndex& index() const { return index_; }
  /// The start tag of the first element nested too deep, or none.
  const std::optional<std::pair<uint64_t, uint64_t>>& too_deep() const { return too_deep_; }

 private:
  std::string text_;
  TextIndex index_;  // over `text_`
  std::optional<std::pair<uint64_t, uint64_t>> too_deep_;
};

/// The facts of the last text planned, kept for the next plan over a text
/// with the same bytes. Plans of separate runs over the same text may share
/// one: the facts carry no answer of the planner or of the provider.
class PlanFactsSlot {
 public:
  /// The facts of `text`, parsed into `tree`: those kept when their text has
  /// the same bytes, else new ones, which are then kept.
  const PlanFacts& of(std::string_view text, const template_parser::Template& tree);

 private:
  std::optional<PlanFacts> facts_;
};

/// Plans one body: `body` of `scope`'s tree between the local offsets
/// `body_start` and `body_end`, the children of `parent` (absent for a root
/// body), with formatting `enabled` or not on entry. Fills `inventory` in
/// walk order and gives the suppression state at the end of the body, or the
/// first failure (the inventory then holds what was recorded before it).
/// Bodies and template attribute values nested more than
/// `kMaxTemplateNesting` levels below this body fail with kind `Unsupported`,
/// "template nesting is deeper than 1000 levels" and the range of the start
/// tag or attribute that opens the level. Every expression and code-bearing
/// value goes to the provider through `expressions`. With `memo`, elements
/// are first looked up there and their plans kept there (the memo of the
/// run's earlier plans; `scope` must then be the document's). With `facts`
/// (those of `scope.source` and the document's body), the text's index and
/// depth are read from there instead of being worked out again.
std::expected<bool, TemplateFormatFailure> plan_structural_edits(
    const PlanScope& scope, const template_parser::SharedList<template_parser::TemplateElement>& body,
    uint64_t body_start, uint64_t body_end, std::optional<ParentTag> parent, bool enabled,
    ExpressionCache& expressions, SourceInventory& inventory, ElementPlanMemo* memo = nullptr,
    const PlanFacts* facts = nullptr);

}  // namespace tolvo::template_formatter
