// The source-order walk and its per-kind steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"

namespace vesk {
namespace {

// Records the steps it meets; skips nested functions like a write collector.
class Recorder : public JsVisitor {
 public:
  // Only a view of the source is kept, so the string passed in must outlive the recorder.
  explicit Recorder(std::string_view source, bool skip_functions) : source_(source), skip_(skip_functions) {}
  std::vector<std::string> steps;

  bool visit_call(const JsNode& node) override { return note("call", node); }
  bool visit_assignment(const JsNode& node) override { return note("assign", node); }
  // note() runs first and returns true, so the step is recorded even when its children are then
  // skipped. With the operands swapped, a skipped function would leave no trace.
  bool visit_function(const JsNode& node) override { return note("function", node) && !skip_; }
  bool visit_arrow(const JsNode& node) override { return note("arrow", node) && !skip_; }
  bool visit_method(const JsNode& node) override { return note("method", node) && !skip_; }
  // Fields and static blocks are entered even when functions are skipped, since their code runs as
  // the class is defined.
  bool visit_class_field(const JsNode& node) override { return note("field", node); }
  bool visit_static_block(const JsNode& node) override { return note("static", node); }

 private:
  bool note(const char* step, const JsNode& node) {
    // Node offsets are byte positions in the same text the parser was given, so the slice is the
    // node's exact spelling.
    steps.push_back(std::string(step) + " " + std::string(source_.substr(node.start, node.end - node.start)));
    return true;
  }
  std::string_view source_;
  bool skip_;
};

TEST(JsWalk, StepsInSourceOrder) {
  const std::string text =
      "a = f(); o?.g(); function h() { b = 1 } class C { x = i(); static { j() } m() { k() } get p() {} }; "
      "q(() => r())";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  Recorder all(text, false);
  walk_js(*parsed.program, all);
  // A node is recorded before what it contains: the assignment comes before the call on its right
  // side. A class method gives two steps, the whole member and then its function, whose range
  // starts at the parameter list.
  const std::vector<std::string> expected = {
      "assign a = f()", "call f()", "call o?.g()", "function function h() { b = 1 }", "assign b = 1",
      "field x = i();", "call i()", "static static { j() }", "call j()", "method m() { k() }",
      "function () { k() }", "call k()", "method get p() {}", "function () {}", "call q(() => r())",
      "arrow () => r()", "call r()",
  };
  EXPECT_EQ(all.steps, expected);
}

TEST(JsWalk, AStepCanSkipItsChildren) {
  const std::string text = "f(() => g()); ({ m() { h() } }); class C { x = i(); n() { j() } static { k() } }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok());
  Recorder skipping(text, true);
  walk_js(*parsed.program, skipping);
  // The calls g, h and j are absent because they sit in skipped functions, while i and k remain.
  // The object literal's method gives only a function step; the class method stops at its method
  // step, so its function is not met.
  const std::vector<std::string> expected = {
      "call f(() => g())", "arrow () => g()", "function () { h() }", "field x = i();", "call i()",
      "method n() { j() }", "static static { k() }", "call k()",
  };
  EXPECT_EQ(skipping.steps, expected);
}

}  // namespace
}  // namespace vesk
