// Fuzz target of the JavaScript parser: every input parses or fails with one
// error inside it, never crashes or exhausts the stack; in a parsed tree
// every node's range lies within the input and inside its parent's, and
// every identifier-like node has a name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"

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
  return 0;
}
