// Attribute lookups: the index of a message's attribute names against the
// scan of its attributes, for names present, repeated and absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_i18n/compiler/attribute_index.h"
#include "vesk_fluent/parser.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

TEST(AttributeIndex, AnswersAsTheScanDoes) {
  // Names out of order, one repeated (the first must win), one a prefix of
  // another, and a message below the lookup's scan limit beside one above.
  std::string source = "few = x\n    .b = 1\n    .a = 2\n    .b = 3\nmany = y\n";
  std::vector<std::string> names;
  for (int i = 40; i > 0; --i) names.push_back("n" + std::to_string(i * 7 % 41));
  names.insert(names.begin() + 5, "n3");
  names.push_back("n");
  for (size_t i = 0; i < names.size(); ++i) source += "    ." + names[i] + " = v" + std::to_string(i) + "\n";
  const fl::ParseResult parse = fl::parse_resource(fl::source_slice_from_str(source));
  ASSERT_TRUE(parse.errors.empty());
  std::vector<std::string> asked = names;
  for (const char* other : {"a", "b", "c", "n0", "n41", "n33x", "", "N3"}) asked.emplace_back(other);

  AttributeLookup lookup;
  size_t messages = 0;
  for (const fl::Entry& entry : parse.resource.entries) {
    const auto* message = std::get_if<fl::Message>(&entry.value);
    ASSERT_NE(message, nullptr);
    ++messages;
    const AttributeIndex index(*message);
    size_t found = 0;
    for (const std::string& name : asked) {
      const fl::Attribute* scanned = scan_attributes(*message, name);
      EXPECT_EQ(index.find(name), scanned) << name;
      EXPECT_EQ(lookup.find(*message, name), scanned) << name;
      found += scanned != nullptr;
    }
    EXPECT_GT(found, 0u);
  }
  EXPECT_EQ(messages, 2u);
  // The repeated name finds its first attribute.
  const auto& many = std::get<fl::Message>(parse.resource.entries[1].value);
  ASSERT_GT(many.attributes.size(), AttributeLookup::kScannedAttributes);
  const fl::Attribute* repeated = AttributeIndex(many).find("n3");
  ASSERT_NE(repeated, nullptr);
  EXPECT_EQ(std::get<fl::TextElement>(repeated->value.elements[0].value).value.text(), "v5");
}

}  // namespace
}  // namespace tolvo::i18n
