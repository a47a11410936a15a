// Link units: slices, the diagnostic layout, the tree's JSON form, the
// strict unit records, exact bytes and the revision.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/fluent_tree_json.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/link_unit.h"
#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;
namespace json = vesk::json;

// The intake of `source` as an authored catalog.
ParsedCatalog parse_catalog(std::string source) {
  // Only the path and the source are set; the other members keep the defaults of CatalogSpec.
  CatalogSpec spec;
  spec.path = "main.ftl";
  spec.source = std::move(source);
  auto parsed = intake_authored_catalog(spec);
  // A failed intake marks the test as failed and still yields an empty catalog, since a function
  // that returns a value cannot use the ASSERT macros. The calling test goes on, so later
  // mismatches may follow from this one.
  if (!parsed) ADD_FAILURE() << parsed.error().message;
  return parsed ? std::move(*parsed) : ParsedCatalog{};
}

// Runs one reader function over a whole JSON text. The callback given to read_whole has no result
// of its own, so the value leaves through the captured local, and T must have a default value to
// start from. A failure in either step returns its error in place of the value.
template <class T, class Read>
json::Result<T> read_text(std::string_view text, Read read) {
  T value{};
  TOLVO_TRY_VOID(json::read_whole(text, kRequestDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    value = TOLVO_TRY(read(reader));
    return {};
  }));
  return value;
}

// Reads a slice and writes it again, or gives the error's text alone. The base is appended because
// the JSON could come back right while the slice held a wrong base. The error's "what" carries no
// position; message() adds line and column, as the deep input test shows.
std::string slice_result(std::string_view text) {
  auto slice = read_text<fl::SharedSourceSlice>(text, read_source_slice_json);
  if (!slice) return slice.error().what;
  std::string written;
  write_source_slice_json(*slice, written);
  return written + " base " + std::to_string(slice->base());
}

// A slice is [text, start, end], and end minus start must equal the byte length of the decoded
// text. "abc" at 10 to 13 spans 3 bytes and passes; é takes two bytes, so 0 to 2 fits it; the
// escaped newline counts as the one byte it decodes to.
TEST(LinkUnit, SourceSlices) {
  EXPECT_EQ(slice_result(R"(["abc",10,13])"), R"(["abc",10,13] base 10)");
  EXPECT_EQ(slice_result("[\"\xc3\xa9\",0,2]"), "[\"\xc3\xa9\",0,2] base 0");
  EXPECT_EQ(slice_result(R"(["a\nb",0,3])"), R"(["a\nb",0,3] base 0)");
  // 12 - 10 is 2 for a text of 3 bytes. A start past the end is refused with the same words.
  EXPECT_EQ(slice_result(R"(["abc",10,12])"), "invalid compiled Fluent source range");
  EXPECT_EQ(slice_result(R"(["abc",13,10])"), "invalid compiled Fluent source range");
  EXPECT_EQ(slice_result(R"(["abc",1])"), "invalid length 2, expected a tuple of size 3");
  EXPECT_EQ(slice_result(R"(["abc",1,4,5])"), "invalid length 4, expected a tuple of size 3");
  // Offsets are unsigned integers: a negative one is refused by its value, and 1.0 by its type
  // although it is a whole number.
  EXPECT_EQ(slice_result(R"(["abc",-1,2])"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(slice_result(R"(["abc",1.0,4])"), "invalid type: floating point `1.0`, expected u64");
}

// The layout keeps line breaks and the byte length of each character, but not the text: other
// one-byte characters become a space, two-byte ones é, three-byte ones €, four-byte ones U+10000.
// Byte offsets and line numbers taken from the source therefore still hold in the layout.
TEST(LinkUnit, DiagnosticLayout) {
  // 1 + 2 + 2 + 3 + 4 = 12 bytes. After the "a" come only line breaks and the very characters the
  // layout writes, so only the "a" changes.
  const std::string source = "a\xc3\xa9\r\n\xe2\x82\xac\xf0\x90\x80\x80";
  EXPECT_EQ(diagnostic_layout(source), " \xc3\xa9\r\n\xe2\x82\xac\xf0\x90\x80\x80");
  EXPECT_EQ(diagnostic_layout(source).size(), 12u);
  EXPECT_EQ(diagnostic_layout("x\xc3\xb1y"), " \xc3\xa9 ");
  EXPECT_EQ(diagnostic_layout("hello = Hello\n"), "             \n");
  EXPECT_EQ(diagnostic_layout("a = b"), "     ");
  // The tab is no line break and becomes a space; the emoji and the ideograph map by their
  // lengths, four and three bytes.
  EXPECT_EQ(diagnostic_layout("\xf0\x9f\x98\x80\t\xe4\xb8\xad"), "\xf0\x90\x80\x80 \xe2\x82\xac");
}

std::string catalog_json(const ParsedCatalog& catalog) {
  std::string out;
  write_parsed_catalog_json(catalog, out);
  return out;
}

// The catalog read from `text`, written again; or the reader's text.
std::string reread(std::string_view text) {
  // Input that reads well comes back in the writer's full form, with left-out members spelled out,
  // so a lenient input can be compared with a complete one. A refusal gives its text through the
  // same return, so both kinds of case use EXPECT_EQ.
  auto catalog = read_text<ParsedCatalog>(text, read_parsed_catalog);
  return catalog ? catalog_json(*catalog) : catalog.error().what;
}

// Offsets count bytes from the start of the source: the comment line with its newline fills 0 to
// 9, so the id of a is at 10 to 11. The id of the term t is at 30 to 31, since its slice leaves
// out the hyphen at 29.
TEST(LinkUnit, TreeWritesEveryMemberInOrder) {
  const ParsedCatalog catalog = parse_catalog(
      "# about a\na =\n    .title = T\n-t = { $n ->\n    [one] One\n   *[other] { NUMBER($n, style: \"x\") }\n}\n"
      "b = { -t } { -t(k: 1) } { m.a } { \"s\" } { 5 } { { $v } }\nc = { -t.x ->\n   *[a] A\n}\n");
  // The digest is taken from the catalog, so the literal pins the tree alone. A select expression
  // is written without a "type" member, unlike the other expressions here, and an absent value,
  // comment, attribute or arguments is written as null rather than left out.
  const std::string text = catalog_json(catalog);
  EXPECT_EQ(text, R"({"digest":")" + catalog.digest.hex() + R"(","messages":{)"
                      R"("a":{"id":{"name":["a",10,11]},"value":null,"attributes":[{"id":{"name":["title",19,24]},"value":{"e)"
                      R"(lements":[{"type":"TextElement","value":["T",27,28]}]}}],"comment":{"content":[["about a",2,9]]}},"b)"
                      R"(":{"id":{"name":["b",97,98]},"value":{"elements":[{"type":"Placeable","expression":{"type":"TermRefe)"
                      R"(rence","id":{"name":["t",104,105]},"attribute":null,"arguments":null}},{"type":"TextElement","value")"
                      R"(:[" ",107,108]},{"type":"Placeable","expression":{"type":"TermReference","id":{"name":["t",111,112]})"
                      R"(,"attribute":null,"arguments":{"type":"CallArguments","positional":[],"named":[{"type":"NamedArgumen)"
                      R"(t","name":{"name":["k",113,114]},"value":{"type":"NumberLiteral","value":["1",116,117]}}]}}},{"type")"
                      R"(:"TextElement","value":[" ",120,121]},{"type":"Placeable","expression":{"type":"MessageReference","i)"
                      R"(d":{"name":["m",123,124]},"attribute":{"name":["a",125,126]}}},{"type":"TextElement","value":[" ",12)"
                      R"(8,129]},{"type":"Placeable","expression":{"type":"StringLiteral","value":["s",132,133]}},{"type":"Te)"
                      R"(xtElement","value":[" ",136,137]},{"type":"Placeable","expression":{"type":"NumberLiteral","value":[)"
                      R"("5",139,140]}},{"type":"TextElement","value":[" ",142,143]},{"type":"Placeable","expression":{"type")"
                      R"(:"Placeable","expression":{"type":"VariableReference","id":{"name":["v",148,149]}}}}]},"attributes":)"
                      R"([],"comment":null},"c":{"id":{"name":["c",154,155]},"value":{"elements":[{"type":"Placeable","expres)"
                      R"(sion":{"selector":{"type":"TermReference","id":{"name":["t",161,162]},"attribute":{"name":["x",163,1)"
                      R"(64]},"arguments":null},"variants":[{"type":"Variant","key":{"type":"Identifier","name":["a",173,174])"
                      R"(},"value":{"elements":[{"type":"TextElement","value":["A",176,177]}]},"default":true}]}}]},"attribut)"
                      R"(es":[],"comment":null}},"terms":{"t":{"id":{"name":["t",30,31]},"value":{"elements":[{"type":"Placea)"
                      R"(ble","expression":{"selector":{"type":"VariableReference","id":{"name":["n",37,38]}},"variants":[{"t)"
                      R"(ype":"Variant","key":{"type":"Identifier","name":["one",47,50]},"value":{"elements":[{"type":"TextEl)"
                      R"(ement","value":["One",52,55]}]},"default":false},{"type":"Variant","key":{"type":"Identifier","name")"
                      R"(:["other",61,66]},"value":{"elements":[{"type":"Placeable","expression":{"type":"FunctionReference",)"
                      R"("id":{"name":["NUMBER",70,76]},"arguments":{"type":"CallArguments","positional":[{"type":"VariableRe)"
                      R"(ference","id":{"name":["n",78,79]}}],"named":[{"type":"NamedArgument","name":{"name":["style",81,86])"
                      R"(},"value":{"type":"StringLiteral","value":["x",89,90]}}]}}}]},"default":true}]}}]},"attributes":[],")"
                      R"(comment":null}}})");
  // Read back: equal trees (call arguments lose only their end offset,
  // which the JSON form does not carry) and identical bytes.
  auto back = read_text<ParsedCatalog>(text, read_parsed_catalog);
  ASSERT_TRUE(back);
  EXPECT_EQ(catalog_json(*back), text);
  // Message a holds no call, so its tree can be compared in full; b would differ by the lost end
  // offset. The dereference compares the trees themselves.
  EXPECT_EQ(*back->messages.at("a"), *catalog.messages.at("a"));
}

TEST(LinkUnit, LenientTreeReading) {
  // The digest is taken as it stands: "d" reads and is written back unchanged, so these inputs
  // need no real digest.
  const std::string digest = R"("digest":"d")";
  const std::string id = R"("id":{"name":["a",0,1]})";
  // The full form that the shorter and looser inputs below must be rewritten to.
  const std::string empty = "{" + digest + R"(,"messages":{"a":{)" + id +
                            R"(,"value":null,"attributes":[],"comment":null}},"terms":{}})";
  // Nullable members left out, unknown members skipped, members in any order.
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{"a":{"attributes":[],"x":[1,{"y":null}],)" + id + "}},\"terms\":{}}"),
            empty);
  // The array form of a parsed catalog, and an extra member.
  EXPECT_EQ(reread(R"(["d",{"a":{)" + id + R"(,"attributes":[]}},{}])"), empty);
  EXPECT_EQ(reread("{\"version\":3," + digest + R"(,"messages":{"a":{)" + id + R"(,"attributes":[]}},"terms":{}})"),
            empty);
  // A repeated message id keeps the later message.
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{"a":{"id":{"name":["z",5,6]},"attributes":[]},"a":{)" + id +
                   R"(,"attributes":[]}},"terms":{}})"),
            empty);
  // Wraps a pattern's JSON as the value of message a, so that the cases below differ only in the
  // pattern.
  const auto message = [&](const std::string& value) {
    return "{" + digest + R"(,"messages":{"a":{)" + id + R"(,"value":)" + value + R"(,"attributes":[]}},"terms":{}})";
  };
  // "type" anywhere among the members; Variant and CallArguments without it.
  EXPECT_EQ(reread(message(R"({"elements":[{"value":["x",4,5],"type":"TextElement"}]})")),
            catalog_json(*read_text<ParsedCatalog>(
                message(R"({"elements":[{"type":"TextElement","value":["x",4,5]}]})"), read_parsed_catalog)));
  const std::string select =
      R"({"elements":[{"type":"Placeable","expression":{"selector":{"type":"VariableReference","id":{"name":["n",6,7]}},)"
      R"("variants":[{"key":{"type":"NumberLiteral","value":["1",13,14]},"value":{"elements":[]},"default":true}]}}]})";
  EXPECT_TRUE(read_text<ParsedCatalog>(message(select), read_parsed_catalog));
  // The named argument goes without "type" too, like the arguments object around it.
  const std::string call =
      R"({"elements":[{"type":"Placeable","expression":{"type":"FunctionReference","id":{"name":["F",6,7]},)"
      R"("arguments":{"positional":[],"named":[{"name":{"name":["k",8,9]},"value":{"type":"NumberLiteral","value":["1",11,12]}}]}}}]})";
  EXPECT_TRUE(read_text<ParsedCatalog>(message(call), read_parsed_catalog));
  // A comment's content may be one slice.
  auto one_line = read_text<ParsedCatalog>(
      "{" + digest + R"(,"messages":{"a":{)" + id + R"(,"attributes":[],"comment":{"content":["c",2,3]}}},"terms":{}})",
      read_parsed_catalog);
  // These two checks must end the test on failure, since the lines after them dereference the
  // result and then the comment.
  ASSERT_TRUE(one_line);
  ASSERT_TRUE(one_line->messages.at("a")->comment);
  EXPECT_EQ(one_line->messages.at("a")->comment->content.size(), 1u);
  EXPECT_EQ(one_line->messages.at("a")->comment->content[0].text(), "c");

  // Refusals.
  EXPECT_EQ(reread(message(R"({"elements":[{"value":["x",4,5]}]})")), "missing field `type`");
  EXPECT_EQ(reread(message(R"({"elements":[{"type":"Foo","value":["x",4,5]}]})")),
            "unknown variant `Foo`, expected `TextElement` or `Placeable`");
  // An expression that fits none of its forms gets one general refusal, even when its type is
  // known: a VariableReference without its id reports the failed match, not a missing field. An
  // unknown element type, just above, is reported with the variants expected.
  EXPECT_EQ(reread(message(R"({"elements":[{"type":"Placeable","expression":{"type":"Bar"}}]})")),
            "data matched no form of an expression");
  EXPECT_EQ(reread(message(R"({"elements":[{"type":"Placeable","expression":{"type":"VariableReference"}}]})")),
            "data matched no form of an expression");
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{"a":{)" + id + R"(,"attributes":[],"comment":{"content":5}}},"terms":{}})"),
            "data matched no form of a comment");
  // A message must have its id, while its value and comment may be left out. A term, in the last
  // case, must have its value too.
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{"a":{"attributes":[]}},"terms":{}})"), "missing field `id`");
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{}})"), "missing field `terms`");
  // The array form is read by position, so a missing place is an error of length and not a missing
  // field.
  EXPECT_EQ(reread(R"(["d",{}])"), "invalid length 2, expected struct ParsedCatalog with 3 elements");
  EXPECT_EQ(reread("5"), "invalid type: integer `5`, expected struct ParsedCatalog");
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{"a":[]},"terms":{}})"),
            "invalid length 0, expected struct Message with 4 elements");
  EXPECT_EQ(reread("{" + digest + R"(,"messages":{},"terms":{"t":{)" + id + R"(,"attributes":[]}}})"),
            "missing field `value`");
}

// Builds a unit with one message. The order matters: the source digest comes from the parsed
// catalog, and the revision is computed from the packages and catalogs, so both lists must be
// filled before it. schema_version and missing_param_type are not set and keep their defaults, 1
// and "warning" in the exact bytes below.
LinkUnit hello_unit() {
  LinkUnit unit;
  unit.compiler_version = "0.1.0";
  unit.packages.push_back({"pkg", "en", {}});
  LinkCatalog catalog;
  catalog.path = "main.ftl";
  catalog.package = "pkg";
  catalog.locale = "en";
  catalog.parsed = parse_catalog("hello = Hello\n");
  catalog.source_digest = catalog.parsed.digest.hex();
  catalog.diagnostic_layout = diagnostic_layout("hello = Hello\n");
  unit.catalogs.push_back(std::move(catalog));
  unit.revision = link_unit_revision(unit.packages, unit.catalogs);
  return unit;
}

// Pins the written form byte for byte, digests included, so a change to the tree's JSON, the
// member order or the inputs of the revision shows here. "hello = " is 8 bytes, hence the name at
// 0 to 5 and the text at 8 to 13.
TEST(LinkUnit, ExactBytes) {
  std::string text;
  write_link_unit_json(hello_unit(), text);
  EXPECT_EQ(
      text,
      R"({"schema_version":1,"compiler_version":"0.1.0","revision":"2a55711a0c1e6f18b6ad33724a831632b0b64ea9b050507507179cde3fd22cc1",)"
      R"("packages":[{"name":"pkg","source_locale":"en","exports":[]}],"catalogs":[{"path":"main.ftl","package":"pkg",)"
      R"("locale":"en","source_digest":"03e74497da7567b24e1b4f5b8d0203b67527b698141c669749b2e9656ca2c422",)"
      R"("diagnostic_layout":"             \n","missing_param_type":"warning","parsed":{"digest":)"
      R"("03e74497da7567b24e1b4f5b8d0203b67527b698141c669749b2e9656ca2c422","messages":{"hello":{"id":{"name":)"
      R"(["hello",0,5]},"value":{"elements":[{"type":"TextElement","value":["Hello",8,13]}]},"attributes":[],)"
      R"("comment":null}},"terms":{}}}]})");
  auto back = read_link_unit(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, hello_unit());
  // The revision is computed again from what was read, so anything it covers that reading lost or
  // altered would show.
  EXPECT_EQ(link_unit_revision(back->packages, back->catalogs), back->revision);
}

// Success is a text too, so accepted and refused inputs are compared alike.
std::string unit_error(std::string_view text) {
  auto unit = read_link_unit(text);
  return unit ? "(read)" : unit.error().what;
}

// The unit and its catalog records refuse an unknown field and list the ones they know, whereas
// the parsed tree inside them skips unknown members.
TEST(LinkUnit, StrictRecords) {
  std::string text;
  write_link_unit_json(hello_unit(), text);
  // Changes the first match in a valid unit. If the writer no longer produced that text, find
  // would give npos and replace would throw std::out_of_range, so a case cannot pass on unchanged
  // text.
  const auto replace = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // The field has a default in the struct but none in the JSON.
  EXPECT_EQ(unit_error(replace(R"("missing_param_type":"warning",)", "")), "missing field `missing_param_type`");
  // An enum value may also be written as an object that holds the variant's name with null.
  EXPECT_EQ(unit_error(replace(R"("missing_param_type":"warning")", R"("missing_param_type":{"error":null})")),
            "(read)");
  EXPECT_EQ(unit_error(replace(R"("path":"main.ftl",)", R"("path":"main.ftl","x":1,)")),
            "unknown field `x`, expected one of `path`, `package`, `locale`, `source_digest`, `diagnostic_layout`, "
            "`missing_param_type`, `parsed`");
  EXPECT_EQ(unit_error(replace(R"("schema_version":1,)", R"("schema_version":1,"v":2,)")),
            "unknown field `v`, expected one of `schema_version`, `compiler_version`, `revision`, `packages`, "
            "`catalogs`");
  EXPECT_EQ(unit_error(R"([1,"0.1.0","r",[]])"), "invalid length 4, expected struct LinkUnit with 5 elements");
  EXPECT_EQ(unit_error(R"([1,"0.1.0","r",[],[]])"), "(read)");
  // The six values lack the last one, the parsed catalog.
  EXPECT_EQ(unit_error(R"([1,"0.1.0","r",[],[["p","k","en","d","l","ignore"]]])"),
            "invalid length 6, expected struct LinkCatalog with 7 elements");
  EXPECT_EQ(unit_error(text + " x"), "trailing characters");
  // The range check also applies inside a unit: 12 - 8 is 4, and "Hello" has 5 bytes.
  EXPECT_EQ(unit_error(replace(R"(["Hello",8,13])", R"(["Hello",8,12])")), "invalid compiled Fluent source range");
}

TEST(LinkUnit, NestingLimitAndDeepInput) {
  const auto nested = [](size_t levels) {
    // The unit object, the catalogs array, then arrays inside a skipped
    // member of the parsed catalog: `levels` containers in all.
    std::string text = R"({"schema_version":1,"compiler_version":"0.1.0","revision":"r","packages":[],"catalogs":[)"
                       R"({"path":"p","package":"k","locale":"en","source_digest":"d","diagnostic_layout":"",)"
                       R"("missing_param_type":"ignore","parsed":{"digest":"d","messages":{},"terms":{},"x":)";
    // Four containers are open already: the unit, the catalogs array, the catalog and its parsed
    // catalog. 127 levels therefore add 123 arrays. The argument must be at least 4, since the
    // unsigned subtraction would wrap below that.
    text += std::string(levels - 4, '[') + std::string(levels - 4, ']') + "}}]}";
    return text;
  };
  // 127 open containers still pass; the 128th is refused even inside a member whose value is
  // skipped.
  EXPECT_EQ(unit_error(nested(127)), "(read)");
  EXPECT_EQ(unit_error(nested(128)), "recursion limit exceeded");
  // With a million levels on a stack of 256 KiB, reading must stop at the limit, as recursion
  // through all of them would exhaust the stack. The text before the arrays is 253 bytes long and
  // the 124th bracket opens the 128th container, so the error stands at column 253 + 124 = 377.
  tolvo_test::run_with_stack(256 * 1024, [&] {
    auto deep = read_link_unit(nested(1000000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "recursion limit exceeded at line 1 column 377");
  });
}

}  // namespace
}  // namespace tolvo::i18n
