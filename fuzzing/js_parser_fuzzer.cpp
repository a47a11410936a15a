// Fuzz target of the JavaScript parser and scope analysis: every input
// parses or fails with one error inside it, never crashes or exhausts the
// stack; in a parsed tree every node's range lies within the input and
// inside its parent's, and every identifier-like node has a name; references
// and bindings carry the same name number exactly when they spell the same
// name. Every program that parses is analysed: each reference entry points at an
// identifier reference whose lookup gives the entry back, and each resolved
// symbol's list holds each of its references exactly once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"
#include "vesk_js_scope/scope_analysis.h"

namespace {

class RangeChecker : public vesk::JsVisitor {
 public:
  explicit RangeChecker(size_t size) : size_(size) {}
  bool enter(const vesk::JsNode& node) override {
    vesk::fuzzing::require(node.start <= node.end && node.end <= size_);
    if (!open_.empty()) vesk::fuzzing::require(node.start >= open_.back()->start && node.end <= open_.back()->end);
    if (vesk::is_identifier_like(node.kind)) vesk::fuzzing::require(!node.text.empty() && node.start < node.end);
    open_.push_back(&node);
    return true;
  }
  void leave(const vesk::JsNode&) override { open_.pop_back(); }

 private:
  size_t size_;
  std::vector<const vesk::JsNode*> open_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(source)) return -1;
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(source);
  vesk::fuzzing::require(parsed.program != nullptr);
  if (!parsed.ok()) {
    vesk::fuzzing::require(parsed.errors.size() == 1);
    vesk::fuzzing::require(parsed.errors[0].start <= parsed.errors[0].end && parsed.errors[0].end <= size);
    return 0;
  }
  RangeChecker checker(size);
  vesk::walk_js(*parsed.program, checker);
  std::vector<std::string_view> name_text(parsed.name_count);
  name_text[vesk::kJsArgumentsName] = "arguments";
  for (const vesk::JsNode* node : parsed.identifiers) {
    if (node->kind != vesk::JsNodeKind::IdentifierReference && node->kind != vesk::JsNodeKind::BindingIdentifier) {
      vesk::fuzzing::require(node->name == vesk::kJsNoName);
      continue;
    }
    vesk::fuzzing::require(node->name < parsed.name_count);
    if (name_text[node->name].empty()) name_text[node->name] = node->text;
    vesk::fuzzing::require(name_text[node->name] == node->text);
  }
  // A number a label took before it was known to be one names no node.
  std::erase(name_text, std::string_view());
  std::sort(name_text.begin(), name_text.end());
  vesk::fuzzing::require(std::adjacent_find(name_text.begin(), name_text.end()) == name_text.end());

  const vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
  for (const vesk::JsScopeError& error : analysis.errors)
    vesk::fuzzing::require(error.start <= error.end && error.end <= size);
  std::vector<uint32_t> listed(analysis.references.size(), 0);
  for (uint32_t symbol = 0; symbol < analysis.symbols.size(); ++symbol) {
    for (uint32_t id : analysis.references_of(symbol)) {
      vesk::fuzzing::require(id < analysis.references.size() && analysis.references[id].symbol == symbol);
      ++listed[id];
    }
  }
  size_t unresolved = 0;
  for (const vesk::JsUnresolvedName& group : analysis.unresolved()) {
    for (uint32_t id : group.references) {
      vesk::fuzzing::require(analysis.references[id].symbol == vesk::kJsNone &&
                             analysis.references[id].node->text == group.name);
      ++unresolved;
    }
  }
  size_t resolved = 0;
  for (uint32_t id = 0; id < analysis.references.size(); ++id) {
    const vesk::JsReference& reference = analysis.references[id];
    vesk::fuzzing::require(reference.node->kind == vesk::JsNodeKind::IdentifierReference);
    vesk::fuzzing::require(analysis.reference_of(*reference.node) == id);
    vesk::fuzzing::require(listed[id] == (reference.symbol == vesk::kJsNone ? 0u : 1u));
    if (reference.symbol != vesk::kJsNone) ++resolved;
  }
  vesk::fuzzing::require(resolved + unresolved == analysis.references.size());
  return 0;
}
