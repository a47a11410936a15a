// The formatter contract projection: its printed forms, the gap rule, tags,
// attribute values, Python expressions and the comment inventory.
#include "tolvo_template_formatter/contract_projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "test_support/small_stack.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_python_parser/parser.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tf::DocumentProjection;
using tf::ProjectionError;

// A projection in both printed forms, for expectations.
struct Printed {
  std::string pretty;
  std::string one_line;
};

// Both forms are printed on each call, even where a test reads only one of them.
Printed printed(const DocumentProjection& projection) {
  return {tf::pretty_print(projection), tf::one_line(projection)};
}

// A failed build is recorded as a non-fatal failure that names the source text, and the caller
// goes on with an empty projection. Two failed builds would then compare equal, but the test still
// fails because of the expectation here. Callers that need an item use `.at(0)` or check the size
// first, since the fallback has none.
DocumentProjection project(std::string_view text) {
  auto projection = tf::build_contract_projection(text);
  EXPECT_TRUE(projection.has_value()) << text << ": " << (projection ? "" : projection.error().text());
  return projection ? std::move(*projection) : DocumentProjection{};
}

// The gaps of a body, printed one-line and joined by spaces.
std::string gaps_of(const tf::BodyProjection& body) {
  // An exact gap with no text still prints as `Exact()`, so no gap prints as nothing. That is what
  // lets the test for an empty `out` decide correctly whether a space is due, and lets the result
  // show how many gaps there are.
  std::string out;
  for (const tf::GapProjection& gap : body.gaps) {
    if (!out.empty()) out += ' ';
    // The whitespace of a structural gap is left out of the result, as its amount carries no
    // meaning. Only an exact gap shows its text, so an expected string pins the bytes of exact
    // gaps alone.
    if (gap.kind == tf::GapProjection::Kind::Structural) {
      out += "Structural";
    } else {
      out.append("Exact(").append(gap.text).append(")");
    }
  }
  return out;
}

// The body of the first element of a top-level body.
const tf::BodyProjection& first_body(const DocumentProjection& projection) {
  // Texts, comments and elements without a body are passed over. The result refers into
  // `projection`, so the caller must hold the projection in a variable for as long as it uses the
  // body; a temporary argument would leave the reference dangling.
  for (const tf::BodyItemProjection& item : projection.body.items) {
    if (item.kind == tf::BodyItemProjection::Kind::Node && item.node->body) return *item.node->body;
  }
  // The fallback is static because the function returns a reference: a plain local would be gone
  // by the time the caller read it. The failure added next is non-fatal, so the caller does go on
  // to read this empty body.
  static const tf::BodyProjection none;
  ADD_FAILURE() << "no element with a body";
  return none;
}

// Reads the whole file in binary mode, so that line ends arrive as they are stored and the
// comparison is byte for byte. A file that can't be opened gives an empty string, not an error, so
// the caller has to check for that.
std::string read_golden(const std::string& name) {
  std::ifstream file(std::string(TOLVO_FORMATTER_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

TEST(ContractProjection, PrettyFormOfAParagraph) {
  const DocumentProjection projection = project("<p>Hi</p>\n");
  std::string golden = read_golden("paragraph_projection.txt");
  // This must be fatal and come before `pop_back`, which is undefined on an empty string. An empty
  // string is also what a missing golden file gives.
  ASSERT_FALSE(golden.empty());
  golden.pop_back();  // the file's final line feed
  EXPECT_EQ(printed(projection).pretty, golden);
  const tf::BodyProjection& body = first_body(projection);
  ASSERT_EQ(body.items.size(), 1u);
  EXPECT_EQ(tf::one_line(body.items[0]), R"(Text("Hi"))");
}

TEST(ContractProjection, GapRule) {
  // A body of n items has n + 1 gaps: one before each item and one after the last. So an empty
  // source has the single gap `Exact()`, and two divs have three. Whitespace that belongs to a
  // text item is not in a gap: in `a <div></div>` the blank is part of the text, and all three
  // gaps are exact and empty.
  const struct {
    const char* source;
    bool inside_first_element;
    const char* gaps;
  } cases[] = {
      {"", false, "Exact()"},
      {"\n", false, "Exact(\n)"},
      {"<div></div>\n<div></div>\n", false, "Exact() Structural Structural"},
      {"a <div></div>", false, "Exact() Exact() Exact()"},
      {"<span>\n<b>x</b>\n</span>", true, "Exact(\n) Exact(\n)"},
      {"<ul>\n  <li>a</li>\n</ul>", true, "Structural Structural"},
      {"<ul>\n  <li> a </li>\n</ul>", false, "Exact() Exact()"},
      {"<div>{# c #}</div>", true, "Exact() Exact()"},
      {"<div>   </div>", true, "Exact(   )"},
      // Verbatim bodies keep their whitespace.
      {"<pre>\n<div></div>\n</pre>", true, "Exact(\n) Exact(\n)"},
  };
  for (const auto& c : cases) {
    const DocumentProjection projection = project(c.source);
    // `inside_first_element` chooses between the body of the first element and the top-level body.
    // The same list source thus gives structural gaps inside the `ul` but is judged by its outer
    // gaps in the row that sets the flag to false.
    const tf::BodyProjection& body = c.inside_first_element ? first_body(projection) : projection.body;
    EXPECT_EQ(gaps_of(body), c.gaps) << c.source;
  }
  // Inside the li of the list, the text makes the gaps exact.
  const DocumentProjection list = project("<ul>\n  <li> a </li>\n</ul>");
  // The whitespace around the `li` lies in the gaps of the `ul`, not in items, so the `li` is item
  // 0. Its own blanks belong to the text " a ", which is why both of its gaps are exact and empty.
  EXPECT_EQ(gaps_of(first_body(list).items[0].node->body.value()), "Exact() Exact()");
}

TEST(ContractProjection, ItemsOfABody) {
  const DocumentProjection empty = project("");
  EXPECT_TRUE(empty.body.items.empty());
  EXPECT_TRUE(empty.comments.empty());
  const std::string pretty = printed(empty).pretty;
  // The leading line feed and the blanks pin the depth as well as the text: `items` is printed
  // eight blanks in, inside the body, and `comments` four blanks in, directly under the document.
  // An empty list stays on one line as `[]`.
  EXPECT_NE(pretty.find("\n        items: [],\n"), std::string::npos) << pretty;
  EXPECT_NE(pretty.find("\n    comments: [],\n"), std::string::npos) << pretty;

  const DocumentProjection comment = project("<div>{# c #}</div>");
  ASSERT_EQ(first_body(comment).items.size(), 1u);
  EXPECT_EQ(tf::one_line(first_body(comment).items[0]), R"(TemplateComment("{# c #}"))");

  // A non-breaking space is not whitespace here; spaces alone are no item.
  const DocumentProjection nbsp = project("<p>\xC2\xA0</p><p>  </p><p> x </p>");
  ASSERT_EQ(nbsp.body.items.size(), 3u);
  EXPECT_EQ(tf::one_line(nbsp.body.items[0].node->body->items.at(0)), R"(Text("\u{a0}"))");
  // The two blanks of the second paragraph go to its gap, so the body exists but has no item.
  EXPECT_TRUE(nbsp.body.items[1].node->body->items.empty());
  EXPECT_EQ(tf::one_line(nbsp.body.items[2].node->body->items.at(0)), R"(Text(" x "))");

  const DocumentProjection expression = project("{{ a+b }}");
  ASSERT_EQ(expression.body.items.size(), 1u);
  EXPECT_EQ(expression.body.items[0].kind, tf::BodyItemProjection::Kind::Expr);
  // The text of an expression item is the one-line print of its Python projection, not the source
  // `a+b`. The blanks inside the braces leave no trace in it, so it equals the projection of the
  // bare expression.
  EXPECT_EQ(expression.body.items[0].text, tf::one_line(*tf::project_python("a+b", "template expression")));
  EXPECT_TRUE(expression.body.items[0].text.starts_with("Python { syntax: \"BinOp(")) << expression.body.items[0].text;
}

TEST(ContractProjection, UnclaimedSourceInAGap) {
  // A hand-built body that leaves the text "x" to no item.
  const std::string source = "<p></p>x<p></p>";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  std::vector<tp::TemplateElement> elements;
  // Leaving out the text elements keeps the two paragraphs with their original spans, so the byte
  // between them belongs to neither. The parser's own tree would have claimed it as a text item.
  for (const tp::TemplateElement& element : tree->elements) {
    if (!std::holds_alternative<tp::Text>(element.value)) elements.push_back(element);
  }
  // Makes sure the filter left just the two paragraphs; otherwise the error below could come from
  // some other hole in the body.
  ASSERT_EQ(elements.size(), 2u);
  tf::GapCommentIndex index(tree->comments);
  tf::PythonProjectionMemo memo;
  auto body = tf::project_body(source, tp::SharedList<tp::TemplateElement>(elements), 0, source.size(),
                               tf::LayoutClass::Root, std::nullopt, index, memo);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ProjectionError::Kind::UnclaimedGapSource);
  // The range is in bytes with the end excluded: `<p></p>` takes bytes 0 to 6, so the lone `x` is
  // 7..8.
  EXPECT_EQ(body.error().text(), "unclaimed non-whitespace source in body gap 7..8");
}

// The elements of `tree`, a parse of "<p>a</p>", with the text's token
// spelled "b": a tree whose text no longer spells its token.
std::vector<tp::TemplateElement> respell_text(const tp::Template& tree) {
  auto elements = tree.elements.to_vector();
  // Expects the first element to be a node with a body whose first element is a text. `std::get`
  // throws on any other shape, so this helper fits only the source named above.
  auto& node = std::get<tp::NodeWithBody>(elements[0].as_node().value);
  auto body = node.body.elements.to_vector();
  // Only the content of the token changes. Its span still points at the `a` in the source, and
  // that disagreement is what the projection has to report.
  std::get<tp::Text>(body[0].value).token.content = "b";
  // `body` is a separate vector, so the edit is lost unless it is assigned back to the node.
  node.body.elements = body;
  return elements;
}

TEST(ContractProjection, SpanChecks) {
  const std::string source = "<p>a</p>";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  auto elements = respell_text(*tree);
  tf::GapCommentIndex index(tree->comments);
  tf::PythonProjectionMemo memo;
  auto mismatch = tf::project_body(source, tp::SharedList<tp::TemplateElement>(elements), 0, source.size(),
                                   tf::LayoutClass::Root, std::nullopt, index, memo);
  ASSERT_FALSE(mismatch);
  // The start tag `<p>` is three bytes long, which puts the text at 3..4. The source has `a` there
  // while the token now says `b`.
  EXPECT_EQ(mismatch.error().text(), "text span 3..4 does not match its token content");
  // The end 99 lies past the 8 bytes of the source, so the call must be refused for its range. The
  // index and the memo are those already used by the failed call above.
  auto outside = tf::project_body(source, tree->elements, 0, 99, tf::LayoutClass::Root, std::nullopt, index, memo);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().text(), "invalid body span 0..99 for a 8-byte source");
}

TEST(ContractProjection, PrintedTextsAndCharacters) {
  const DocumentProjection text = project("<p>\"\\\n\xC2\xA0'</p>");
  // Inside a printed string the double quote is escaped and the single quote is not. In
  // `quote_char`, which prints as a character, it is the other way round: `'"'` stands as it is
  // and the single quote becomes `'\''`.
  EXPECT_EQ(tf::one_line(first_body(text).items.at(0)), R"(Text("\"\\\n\u{a0}'"))");

  const std::string tag = tf::one_line(project(R"(<a href="x" title='y' hidden></a>)"));
  EXPECT_NE(tag.find(R"(key: "href", kind: Static, quote_char: Some('"'), value: Exact("x"))"), std::string::npos)
      << tag;
  EXPECT_NE(tag.find(R"(key: "title", kind: Static, quote_char: Some('\''), value: Exact("y"))"), std::string::npos)
      << tag;
  // An attribute without `=` has neither a quote nor a value, so both print as `None`. This
  // differs from an empty value, which would have a text.
  EXPECT_NE(tag.find(R"(key: "hidden", kind: Static, quote_char: None, value: None)"), std::string::npos) << tag;
  EXPECT_NE(tag.find(R"(item_order: [Attr("href"), Attr("title"), Attr("hidden")])"), std::string::npos) << tag;
}

TEST(ContractProjection, CommentInventoryOrder) {
  std::vector<tf::CommentProjection> comments = {
      {tf::CommentProjectionKind::Python, "a"}, {tf::CommentProjectionKind::Template, "abd"},
      {tf::CommentProjectionKind::Html, "a"},   {tf::CommentProjectionKind::Template, "abc"},
      {tf::CommentProjectionKind::Template, "ab"},
  };
  // The order is by kind first, Template before Html before Python, and then by text, where a
  // prefix comes first: `ab`, `abc`, `abd`. The Python `a` therefore moves from the front to the
  // end.
  std::stable_sort(comments.begin(), comments.end());
  const std::vector<tf::CommentProjection> expected = {
      {tf::CommentProjectionKind::Template, "ab"}, {tf::CommentProjectionKind::Template, "abc"},
      {tf::CommentProjectionKind::Template, "abd"}, {tf::CommentProjectionKind::Html, "a"},
      {tf::CommentProjectionKind::Python, "a"},
  };
  EXPECT_EQ(comments, expected);

  // From a template: every kind, Python comments trimmed, each occurrence once.
  const DocumentProjection projection =
      project("<!-- m -->{# t #}<!-- m -->\n{{ x  #   note  \n}} {{ y #\n}} <p {# s #} class='a'></p>");
  // Sorted order replaces source order: `{# s #}` comes from the last tag but stands first. The
  // repeated markup comment is listed twice, as the inventory counts occurrences. The Python
  // comment `#   note  ` becomes `note`, and a bare `#` becomes an empty text that is still
  // listed.
  const std::vector<tf::CommentProjection> inventory = {
      {tf::CommentProjectionKind::Template, "{# s #}"}, {tf::CommentProjectionKind::Template, "{# t #}"},
      {tf::CommentProjectionKind::Html, "<!-- m -->"},  {tf::CommentProjectionKind::Html, "<!-- m -->"},
      {tf::CommentProjectionKind::Python, ""},          {tf::CommentProjectionKind::Python, "note"},
  };
  EXPECT_EQ(projection.comments, inventory) << tf::one_line(projection);
  // The start-tag comment stands between the name and the attribute.
  const std::string line = tf::one_line(projection);
  EXPECT_NE(line.find(R"(item_order: [Comment("{# s #}"), Attr("class")])"), std::string::npos) << line;
}

TEST(ContractProjection, ChangedMessageHoldsBothPrettyForms) {
  const DocumentProjection a = project("<p>a</p>");
  const DocumentProjection b = project("<p>b</p>");
  // The order of the arguments matters: the first is printed as `before` and the second as
  // `after`.
  const ProjectionError error = ProjectionError::changed(a, b);
  EXPECT_EQ(error.text(),
            "formatter contract projection changed\nbefore: " + tf::pretty_print(a) + "\nafter: " + tf::pretty_print(b));
}

TEST(ContractProjection, EqualityFollowsTheGapRule) {
  // Structural whitespace is free; exact gaps and texts are not.
  EXPECT_EQ(project("<div>\n  <p>a</p>\n</div>\n"), project("<div><p>a</p></div>\n\n"));
  // A `span` is inline, so the blank before `<b>` is the exact gap `Exact( )` on one side and
  // `Exact()` on the other.
  EXPECT_FALSE(project("<span> <b>a</b></span>") == project("<span><b>a</b></span>"));
  EXPECT_FALSE(project("<div><p>a</p></div>") == project("<div><p>b</p></div>"));
  // Python layout is free, its meaning is not.
  EXPECT_EQ(project("<p>{{ f(a,b) }}</p>"), project("<p>{{\n  f(\n    a, b\n  )\n}}</p>"));
  EXPECT_FALSE(project("<p>{{ f(a, b) }}</p>") == project("<p>{{ f(a, c) }}</p>"));
}

// The flat records of two texts must be equal exactly when their
// projection trees are: one pair per field the trees compare.
TEST(ContractRecords, EqualExactlyWhenTheTreesAre) {
  struct Case {
    std::string_view a;
    std::string_view b;
  };
  // The rows hold pairs that are equal and pairs that differ, and do not say which is which. The
  // expectation is taken from the projections, so a new row needs no verdict, only a difference in
  // one field that the trees compare.
  const Case cases[] = {
      {"<div>\n  <p>a</p>\n</div>\n", "<div><p>a</p></div>\n\n"},  // structural gaps
      {"<span> <b>a</b></span>", "<span><b>a</b></span>"},          // an exact gap
      {"<p>a</p>", "<p>b</p>"},                                      // a text
      {"<p>{{ f(a,b) }}</p>", "<p>{{\n  f(\n    a, b\n  )\n}}</p>"},  // an expression respelled
      {"<p>{{ f(a, b) }}</p>", "<p>{{ f(a, c) }}</p>"},              // an expression changed
      {"<p>{{ x  # note\n}}</p>", "<p>{{ x\n# note\n}}</p>"},         // a comment's line
      {"<p>{# c #}</p>", "<p>{# d #}</p>"},                          // a template comment
      {"<p a=1 b=2></p>", "<p b=2 a=1></p>"},                        // attribute order
      {"<p a=1></p>", "<p a='1'></p>"},                              // quote
      {"<p a=1></p>", "<p A=1></p>"},                                // key as written
      {"<li #c-key=\"x+1\"></li>", "<li #c-key=\"x + 1\"></li>"},    // expression attribute respelled
      {"<li #c-key=\"x+1\"></li>", "<li #c-key=\"x+2\"></li>"},      // expression attribute changed
      {"<p a=1 {# c #} b=2></p>", "<p a=1 b=2 {# c #}></p>"},        // a comment among attributes
      {"<p></p >", "<p></p>"},                                       // end tag source
      {"<p></p {# c #}>", "<p></p {# d #}>"},                        // end tag comment
      {"<P></P>", "<p></p>"},                                        // names as written
      {"<br/>", "<br>"},                                             // self-closing
      {"<div><p>a</p><p>b</p></div>", "<div><p>a<p>b</p></p></div>"},  // nesting
      {"<div><p>a</p></div><p>b</p>", "<div><p>a</p><p>b</p></div>"},  // nesting at the end
      {"<!-- a --><p></p>", "<!-- b --><p></p>"},                    // markup comment
      {"<c-for each=\"x in xs\">{{ x }}</c-for>", "<c-for each=\"x in ys\">{{ x }}</c-for>"},
      {"<p x=\"<>{{ a }}</>\"></p>", "<p x=\"<>{{ b }}</>\"></p>"},  // a template-valued attribute
  };
  for (const Case& c : cases) {
    // Each pair gets a fresh memo that both of its texts share, so no pair can depend on what an
    // earlier one left behind.
    tf::PythonProjectionMemo memo;
    const auto parse = [](std::string_view text) {
      return tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
    };
    const auto a_tree = parse(c.a);
    const auto b_tree = parse(c.b);
    auto a = tf::build_contract_records(c.a, a_tree, memo);
    auto b = tf::build_contract_records(c.b, b_tree, memo);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    // Compares two verdicts, not two values: the row passes when records and projections agree,
    // whether on equal or on different. For `f(a,b)` and its respelled twin both sides are true;
    // for `f(a, b)` and `f(a, c)` both are false.
    EXPECT_EQ(*a == *b, project(c.a) == project(c.b)) << c.a << " / " << c.b;
    EXPECT_TRUE(*a == *a);
  }
}

TEST(ContractRecords, FailWithTheProjectionsError) {
  tf::PythonProjectionMemo memo;
  for (std::string_view text :
       {"<div>", "<p>{{ a + }}</p>", "<li #c-key=\"a +\"></li>", "<c-for each=\"1\"></c-for>"}) {
    const auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
    // The parse result is passed on unchecked, because for an unclosed `<div>` it may hold an
    // error and the builder must then report it. The records are built first, so the projection
    // below meets a memo that has already seen the same text; the errors have to agree all the
    // same.
    auto records = tf::build_contract_records(text, tree, memo);
    auto projection = tf::build_contract_projection(text, tree, nullptr, &memo);
    ASSERT_FALSE(projection) << text;
    ASSERT_FALSE(records) << text;
    EXPECT_EQ(records.error(), projection.error()) << text;
  }
  // A tree whose text no longer spells its token.
  const std::string source = "<p>a</p>";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  // Only the elements are replaced, so `tree` still counts as a successful parse. The error must
  // then come from comparing the text with the source, not from the parser.
  tree->elements = respell_text(*tree);
  auto records = tf::build_contract_records(source, tree, memo);
  ASSERT_FALSE(records);
  EXPECT_EQ(records.error().text(), "text span 3..4 does not match its token content");
}

TEST(ProjectAttribute, ValueRules) {
  // Returns a pair of values built while `projection` is alive, since it is destroyed on return.
  // `.at(0)` throws when the source gave no item or no attribute, which ends the test instead of
  // reading past the end.
  auto value_of = [](std::string_view source) {
    const DocumentProjection projection = project(source);
    const tf::AttrProjection& attr = projection.body.items.at(0).node->start_tag.attrs.at(0);
    return std::pair(attr.key, tf::one_line(attr.value));
  };
  // A loop clause is no expression by itself, so it is projected inside a generator expression: `x
  // in items` becomes `(None for x in items` plus a line feed and `)`. The line feed matters for a
  // clause that ends in a comment, which would otherwise swallow the closing parenthesis.
  const std::string cfor = tf::one_line(*tf::project_python("(None for x in items\n)", "c-for clause"));
  const struct {
    const char* source;
    const char* key;
    std::string value;
  } cases[] = {
      {"<input disabled>", "disabled", "None"},
      {"<p class=a></p>", "class", R"(Exact("a"))"},
      {R"(<p class="a  b"></p>)", "class", R"(Exact("a  b"))"},
      {R"(<p Class="A"></p>)", "Class", R"(Exact("A"))"},
      {R"(<c-for each="x in items"></c-for>)", "each", cfor},
      {R"(<li c-for="x in items"></li>)", "c-for", cfor},
      {R"(<li #c-key="k"></li>)", "#c-key", tf::one_line(*tf::project_python("k", "attribute expression"))},
  };
  for (const auto& c : cases) {
    const auto [key, value] = value_of(c.source);
    EXPECT_EQ(key, c.key) << c.source;
    EXPECT_EQ(value, c.value) << c.source;
  }
  EXPECT_TRUE(cfor.starts_with("Python { syntax: \"GeneratorExp(")) << cfor;
}

TEST(ProjectAttribute, FillDataAndTemplateValues) {
  // Each field is a pair of the name in the data and the name it is bound to: `a` gives ("a", "a")
  // and `b as c` gives ("b", "c"). The `**rest` name is kept apart, and `whole` is `None` because
  // the data is taken to pieces.
  const DocumentProjection fill =
      project(R"(<c-comp><c-fill name="row" data="{ a, b as c, **rest }">x</c-fill></c-comp>)");
  const std::string fill_line = tf::one_line(fill);
  EXPECT_NE(fill_line.find(R"(value: FillData { whole: None, fields: [("a", "a"), ("b", "c")], rest: Some("rest") })"),
            std::string::npos)
      << fill_line;

  const DocumentProjection fragment = project(R"(<c-comp c-label="  <>{{ x }}</>  "/>)");
  const auto& fragment_value = fragment.body.items.at(0).node->start_tag.attrs.at(0).value.value;
  // Index 2 is the template-valued alternative. The check is fatal so that a value of another kind
  // fails here and not as an exception from `std::get`.
  ASSERT_EQ(fragment_value.index(), 2u);
  const auto& split = std::get<tf::TemplateValueProjection>(fragment_value);
  EXPECT_EQ(split.prefix, "  <>");
  EXPECT_EQ(split.suffix, "</>  ");
  // The inner document must equal the projection of the same text standing alone, so its place
  // inside an attribute leaves no mark on it.
  EXPECT_EQ(*split.document, project("{{ x }}"));

  const DocumentProjection whole = project(R"(<c-comp c-label="<b>{{ x }}</b>"/>)");
  const auto& whole_value = std::get<tf::TemplateValueProjection>(
      whole.body.items.at(0).node->start_tag.attrs.at(0).value.value);
  EXPECT_EQ(whole_value.prefix, "");
  EXPECT_EQ(whole_value.suffix, "");
  EXPECT_EQ(*whole_value.document, project("<b>{{ x }}</b>"));
}

// In each row prefix, inner and suffix joined give back the text. The split happens only when both
// `<>` and `</>` are there, with whitespace allowed outside them, and that whitespace goes to the
// prefix and the suffix. `<>a` has no closing mark, so all of it is inner, and so are the blanks
// around `<b>x</b>`.
TEST(ProjectAttribute, TemplateValueSplit) {
  const struct {
    const char* text;
    const char* prefix;
    const char* inner;
    const char* suffix;
  } cases[] = {
      {"  <>{{ x }}</>  ", "  <>", "{{ x }}", "</>  "},
      {"<></>", "<>", "", "</>"},
      {"\n<>a</>\t", "\n<>", "a", "</>\t"},
      {"<>a", "", "<>a", ""},
      {"<>/>", "", "<>/>", ""},
      {" <b>x</b> ", "", " <b>x</b> ", ""},
      {"   ", "", "   ", ""},
  };
  for (const auto& c : cases) {
    const tf::TemplateValueSplit split = tf::split_template_value(c.text);
    EXPECT_EQ(split.prefix, c.prefix) << c.text;
    EXPECT_EQ(split.inner, c.inner) << c.text;
    EXPECT_EQ(split.suffix, c.suffix) << c.text;
  }
}

TEST(ProjectAttribute, UpperCaseLoopKeyIsAClauseWhenItReadsAsOne) {
  // The parser reads `C-FOR` as an ordinary attribute; its value is projected
  // as a clause when it reads as one, else as its text (it is no loop, so a
  // value that is no clause is accepted by the parser and projects).
  auto value_of = [](std::string_view source) {
    const DocumentProjection projection = project(source);
    return tf::one_line(projection.body.items.at(0).node->start_tag.attrs.at(0).value);
  };
  EXPECT_EQ(value_of(R"(<div C-FOR="x in items"></div>)"),
            tf::one_line(*tf::project_python("(None for x in items\n)", "c-for clause")));
  EXPECT_EQ(value_of(R"(<div C-FOR="x"></div>)"), R"(Exact("x"))");
  // In lower case it is the loop, which the parser refuses without a clause.
  auto loop = tf::build_contract_projection(R"(<div c-for="x"></div>)");
  // The same value `x` that projects as text under `C-FOR` never reaches the projection here: the
  // kind of the error shows that the parser stopped it.
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().kind, ProjectionError::Kind::ParseFailed);
  // A clause that does not read fails as a Python projection.
  auto clause = tf::project_python("(None for x\n)", "c-for clause");
  ASSERT_FALSE(clause);
  EXPECT_EQ(clause.error().text(), "Python projection failed for c-for clause: " +
                                       vesk::to_string(vesk::parse_python_expression("(None for x\n)").error()));
}

TEST(ProjectPython, CommentDescriptors) {
  auto python = tf::project_python("x  # note", "template expression");
  ASSERT_TRUE(python);
  const auto& value = *std::get<tf::PythonValueRef>(python->value);
  // A descriptor has four fields joined by `|`: the comment's text without `#`, the token before
  // it, whether it shares a line with that token, and the token after it. Tokens are written as
  // kind and spelling, and `None` marks the end of the expression.
  EXPECT_EQ(value.comments, (std::vector<std::string>{R"(note|Some("Name:x")|true|None)"}));
  EXPECT_NE(tf::one_line(*python).find(R"(comments: ["note|Some(\"Name:x\")|true|None"])"), std::string::npos);

  auto call = tf::project_python("f(  # a\n  x,\n  # b\n)", "attribute expression");
  ASSERT_TRUE(call);
  // Comment `a` follows the `(` on its line, so its third field is true; `b` has a line to itself
  // after the comma, so its is false. The raw strings need the `~` delimiter because `Rpar:)"`
  // contains the characters that end a plain raw string.
  EXPECT_EQ(std::get<tf::PythonValueRef>(call->value)->comments,
            (std::vector<std::string>{R"~(a|Some("Lpar:(")|true|Some("Name:x"))~",
                                      R"~(b|Some("Comma:,")|false|Some("Rpar:)"))~"}));
  // Moving a comment to the line before changes its same-line field.
  auto moved = tf::project_python("f(  # a\n  x,  # b\n)", "attribute expression");
  ASSERT_TRUE(moved);
  // The syntax is the same in both calls; only the third field of `b` goes from false to true, and
  // that is enough to make the projections differ.
  EXPECT_FALSE(*moved == *call);
}

TEST(ProjectPython, ReadsExpressionsAsTheTemplateParserDoes) {
  // The template parser reads an expression as if inside brackets: its
  // lines may continue without brackets of their own, with any line break.
  const auto expected = tf::project_python("a + b  # n", "template expression");
  ASSERT_TRUE(expected);
  for (std::string_view text : {"a  # n\n + b", "a  # n\r\n + b\r\n", "\n  a  # n\r + b", "(\n  a  # n\n  + b\n)"}) {
    auto python = tf::project_python(text, "template expression");
    ASSERT_TRUE(python) << text << ": " << python.error().text();
    const auto& value = *std::get<tf::PythonValueRef>(python->value);
    // Only the syntax is compared with `expected`, whose comment stands after `b`. In these texts
    // the comment stands between `a` and `+`, so its descriptor is spelled out on its own.
    EXPECT_EQ(value.syntax(), std::get<tf::PythonValueRef>(expected->value)->syntax()) << text;
    EXPECT_EQ(value.comments, (std::vector<std::string>{R"(n|Some("Name:a")|true|Some("Plus:+"))"})) << text;
  }
  EXPECT_EQ(project("{{ a\r\n + b }}").body, project("{{ a + b }}").body);
  EXPECT_EQ(project("<p c-x=\"a\n + b\">x</p>").body, project("<p c-x=\"a + b\">x</p>").body);
  // Reading inside brackets lets a line continue, but does not complete an expression that lacks
  // its right operand.
  auto broken = tf::project_python("a +\n", "template expression");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ProjectionError::Kind::PythonProjectionFailed);
}

TEST(ProjectPython, BlanksAndCommentsAloneAreTheEmptyTuple) {
  // The template parser reads "{{}}" and "{{ # note }}" inside its own
  // parentheses: an empty tuple, with the comment and no neighbours.
  const auto tuple = tf::project_python("()", "template expression");
  ASSERT_TRUE(tuple);
  const std::string syntax = std::get<tf::PythonValueRef>(tuple->value)->syntax();
  const struct {
    std::string_view text;
    std::vector<std::string> comments;
  } cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"#options", {"options|None|false|None"}},
      {"\n  # a\r\n  #  b  \n", {"a|None|false|None", "b|None|false|None"}},
  };
  // With no token in the text both neighbours are `None`, and the same-line field is false as
  // there is no token to share a line with. Several comments keep their source order, each
  // trimmed, as `a` and `b` in the last row show.
  for (const auto& c : cases) {
    auto python = tf::project_python(c.text, "template expression");
    ASSERT_TRUE(python) << c.text << ": " << python.error().text();
    const auto& value = *std::get<tf::PythonValueRef>(python->value);
    EXPECT_EQ(value.syntax(), syntax) << c.text;
    EXPECT_EQ(value.comments, c.comments) << c.text;
  }
  // A comment after a lone operator is still an error.
  for (std::string_view text : {"+  # a", "# a\n,"}) {
    auto broken = tf::project_python(text, "template expression");
    ASSERT_FALSE(broken) << text;
    EXPECT_EQ(broken.error().kind, ProjectionError::Kind::PythonProjectionFailed);
  }
}

TEST(ProjectPython, AMemoSharedByTwoProjectionsGivesWhatEachGivesAlone) {
  // The same expression texts stand as template expressions, attribute
  // expressions, loop clauses, keys and inside a template-valued attribute,
  // in the text and in its respelled twin; one memo serves both.
  const std::string_view texts[] = {
      "<ul c-for=\"x in xs\" #c-key=\"x.id\">{{ x.id }}<li c-x=\"x.id  # k\">{{x.id  # k\n}}</li></ul>\n"
      "<c-for each=\"x in xs\"><c-card c-head=\"<>{{ x.id }}</>\">{{ x.id }}</c-card></c-for>",
      "<ul c-for=\"x in  xs\" #c-key=\"x.id\">\n  {{ x.id }}\n  <li c-x=\"x.id  # k\">{{ x.id  # k\n}}</li>\n"
      "</ul>\n<c-for each=\"x in xs\"><c-card c-head=\"<>{{x.id}}</>\">{{ (x.id) }}</c-card></c-for>",
  };
  // The memo lives across both texts, so the second is projected with whatever the first left in
  // it. `project` is given no memo, which makes its print the independent reference.
  tf::PythonProjectionMemo memo;
  for (std::string_view text : texts) {
    auto shared = tf::build_contract_projection(text, nullptr, &memo);
    ASSERT_TRUE(shared) << text << ": " << shared.error().text();
    EXPECT_EQ(tf::pretty_print(*shared), tf::pretty_print(project(text))) << text;
  }
  // A text that fails is refused under the name of each place it stands in.
  for (std::string_view what : {"template expression", "attribute expression"}) {
    // The second round asks for the same failing text under another name. The message must carry
    // the name of the current request, so a remembered failure may not bring along the name it was
    // first reported under.
    auto refused = memo.project("a +", what);
    ASSERT_FALSE(refused) << what;
    EXPECT_EQ(refused.error().text(), tf::project_python("a +", what).error().text());
    EXPECT_TRUE(refused.error().text().starts_with("Python projection failed for " + std::string(what) + ": "));
  }
}

TEST(ContractProjection, DeepNestingOnASmallStack) {
  constexpr int kDepth = 1000;
  std::string source;
  for (int i = 0; i < kDepth; ++i) source += "<div>";
  source += "x";
  for (int i = 0; i < kDepth; ++i) source += "</div>";
  // The stack size is 1 << 20 = 1,048,576, or about 1,048 for each of the 1000 levels. Parsing,
  // building, comparing and printing all run within it, and so does destroying the deep trees, as
  // they are locals of the lambda.
  tolvo_test::run_with_stack(1 << 20, [&] {
    auto a = tf::build_contract_projection(source);
    auto b = tf::build_contract_projection(source);
    // A fatal assertion returns only from the lambda, not from the test. The two projections are
    // built separately so that the comparison below has two distinct deep trees to walk.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    tf::PythonProjectionMemo memo;
    const auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    auto records = tf::build_contract_records(source, tree, memo);
    ASSERT_TRUE(records);
    EXPECT_TRUE(*records == *records);
    // The bound is loose on purpose: at least one character per level shows that the printing went
    // all the way down without pinning the format.
    EXPECT_GT(tf::pretty_print(*a).size(), static_cast<size_t>(kDepth));
    EXPECT_GT(tf::one_line(*a).size(), static_cast<size_t>(kDepth));
  });
}

}  // namespace
