// The parser's tree: slices, multi-line patterns, comments and expressions.
#include <gtest/gtest.h>

#include <optional>

#include "test_util.h"

namespace vesk::fluent {
namespace {

using testing::element_texts;
using testing::only_message;
using testing::parse;

// Positions are byte offsets with the end left out: "Hello" is 8 to 13, and the line feed at 13
// belongs to no element.
TEST(FluentParserTree, IdentifierAndTextAreSlicesOfTheSource) {
  ParseResult result = parse("hello = Hello\n");
  const Message& m = only_message(result);
  EXPECT_EQ(m.id.name.text(), "hello");
  EXPECT_EQ(m.id.name.start(), 0u);
  EXPECT_EQ(m.id.name.end(), 5u);
  ASSERT_EQ(m.value->elements.size(), 1u);
  const auto& text = std::get<TextElement>(m.value->elements[0].value).value;
  EXPECT_EQ(text.text(), "Hello");
  EXPECT_EQ(text.start(), 8u);
  EXPECT_EQ(text.end(), 13u);
}

// Identifiers of every length up to well past a 16-byte block, made of the
// extreme identifier bytes, end at the first byte that cannot go on one
// (those next to the identifier ranges, and the end of the source).
TEST(FluentParserTree, IdentifiersEndAtTheFirstOtherByte) {
  const std::string body = "azAZ09_-";
  const char* const stops[] = {" ", "@", "[", "`", "{", "/", ":", ".", "=", "\x7f", "\xc3\xa9", ""};
  // Lengths 1 to 40 put the end of the name before, on and after the block edges at 16 and 32. The
  // name opens with "k" because a digit, "_" or "-" can't start an identifier; the rest cycles
  // through the eight bytes of the body.
  for (size_t length = 1; length <= 40; ++length) {
    std::string name = "k";
    for (size_t i = 1; i < length; ++i) name += body[i % body.size()];
    for (const char* stop : stops) {
      // The empty stop leaves the name as the whole source, so the scan meets the end of the
      // buffer with nothing after the name to halt it.
      const std::string source = *stop == '\0' ? name : name + stop + "= x\n";
      ParseResult result = parse(source);
      // Only these two stops leave a valid message. After " " comes the "=" of the entry; with "="
      // as the stop the source reads "name== x", and the second "=" is part of the value.
      if (std::string_view(stop) == " " || std::string_view(stop) == "=") {
        EXPECT_EQ(only_message(result).id.name.text(), name) << source;
        continue;
      }
      // Any other stop breaks the entry at the byte after the name, so a start equal to the length
      // shows that the scan took neither a byte too few nor one too many.
      ASSERT_EQ(result.errors.size(), 1u) << source;
      EXPECT_EQ(result.errors[0].start, length) << source;
      EXPECT_EQ(result.errors[0].text(), "Expected a token starting with \"=\"") << source;
    }
  }
}

// The smallest indent of the lines after the first line break is cut from each of them, and what
// is left stays in the text: indents of 6 and 4 give "  x" and "y". Text on the line of the "="
// has no part in this, nor has a blank line, which becomes a bare line break. A placeable does
// count: "{$y}" at column 0 makes the common indent 0, so the "z" below it keeps both its blanks.
TEST(FluentParserTree, MultiLinePatternsKeepOneElementPerLine) {
  struct Case {
    const char* source;
    std::vector<std::string> elements;
  } cases[] = {
      {"a = x\n    y\n\n    z\n", {"x\n", "y\n", "\n", "z"}},
      {"a = x\r\n    y\r\n", {"x\r\n", "y"}},
      {"a =\n      x\n    y\n", {"  x\n", "y"}},
      {"a = x\n  y\n    z\n", {"x\n", "y\n", "  z"}},
      {"a = x {$y}\n    z  \n\n", {"x ", "{}", "\n", "z"}},
      {"a = x\n   \n  {$y}\n   z\n", {"x\n", "\n", "{}", "\n", " z"}},
      {"a = x\n{$y}\n  z\n", {"x\n", "{}", "\n", "  z"}},
      {"a = {$y}   \n", {"{}"}},
      {"a = lone\rcr\n", {"lone\rcr"}},
      // One line of text: trailing blanks and carriage returns trimmed, up to
      // a line break, an attribute or the end of the source.
      {"a = x  \n\n\n", {"x"}},
      {"a = x \r\r\n", {"x"}},
      {"a = x  ", {"x"}},
      {"a = x y\n  .b = y\n", {"x y"}},
      {"a = \r\r\n", {}},
  };
  for (const Case& c : cases) {
    ParseResult result = parse(c.source);
    const Message& m = only_message(result);
    EXPECT_EQ(element_texts(*m.value), c.elements) << c.source;
    std::string_view source = c.source;
    // Each text element must also sit at its own place in the source. Cut indents and trimmed ends
    // therefore have to come from moving the ends of a slice, not from building a new string.
    for (const PatternElement& element : m.value->elements) {
      if (const auto* text = std::get_if<TextElement>(&element.value)) {
        EXPECT_EQ(source.substr(text->value.start(), text->value.size()), text->value.text());
      }
    }
  }
}

// Escapes are checked by the parser but not decoded: the value keeps the backslash, and its slice
// starts at 7, just after the opening quote at 6. The number keeps its sign and its last zero,
// which a conversion to a numeric type would lose.
TEST(FluentParserTree, LiteralsKeepTheirRawText) {
  ParseResult result = parse("a = { \"a\\\"b\" }{ -1.50 }\n");
  const Message& m = only_message(result);
  const auto& first = std::get<Placeable>(m.value->elements[0].value);
  const auto& string = std::get<StringLiteral>(std::get<InlineExpression>(first.expression->value).value);
  EXPECT_EQ(string.value.text(), "a\\\"b");
  EXPECT_EQ(string.value.start(), 7u);
  const auto& second = std::get<Placeable>(m.value->elements[1].value);
  EXPECT_EQ(std::get<NumberLiteral>(std::get<InlineExpression>(second.expression->value).value).value.text(),
            "-1.50");
}

TEST(FluentParserTree, TermIdentifierIsTheNameAfterTheHyphen) {
  ParseResult result = parse("-brand = B\n    .gender = x\n");
  ASSERT_TRUE(result.errors.empty());
  const Term& term = std::get<Term>(result.resource.entries[0].value);
  EXPECT_EQ(term.id.name.text(), "brand");
  EXPECT_EQ(term.id.name.start(), 1u);
  EXPECT_EQ(term.id.name.end(), 6u);
  ASSERT_EQ(term.attributes.size(), 1u);
  EXPECT_EQ(term.attributes[0].id.name.text(), "gender");
}

// A bare "#" counts as a line with empty text, so the comment keeps three lines. The third starts
// at 10: 6 bytes for "# one", 2 for "#", then "# " before the word. An attached comment is held by
// its message and no longer has an entry of its own.
TEST(FluentParserTree, CommentDirectlyAboveAttachesABlankLineDetaches) {
  ParseResult attached = parse("# one\n#\n# three\nmsg = x\n");
  const Message& m = only_message(attached);
  ASSERT_TRUE(m.comment.has_value());
  ASSERT_EQ(m.comment->content.size(), 3u);
  EXPECT_EQ(m.comment->content[0].text(), "one");
  EXPECT_EQ(m.comment->content[1].text(), "");
  EXPECT_EQ(m.comment->content[2].text(), "three");
  EXPECT_EQ(m.comment->content[2].start(), 10u);
  EXPECT_EQ(attached.resource.entries.size(), 1u);

  // The empty line is the only thing that parts the two here, and it is enough to leave the
  // comment as a separate entry.
  ParseResult detached = parse("# one\n\nmsg = x\n");
  ASSERT_EQ(detached.resource.entries.size(), 2u);
  EXPECT_EQ(std::get<CommentEntry>(detached.resource.entries[0].value).comment.content[0].text(), "one");
  EXPECT_FALSE(std::get<Message>(detached.resource.entries[1].value).comment.has_value());
}

// No blank line parts the three levels, yet they don't merge: a change of level ends a comment.
// Only the "#" lines go to the term, which leaves three entries. The carriage return belongs to
// the line break, so the text is "c" and not "c" with a return after it.
TEST(FluentParserTree, CommentLevelsStayApartAndCrLfLinesJoin) {
  ParseResult result = parse("### r\n## g\n# c\r\n#\r\n# d\r\n-t = x\n");
  ASSERT_TRUE(result.errors.empty());
  ASSERT_EQ(result.resource.entries.size(), 3u);
  EXPECT_EQ(std::get<CommentEntry>(result.resource.entries[0].value).level, CommentLevel::kResource);
  EXPECT_EQ(std::get<CommentEntry>(result.resource.entries[1].value).level, CommentLevel::kGroup);
  const Term& term = std::get<Term>(result.resource.entries[2].value);
  ASSERT_TRUE(term.comment.has_value());
  ASSERT_EQ(term.comment->content.size(), 3u);
  EXPECT_EQ(term.comment->content[0].text(), "c");
  EXPECT_EQ(term.comment->content[2].text(), "d");
}

// "broken" has no "=", so there is no message to hold the comment, and it must not be swallowed by
// the junk either.
TEST(FluentParserTree, CommentBeforeJunkStaysAlone) {
  ParseResult result = parse("# about\nbroken\n");
  ASSERT_EQ(result.resource.entries.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CommentEntry>(result.resource.entries[0].value));
  EXPECT_TRUE(std::holds_alternative<Junk>(result.resource.entries[1].value));
}

// A comment that something other than a message or term follows stays an
// entry in its place; the comment after it still goes to the next message.
TEST(FluentParserTree, CommentsKeepTheirPlacesBetweenOtherEntries) {
  // The two sources differ in what parts "# a" from "# b": a group comment in one, junk in the
  // other. Both must give four entries, with "b" moved into the message.
  for (const char* source : {"# a\n## g\n# b\nm = x\n-t = y\n", "# a\nbroken\n# b\nm = x\n-t = y\n"}) {
    ParseResult result = parse(source);
    ASSERT_EQ(result.resource.entries.size(), 4u) << source;
    EXPECT_EQ(std::get<CommentEntry>(result.resource.entries[0].value).comment.content[0].text(), "a") << source;
    EXPECT_FALSE(std::holds_alternative<Message>(result.resource.entries[1].value)) << source;
    const Message& m = std::get<Message>(result.resource.entries[2].value);
    ASSERT_TRUE(m.comment.has_value()) << source;
    EXPECT_EQ(m.comment->content[0].text(), "b") << source;
    EXPECT_EQ(m.id.name.text(), "m") << source;
    // The message has used up the comment, so the term right after it must not get it as well.
    EXPECT_FALSE(std::get<Term>(result.resource.entries[3].value).comment.has_value()) << source;
  }
}

TEST(FluentParserTree, ExpressionsAndCallArguments) {
  ParseResult result = parse(
      "a = { F(1) }{ -t(n: \"v\") }{ m.attr }{ $v }{ { 2 } }\n"
      "    { LOWER($x, style: \"a\") }\n");
  const Message& m = only_message(result);
  // Gives the inline expression of the placeable at an element index. The indexes count text too:
  // the line break between the two source lines is element 5, so the last call is element 6.
  // std::get throws when the index meets text or a select.
  auto expression = [&](size_t i) -> const InlineExpression& {
    return std::get<InlineExpression>(std::get<Placeable>(m.value->elements[i].value).expression->value);
  };
  const auto& call = std::get<FunctionReference>(expression(0).value);
  EXPECT_EQ(call.id.name.text(), "F");
  ASSERT_EQ(call.arguments.positional.size(), 1u);
  // "F" is at 6, "(" at 7, "1" at 8 and ")" at 9, so the end is 10.
  EXPECT_EQ(call.arguments.end, 10u);  // just after ")"
  const auto& term = std::get<TermReference>(expression(1).value);
  EXPECT_FALSE(term.attribute.has_value());
  ASSERT_TRUE(term.arguments.has_value());
  EXPECT_EQ(term.arguments->named[0].name.name.text(), "n");
  EXPECT_EQ(std::get<StringLiteral>(term.arguments->named[0].value.value).value.text(), "v");
  EXPECT_EQ(std::get<MessageReference>(expression(2).value).attribute->name.text(), "attr");
  EXPECT_EQ(std::get<VariableReference>(expression(3).value).id.name.text(), "v");
  EXPECT_TRUE(std::holds_alternative<Placeable>(expression(4).value));
  // Lowercase calls parse; the compiler decides about them.
  const auto& lower = std::get<FunctionReference>(expression(6).value);
  EXPECT_EQ(lower.id.name.text(), "LOWER");
  EXPECT_EQ(lower.arguments.named[0].name.name.text(), "style");
}

// A term's attribute is allowed as a selector, though not as a plain placeable. The variants keep
// the order of the source, with the default in the middle, and a key is either an identifier or a
// number. "Many" stands on a line of its own and loses its whole indent.
TEST(FluentParserTree, SelectExpressionVariants) {
  ParseResult result = parse("a = { -brand.gender ->\n    [one] One\n   *[other]\n      Many\n    [2] Two\n}\n");
  const Message& m = only_message(result);
  const auto& select = std::get<SelectExpression>(std::get<Placeable>(m.value->elements[0].value).expression->value);
  EXPECT_TRUE(std::holds_alternative<TermReference>(select.selector.value));
  ASSERT_EQ(select.variants.size(), 3u);
  EXPECT_EQ(std::get<Identifier>(select.variants[0].key).name.text(), "one");
  EXPECT_FALSE(select.variants[0].is_default);
  EXPECT_TRUE(select.variants[1].is_default);
  EXPECT_EQ(element_texts(select.variants[1].value), std::vector<std::string>{"Many"});
  EXPECT_EQ(std::get<NumberLiteral>(select.variants[2].key).value.text(), "2");
}

// Lists inside lists: calls as arguments of calls, a select inside a
// variant, attributes after them. Each list holds its own items only, and an
// entry that breaks off inside a call leaves nothing behind for the next.
TEST(FluentParserTree, NestedListsKeepTheirOwnItems) {
  ParseResult result = parse(
      "a = { F(G(1, 2, k: \"x\"), -t(H(3), n: 4), m: \"y\") ->\n"
      "    [a] { $v ->\n"
      "        [x] X { F(5) }\n"
      "       *[y] Y\n"
      "    }\n"
      "   *[b] B\n"
      " }\n"
      "    .one = { F(6, 7) }\n"
      "    .two = T\n"
      "b = { F(1, 2, G(\n"
      "c = { F(3) }\n");
  // The one error comes from "b", whose calls are still open when the line of "c" begins. That
  // line can start an entry, so the junk stops there and "c" is parsed afresh.
  ASSERT_EQ(result.errors.size(), 1u);
  ASSERT_EQ(result.resource.entries.size(), 3u);
  const Message& a = std::get<Message>(result.resource.entries[0].value);
  auto inline_of = [](const PatternElement& element) -> const InlineExpression& {
    return std::get<InlineExpression>(std::get<Placeable>(element.value).expression->value);
  };
  const auto& select = std::get<SelectExpression>(std::get<Placeable>(a.value->elements[0].value).expression->value);
  // The outer call has two positional arguments, G(...) and -t(...), and the named "m". The "k"
  // and "n" of the inner calls must stay with G and -t: counted into the outer list they would
  // make three named arguments instead of one.
  const auto& f = std::get<FunctionReference>(select.selector.value).arguments;
  ASSERT_EQ(f.positional.size(), 2u);
  ASSERT_EQ(f.named.size(), 1u);
  EXPECT_EQ(f.named[0].name.name.text(), "m");
  const auto& g = std::get<FunctionReference>(f.positional[0].value).arguments;
  ASSERT_EQ(g.positional.size(), 2u);
  EXPECT_EQ(std::get<NumberLiteral>(g.positional[1].value).value.text(), "2");
  ASSERT_EQ(g.named.size(), 1u);
  EXPECT_EQ(g.named[0].name.name.text(), "k");
  const auto& t = *std::get<TermReference>(f.positional[1].value).arguments;
  ASSERT_EQ(t.positional.size(), 1u);
  EXPECT_EQ(std::get<FunctionReference>(t.positional[0].value).arguments.positional.size(), 1u);
  ASSERT_EQ(t.named.size(), 1u);
  EXPECT_EQ(t.named[0].name.name.text(), "n");

  ASSERT_EQ(select.variants.size(), 2u);
  EXPECT_EQ(std::get<Identifier>(select.variants[1].key).name.text(), "b");
  // The inner select is the whole value of the outer variant "a". Its "x" and "y" must not show up
  // among the outer variants, which are "a" and "b" only.
  const auto& inner =
      std::get<SelectExpression>(std::get<Placeable>(select.variants[0].value.elements[0].value).expression->value);
  ASSERT_EQ(inner.variants.size(), 2u);
  EXPECT_EQ(std::get<Identifier>(inner.variants[0].key).name.text(), "x");
  EXPECT_EQ(element_texts(inner.variants[0].value), (std::vector<std::string>{"X ", "{}"}));
  EXPECT_EQ(std::get<FunctionReference>(inline_of(inner.variants[0].value.elements[1]).value)
                .arguments.positional.size(),
            1u);

  ASSERT_EQ(a.attributes.size(), 2u);
  EXPECT_EQ(a.attributes[0].id.name.text(), "one");
  EXPECT_EQ(std::get<FunctionReference>(inline_of(a.attributes[0].value.elements[0]).value)
                .arguments.positional.size(),
            2u);
  EXPECT_EQ(a.attributes[1].id.name.text(), "two");

  EXPECT_TRUE(std::holds_alternative<Junk>(result.resource.entries[1].value));
  const Message& c = std::get<Message>(result.resource.entries[2].value);
  const auto& c_call = std::get<FunctionReference>(inline_of(c.value->elements[0]).value).arguments;
  // The broken "b" had already read 1 and 2 as arguments. Had they been left behind, this list
  // would hold more than the single 3.
  ASSERT_EQ(c_call.positional.size(), 1u);
  EXPECT_EQ(std::get<NumberLiteral>(c_call.positional[0].value).value.text(), "3");
  EXPECT_TRUE(c_call.named.empty());
}

// The value is absent, not an empty pattern. A message needs a value or an attribute, so "a ="
// alone is an error, but with attributes it parses, even when the first one isn't indented.
TEST(FluentParserTree, MessageWithAttributesOnly) {
  ParseResult result = parse("a =\n.title = T\n  .label = L\n");
  const Message& m = only_message(result);
  EXPECT_FALSE(m.value.has_value());
  ASSERT_EQ(m.attributes.size(), 2u);
  EXPECT_EQ(m.attributes[1].id.name.text(), "label");
}

TEST(FluentParserTree, CopiesShareBuffersAndCompareEqual) {
  ParseResult result = parse("a = x { $y ->\n *[z] w { F(1) }\n}\n");
  const Resource copy = result.resource;
  EXPECT_EQ(copy, result.resource);
  const Message& original = std::get<Message>(result.resource.entries[0].value);
  const Message& copied = std::get<Message>(copy.entries[0].value);
  // A copy shares the source buffer, so its slices point to the same bytes, but it has its own
  // tree: the boxed expression of the placeable lies at another address.
  EXPECT_EQ(original.id.name.buffer().get(), copied.id.name.buffer().get());
  EXPECT_NE(&*std::get<Placeable>(original.value->elements[1].value).expression,
            &*std::get<Placeable>(copied.value->elements[1].value).expression);
  // The sources differ only in the number inside the call in a variant, so the comparison has to
  // go down the whole tree to see it.
  EXPECT_NE(copy, parse("a = x { $y ->\n *[z] w { F(2) }\n}\n").resource);
}

// A message's comment and a term reference's arguments are held apart from
// their nodes: a copy has its own, equal to the original's, and a copy
// changed in either, or without either, differs from the original, which
// stays as parsed.
TEST(FluentParserTree, CommentsAndTermArgumentsCopyDeeplyAndCompareByValue) {
  const std::string source = "# c\na = { -t(n: 1) }\n";
  ParseResult result = parse(source);
  const Message& original = only_message(result);
  auto term_of = [](const Message& message) -> const TermReference& {
    const auto& expression = std::get<Placeable>(message.value->elements[0].value).expression->value;
    return std::get<TermReference>(std::get<InlineExpression>(expression).value);
  };
  const Message copy = original;
  EXPECT_EQ(copy, original);
  ASSERT_TRUE(copy.comment.has_value());
  // Equal contents alone would not show a deep copy; different addresses do.
  EXPECT_NE(&*copy.comment, &*original.comment);
  ASSERT_TRUE(term_of(copy).arguments.has_value());
  EXPECT_NE(&*term_of(copy).arguments, &*term_of(original).arguments);

  using Edit = void (*)(Message&, TermReference&);
  // Each edit gets the message and the term reference inside it, and changes one of the two parts.
  // Dropping a part and emptying it are separate cases, since an absent part and an empty one are
  // not equal.
  const std::pair<const char*, Edit> edits[] = {
      {"comment dropped", [](Message& m, TermReference&) { m.comment.reset(); }},
      {"comment emptied", [](Message& m, TermReference&) { m.comment = Comment{}; }},
      {"comment line dropped", [](Message& m, TermReference&) { m.comment->content.pop_back(); }},
      {"arguments dropped", [](Message&, TermReference& t) { t.arguments = std::nullopt; }},
      {"argument dropped", [](Message&, TermReference& t) { t.arguments->named.pop_back(); }},
      {"arguments replaced", [](Message&, TermReference& t) { t.arguments.emplace(CallArguments{}); }},
  };
  for (const auto& [name, edit] : edits) {
    // A fresh copy for each edit keeps the edits from adding up. The reference handed on must lead
    // into this copy, not into the original.
    Message edited = original;
    auto& expression = std::get<Placeable>(edited.value->elements[0].value).expression->value;
    edit(edited, std::get<TermReference>(std::get<InlineExpression>(expression).value));
    EXPECT_NE(edited, original) << name;
    // Compared with a new parse, this shows that the edit didn't reach the original through a
    // shared node.
    EXPECT_EQ(original, only_message(parse(source))) << name;
  }
  // Absent parts are equal to absent ones only.
  EXPECT_EQ(only_message(parse("a = { -t }\n")), only_message(parse("a = { -t }\n")));
  // "-t" has no argument list and "-t()" has an empty one; in the same way a bare "#" gives the
  // message a comment with one empty line, which differs from no comment.
  EXPECT_NE(only_message(parse("a = { -t }\n")), only_message(parse("a = { -t() }\n")));
  EXPECT_NE(only_message(parse("a = x\n")), only_message(parse("#\na = x\n")));
}

TEST(FluentParserTree, ACopyKeepsTheSourceAndTreeOfAParseThatIsGone) {
  const std::string source = "a = x { $y ->\n *[z] w { -t(n: 1) }\n}\n";
  // The optional lets the test destroy the original while the copy lives on. What is read after
  // the reset must belong to the copy: the names as well as the nodes, down to the argument inside
  // the variant.
  std::optional<ParseResult> original = parse(source);
  const ParseResult copy = *original;
  original.reset();
  EXPECT_EQ(copy.resource, parse(source).resource);
  const Message& m = std::get<Message>(copy.resource.entries[0].value);
  const auto& select = std::get<SelectExpression>(std::get<Placeable>(m.value->elements[1].value).expression->value);
  EXPECT_EQ(std::get<Identifier>(select.variants[0].key).name.text(), "z");
  const auto& call = std::get<Placeable>(select.variants[0].value.elements[1].value).expression->value;
  const auto& term = std::get<TermReference>(std::get<InlineExpression>(call).value);
  EXPECT_EQ(term.arguments->named[0].name.name.text(), "n");
}

// A parse's tree goes with its arena and a copy's node by node: results
// assigned and moved between the two kinds keep the tree they were given
// (and, under the sanitizers, leak and double-free nothing).
TEST(FluentParserTree, ResultsAssignedAndMovedKeepTheirTrees) {
  const std::string first = "a = x { $y ->\n *[z] w { F(1) }\n}\n";
  const std::string second = "# c\nb = { -t(n: 1) }\n    .title = { b }\n";
  ParseResult a = parse(first);
  ParseResult b = parse(second);
  const ParseResult copy_of_a = a;
  // A copy replaces a parsed tree here, and again when b is assigned below; from then on a holds
  // the second tree and b the first.
  a = b;
  EXPECT_EQ(a.resource, parse(second).resource);
  b = copy_of_a;
  EXPECT_EQ(b.resource, parse(first).resource);
  // The move takes the second tree out of a, which is then given a new parse; neither step may
  // disturb the other result.
  ParseResult moved = std::move(a);
  a = parse(first);
  EXPECT_EQ(moved.resource, parse(second).resource);
  // Both hold the first tree, but a has it from a parse and b from a copy, so equality must not
  // depend on how a tree is stored.
  EXPECT_EQ(a.resource, b.resource);
  a = std::move(moved);
  EXPECT_EQ(a.resource, parse(second).resource);
  // A result can also be made from a tree that no parse of its own gave. The explicit copy leaves
  // b's tree in place.
  const ParseResult built(Resource(b.resource), {});
  EXPECT_EQ(built.resource, parse(first).resource);
}

// Blank lines alone are neither junk nor an error, even when the last one has no line feed.
TEST(FluentParserTree, BlankSourcesGiveNoEntries) {
  for (const char* source : {"", "\n\n", "  \n \r\n", "   "}) {
    ParseResult result = parse(source);
    EXPECT_TRUE(result.errors.empty()) << source;
    EXPECT_TRUE(result.resource.entries.empty()) << source;
  }
}

}  // namespace
}  // namespace vesk::fluent
