// The structural edit plan of one formatting pass: one walk over a parsed
// template that records every change the pass will make (line breaks,
// expression and attribute value texts, start-tag layouts, protected ranges,
// embedded and verbatim bodies) and proves every span it reads.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "tolvo_template_formatter/element_plan_memo.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/expression_room.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The deepest nesting of element bodies and template attribute values a
/// template may have; deeper templates are refused before anything recurses
/// further.
inline constexpr uint64_t kMaxTemplateNesting = 1000;

/// Plans one body: `body` of `scope`'s tree between the local offsets
/// `body_start` and `body_end`, the children of `parent` (absent for a root
/// body), with formatting `enabled` or not on entry. Fills `inventory` in
/// walk order and gives the suppression state at the end of the body, or the
/// first failure (the inventory then holds what was recorded before it).
/// Bodies and template attribute values nested more than
/// `kMaxTemplateNesting` levels below this body fail with kind `Unsupported`,
/// "template nesting is deeper than 1000 levels" and the range of the start
/// tag or attribute that opens the level; the first element in document
/// order that opens such a level is the failure whatever else fails before
/// it (the inventory then holds what the plan recorded before it stopped).
/// Every expression and code-bearing
/// value goes to the provider through `expressions`. With `memo`, elements
/// are first looked up there and their plans kept there (the memo of the
/// run's earlier plans; `scope` must then be the document's, and the comment
/// map of `inventory` that of `scope.comments`). With `caller`, an element
/// is written over lines where the caller's text writes it so, not where
/// this text does, while the caller's lines serve the run's plans
/// (`CallerLines`, which counts this plan); the lines are noted from this
/// text when `caller` does not know them yet (the run's first plan).
std::expected<bool, TemplateFormatFailure> plan_structural_edits(
    const PlanScope& scope, const template_parser::SharedList<template_parser::TemplateElement>& body,
    uint64_t body_start, uint64_t body_end, std::optional<ParentTag> parent, bool enabled,
    ExpressionCache& expressions, SourceInventory& inventory, ElementPlanMemo* memo = nullptr,
    CallerLines* caller = nullptr);

}  // namespace tolvo::template_formatter
