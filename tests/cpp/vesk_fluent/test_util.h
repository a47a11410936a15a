// Small helpers of the Fluent parser tests: parsing a text and reaching into
// the first message's pattern.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vesk_fluent/parser.h"

namespace vesk::fluent::testing {

inline ParseResult parse(std::string_view source, uint32_t limit = kAuthoredNestingLimit) {
  return parse_resource(source_slice_from_str(std::string(source)), limit);
}

/// The one message of `result`; fails the test when there is none.
inline const Message& only_message(const ParseResult& result) {
  EXPECT_TRUE(result.errors.empty()) << result.errors.front().text();
  for (const Entry& entry : result.resource.entries) {
    if (const auto* message = std::get_if<Message>(&entry.value)) return *message;
  }
  ADD_FAILURE() << "no message";
  static const Message none;
  return none;
}

/// The texts of a pattern's elements, "{}" for a placeable.
inline std::vector<std::string> element_texts(const Pattern& pattern) {
  std::vector<std::string> out;
  for (const PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<TextElement>(&element.value)) {
      out.emplace_back(text->value.text());
    } else {
      out.emplace_back("{}");
    }
  }
  return out;
}

}  // namespace vesk::fluent::testing
