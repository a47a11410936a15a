// The name interner, and the numbers the parser gives the names of
// references and bindings.
#include "vesk_js_parser/name_interner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vesk_js_parser/parser.h"

namespace vesk {
namespace {

// Names of every length up to 24 bytes, and for each the variants that
// differ from it in one byte: those up to 8 bytes are compared in their
// slots, longer ones by their text.
TEST(JsNameInterner, NamesOfEveryLengthStayApart) {
  std::vector<std::string> names;
  for (size_t size = 1; size <= 24; ++size) {
    const std::string base(size, 'a');
    names.push_back(base);
    for (size_t at = 0; at < size; ++at) {
      std::string variant = base;
      variant[at] = 'b';
      names.push_back(variant);
    }
  }
  JsNameInterner interner;
  interner.reset(1);  // grows several times on the way
  for (uint32_t id = 0; id < names.size(); ++id) ASSERT_EQ(interner.intern(names[id]), id) << names[id];
  // The same names from other memory find their first numbers.
  for (uint32_t id = 0; id < names.size(); ++id) {
    const std::string copy = names[id];
    EXPECT_EQ(interner.intern(copy), id) << copy;
  }
  EXPECT_EQ(interner.size(), names.size());
  interner.reset(4);
  EXPECT_EQ(interner.intern(names.back()), 0u);
  EXPECT_EQ(interner.intern(names.front()), 1u);
}

// Every reference and binding carries its name's number: one number per
// distinct name, dense, in order of first appearance, whatever the node
// became after it was made (arrow parameters, export locals); labels and
// property names carry none. `arguments` is always 0.
TEST(JsNames, ReferencesAndBindingsAreNumberedByName) {
  const std::string text =
      "let x = y; ({ x, y: z }); (q, x) => q; lbl: x; let { p = x } = o;\n"
      "let r; export { r }; a.b; import { m as n } from 'k'; arguments; \\u0078; "
      "for (let i = 0; i < 9; i++) { class C { #f; h() { return this.#f + C } } }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok()) << parsed.errors[0].message;
  std::map<std::string, uint32_t> number_of;
  uint32_t next = 1;  // 0 is `arguments`
  for (const JsNode* node : parsed.identifiers) {
    const std::string name(node->text);
    if (node->kind != JsNodeKind::IdentifierReference && node->kind != JsNodeKind::BindingIdentifier) {
      EXPECT_EQ(node->name, kJsNoName) << name << " at " << node->start;
      continue;
    }
    const uint32_t expected = name == "arguments" ? kJsArgumentsName
                              : number_of.contains(name) ? number_of[name]
                                                         : (number_of[name] = next++);
    EXPECT_EQ(node->name, expected) << name << " at " << node->start;
  }
  EXPECT_EQ(parsed.name_count, next);
  // Each spelling that names something was met, the escaped `x` as `x`.
  for (const char* name : {"x", "y", "z", "q", "p", "o", "r", "n", "i", "C"}) EXPECT_TRUE(number_of.contains(name)) << name;
  for (const char* name : {"lbl", "b", "m", "f", "h"}) EXPECT_FALSE(number_of.contains(name)) << name;
}

// A thread keeps its name tables from parse to parse: what a parse numbers
// after a large one is what a fresh thread numbers.
TEST(JsNames, ConsecutiveParsesShareNothing) {
  std::string large;
  for (int i = 0; i < 5000; ++i) large += "let b" + std::to_string(i) + " = a" + std::to_string(i) + ";\n";
  const std::string small = "a1; let b0 = c; function f(x) { return x + b0 + arguments }";
  const auto numbers = [](const std::string& text) {
    const JsParsedProgram parsed = parse_js_module(text);
    std::vector<uint32_t> out{parsed.name_count};
    for (const JsNode* node : parsed.identifiers) out.push_back(node->name);
    return out;
  };
  const std::vector<uint32_t> large_first = numbers(large);
  const std::vector<uint32_t> after = numbers(small);
  std::vector<uint32_t> fresh;
  std::thread([&] { fresh = numbers(small); }).join();
  EXPECT_EQ(after, fresh);
  EXPECT_EQ(after, (std::vector<uint32_t>{6, 1, 2, 3, 4, 5, 5, 2, 0}));
  EXPECT_EQ(numbers(large), large_first);
}

}  // namespace
}  // namespace vesk
