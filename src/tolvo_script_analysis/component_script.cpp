// The component-script analysis over the JavaScript parser, its walk and
// its scope analysis.
#include "tolvo_script_analysis/component_script.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "tolvo_script_analysis/free_identifiers.h"
#include "vesk_js_parser/queries.h"
#include "vesk_js_parser/walk.h"
#include "vesk_js_scope/scope_analysis.h"
#include "vesk_support/stop.h"

namespace tolvo::script_analysis {
namespace {

using vesk::JsNode;
using vesk::JsNodeKind;
using vesk::JsScopeAnalysis;
using vesk::kJsNone;

/// The parameter a component function's facts and scope binding come from:
/// its first parameter's object pattern (a default of the whole parameter
/// does not matter), or null.
const JsNode* first_object_pattern(const JsNode& function) {
  if (function.count == 0) return nullptr;
  const JsNode* pattern = function.items[0];
  if (pattern->kind == JsNodeKind::AssignmentPattern) pattern = pattern->a;
  return pattern->kind == JsNodeKind::ObjectPattern ? pattern : nullptr;
}

/// The target a property's value pattern binds, through default values.
const JsNode* through_defaults(const JsNode* pattern) {
  while (pattern && pattern->kind == JsNodeKind::AssignmentPattern) pattern = pattern->a;
  return pattern;
}

/// The symbol `identifier` (a reference) resolves to; a reference without
/// its entry is a broken invariant.
uint32_t symbol_of_reference(const JsScopeAnalysis& analysis, const JsNode& identifier) {
  const uint32_t reference = analysis.reference_of(identifier);
  if (reference == kJsNone) vesk::stop("An identifier reference has no reference entry.");
  return analysis.references[reference].symbol;
}

/// The `scope` parameter binding of a component function.
struct ScopeBinding {
  std::string_view name;
  uint32_t symbol;
};

/// A property given by a string literal or a template literal with one part,
/// no substitution and a cooked text, as (name, node).
std::optional<std::string_view> literal_property_name(const JsNode& property) {
  if (property.kind == JsNodeKind::StringLiteral) return property.text;
  if (property.kind == JsNodeKind::TemplateLiteral && property.count == 1 &&
      !property.items[0]->has(vesk::kJsInvalidEscape))
    return property.items[0]->text;
  return std::nullopt;
}

/// Walks one component function's body for direct synchronous writes of the
/// scope binding's properties: it enters no nested function, but class field
/// initialisers and static blocks are walked.
class ScopeWriteCollector : public vesk::JsVisitor {
 public:
  ScopeWriteCollector(const JsScopeAnalysis& analysis, ScopeBinding binding) : analysis_(analysis), binding_(binding) {}

  bool visit_function(const JsNode&) override { return false; }
  bool visit_arrow(const JsNode&) override { return false; }
  bool visit_method(const JsNode&) override { return false; }

  bool visit_assignment(const JsNode& node) override {
    visit_scope_assignment(node);
    return true;
  }

  bool visit_call(const JsNode& node) override {
    visit_object_assign_call(node);
    return true;
  }

  /// The writes collected, the ones at or after a reassignment of the
  /// binding itself dropped.
  std::vector<ScopeWrite> take_writes() {
    if (cut_set_) {
      std::erase_if(writes_, [&](const ScopeWrite& write) { return write.property_start >= cut_; });
    }
    return std::move(writes_);
  }

 private:
  bool is_binding(const JsNode* node) const {
    return node && node->kind == JsNodeKind::IdentifierReference && node->text == binding_.name &&
           symbol_of_reference(analysis_, *node) == binding_.symbol;
  }

  void visit_scope_assignment(const JsNode& node) {
    if (node.op_token() != vesk::JsTokenKind::Eq) return;
    const JsNode* target = node.a;
    if (is_binding(target)) {
      if (!cut_set_ || node.start < cut_) cut_ = node.start;
      cut_set_ = true;
      return;
    }
    if (target->kind != JsNodeKind::MemberExpression || target->b->kind == JsNodeKind::PrivateName) return;
    if (!is_binding(vesk::inner_expression(target->a))) return;
    const JsNode* property = target->b;
    std::string_view name;
    if (!target->has(vesk::kJsComputed)) {
      name = property->text;
    } else if (auto literal = literal_property_name(*property)) {
      name = *literal;
    } else {
      return;
    }
    writes_.push_back({std::string(name), property->start, property->end, node.b->start, node.b->end});
  }

  void visit_object_assign_call(const JsNode& call) {
    const JsNode* callee = vesk::inner_expression(call.a);
    if (callee->kind == JsNodeKind::ChainExpression) callee = callee->a;
    if (callee->kind != JsNodeKind::MemberExpression || callee->b->kind == JsNodeKind::PrivateName) return;
    const JsNode* object = vesk::inner_expression(callee->a);
    if (object->kind != JsNodeKind::IdentifierReference || object->text != "Object") return;
    std::optional<std::string_view> method;
    if (!callee->has(vesk::kJsComputed)) {
      method = callee->b->text;
    } else {
      method = literal_property_name(*callee->b);
    }
    if (method != "assign") return;
    if (call.count < 2 || call.items[0]->kind == JsNodeKind::SpreadElement) return;
    if (!is_binding(vesk::inner_expression(call.items[0]))) return;
    const JsNode* source = call.items[1];
    if (source->kind != JsNodeKind::ObjectExpression) return;
    record_object_assign_writes(*source);
  }

  void record_object_assign_writes(const JsNode& object) {
    for (const JsNode* property : object.list()) {
      if (property->kind != JsNodeKind::Property) continue;
      std::optional<std::string> name = vesk::static_property_name(*property->a);
      if (!name) continue;
      writes_.push_back({std::move(*name), property->a->start, property->a->end, property->b->start, property->b->end});
    }
  }

  const JsScopeAnalysis& analysis_;
  ScopeBinding binding_;
  bool cut_set_ = false;
  uint64_t cut_ = 0;
  std::vector<ScopeWrite> writes_;
};

/// A source fact while the walk runs: the fact with its binding's symbol.
struct PendingFact {
  SourceFact fact;
  uint32_t symbol;
};

/// The walk over the whole program that finds the calls of the global
/// `$component` and analyses their initialisers.
class ComponentVisitor : public vesk::JsVisitor {
 public:
  explicit ComponentVisitor(const JsScopeAnalysis& analysis) : analysis_(analysis) {}

  std::vector<std::pair<uint64_t, uint64_t>> component_ranges;
  std::vector<PendingFact> source_facts;
  std::vector<ScopeWrite> scope_writes;

  bool visit_call(const JsNode& call) override {
    visit_component_call(call);
    return true;
  }

 private:
  void visit_component_call(const JsNode& call) {
    const JsNode* callee = vesk::inner_expression(call.a);
    if (callee->kind != JsNodeKind::IdentifierReference || callee->text != "$component") return;
    if (symbol_of_reference(analysis_, *callee) != kJsNone) return;
    if (call.count == 0 || call.items[0]->kind == JsNodeKind::SpreadElement) return;
    analyze_component_initializer(*call.items[0]);
  }

  // Object literals nest `init` properties; each level is one parser level,
  // so this recursion stays within the parser's nesting limit.
  void analyze_component_initializer(const JsNode& argument) {
    const JsNode* initializer = vesk::inner_expression(&argument);
    switch (initializer->kind) {
      case JsNodeKind::ArrowFunctionExpression:
      case JsNodeKind::FunctionExpression:
        analyze_component_function(*initializer);
        return;
      case JsNodeKind::ObjectExpression:
        for (const JsNode* property : initializer->list()) {
          if (property->kind != JsNodeKind::Property) continue;
          if (vesk::static_property_name(*property->a) == "init") analyze_component_initializer(*property->b);
        }
        return;
      default:
        return;
    }
  }

  void analyze_component_function(const JsNode& function) {
    component_ranges.emplace_back(function.start, function.end);
    collect_parameter_facts(function);
    const std::optional<ScopeBinding> binding = find_scope_binding(function);
    if (!binding || !function.b) return;
    ScopeWriteCollector collector(analysis_, *binding);
    // The body: the statements of a block in order (the block node itself has
    // no step), or an arrow's expression.
    vesk::walk_js(*function.b, collector);
    std::vector<ScopeWrite> writes = collector.take_writes();
    scope_writes.insert(scope_writes.end(), std::make_move_iterator(writes.begin()),
                        std::make_move_iterator(writes.end()));
  }

  void collect_parameter_facts(const JsNode& function) {
    const JsNode* pattern = first_object_pattern(function);
    if (!pattern) return;
    for (const JsNode* property : pattern->list()) {
      if (property->kind != JsNodeKind::Property) continue;  // a rest element gives nothing
      std::optional<std::string> key = vesk::static_property_name(*property->a);
      if (!key) continue;
      const JsNode* target = through_defaults(property->b);
      if (!target || target->kind != JsNodeKind::BindingIdentifier) continue;
      source_facts.push_back(
          {{std::move(*key), std::string(target->text), target->start, target->end, {}}, analysis_.symbol_of(*target)});
    }
  }

  std::optional<ScopeBinding> find_scope_binding(const JsNode& function) const {
    const JsNode* pattern = first_object_pattern(function);
    if (!pattern) return std::nullopt;
    for (const JsNode* property : pattern->list()) {
      if (property->kind != JsNodeKind::Property) continue;
      if (vesk::static_property_name(*property->a) != "scope") continue;
      const JsNode* target = through_defaults(property->b);
      if (!target || target->kind != JsNodeKind::BindingIdentifier) continue;
      return ScopeBinding{target->text, analysis_.symbol_of(*target)};
    }
    return std::nullopt;
  }

  const JsScopeAnalysis& analysis_;
};

}  // namespace

ComponentScriptAnalysis analyze_component_script(std::string_view source, const vesk::JsParseOptions& options) {
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(source, options);
  if (!parsed.ok()) return {};
  const JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
  if (!analysis.ok()) return {};

  // Every top-level statement in order: one walk of the program node.
  ComponentVisitor visitor(analysis);
  vesk::walk_js(*parsed.program, visitor);

  ComponentScriptAnalysis result;
  result.ok = true;

  // Scope writes: by (property_start, property_end, name), repeats dropped.
  result.scope_writes = std::move(visitor.scope_writes);
  std::stable_sort(result.scope_writes.begin(), result.scope_writes.end(), [](const ScopeWrite& a, const ScopeWrite& b) {
    return std::tie(a.property_start, a.property_end, a.name) < std::tie(b.property_start, b.property_end, b.name);
  });
  result.scope_writes.erase(std::unique(result.scope_writes.begin(), result.scope_writes.end()),
                            result.scope_writes.end());

  // Source facts: each binding's references, then by (start, end, local).
  for (PendingFact& pending : visitor.source_facts) {
    if (pending.symbol != kJsNone) {
      for (uint32_t id : analysis.references_of(pending.symbol)) {
        const JsNode* node = analysis.references[id].node;
        pending.fact.references.emplace_back(node->start, node->end);
      }
    }
    std::sort(pending.fact.references.begin(), pending.fact.references.end());
    pending.fact.references.erase(std::unique(pending.fact.references.begin(), pending.fact.references.end()),
                                  pending.fact.references.end());
    result.source_facts.push_back(std::move(pending.fact));
  }
  std::stable_sort(result.source_facts.begin(), result.source_facts.end(), [](const SourceFact& a, const SourceFact& b) {
    return std::tie(a.start, a.end, a.local) < std::tie(b.start, b.end, b.local);
  });
  result.source_facts.erase(std::unique(result.source_facts.begin(), result.source_facts.end()),
                            result.source_facts.end());

  // Free identifiers: unresolved references inside some component function.
  for (const vesk::JsUnresolvedName& group : analysis.unresolved()) {
    for (uint32_t id : group.references) {
      const JsNode* node = analysis.references[id].node;
      if (node->start >= node->end) continue;
      const bool inside = std::any_of(visitor.component_ranges.begin(), visitor.component_ranges.end(),
                                      [&](const auto& range) { return range.first <= node->start && node->end <= range.second; });
      if (inside) result.free_identifiers.push_back({std::string(group.name), node->start, node->end});
    }
  }
  sort_free_identifiers(result.free_identifiers);
  result.free_identifiers.erase(std::unique(result.free_identifiers.begin(), result.free_identifiers.end()),
                                result.free_identifiers.end());
  return result;
}

}  // namespace tolvo::script_analysis
