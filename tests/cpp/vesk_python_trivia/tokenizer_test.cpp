// The trivia tokenizer: forward and backward steps, their limits and the
// symmetry of the two directions.
#include "vesk_python_trivia/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using trivia_test::backward_tokens;
using trivia_test::forward_tokens;
using trivia_test::stop_message;
using vesk::SimpleToken;
using vesk::SimpleTokenKind;
using vesk::TextRange;
using vesk::TextSize;
using K = vesk::SimpleTokenKind;

std::vector<SimpleToken> forward(std::string_view source) {
  return forward_tokens(vesk::simple_tokenizer_starts_at(0, source));
}

std::vector<SimpleToken> backward(std::string_view source, const std::vector<TextRange>& comments = {}) {
  // The tokenizer is built and drained within this one expression, so `comments` outlives it even
  // when it is the temporary default. With the empty default, text after a `#` is read as ordinary
  // code.
  return backward_tokens(vesk::simple_tokenizer_up_to(static_cast<TextSize>(source.size()), source, comments));
}

// `end` is an exclusive byte offset, not a length, so a lone é at the start of a text is 0..2.
SimpleToken tok(SimpleTokenKind kind, TextSize start, TextSize end) { return {kind, TextRange(start, end)}; }

// Spot checks along the enumeration pin the numbering: adding a kind between Newline and RArrow
// would make RArrow 52 and shift each later number checked here. Changing the order of the kinds
// therefore means updating these values on purpose.
TEST(SimpleTokenKind, NumbersAndNames) {
  EXPECT_EQ(static_cast<int>(K::Comment), 0);
  EXPECT_EQ(static_cast<int>(K::Newline), 4);
  EXPECT_EQ(static_cast<int>(K::RArrow), 51);
  EXPECT_EQ(static_cast<int>(K::Lazy), 82);
  EXPECT_EQ(static_cast<int>(K::Case), 85);
  EXPECT_EQ(static_cast<int>(K::Name), 88);
  EXPECT_EQ(static_cast<int>(K::Bogus), 90);
  EXPECT_EQ(vesk::debug_name(K::CircumflexEqual), "CircumflexEqual");
  EXPECT_EQ(vesk::debug_name(K::Bogus), "Bogus");
  EXPECT_TRUE(vesk::is_trivia(K::Continuation));
  EXPECT_FALSE(vesk::is_trivia(K::EndOfFile));
}

TEST(SimpleTokenizerForward, Examples) {
  EXPECT_EQ(forward(" # c\n  )"), (std::vector{tok(K::Whitespace, 0, 1), tok(K::Comment, 1, 4), tok(K::Newline, 4, 5),
                                                tok(K::Whitespace, 5, 7), tok(K::RParen, 7, 8)}));
  // `x` is no string prefix, so it stays a name, the quote alone is Other and Bogus takes the
  // rest. `rb` is a prefix, so Other covers both its letters and the quote already belongs to
  // Bogus.
  EXPECT_EQ(forward("x'a'"), (std::vector{tok(K::Name, 0, 1), tok(K::Other, 1, 2), tok(K::Bogus, 2, 4)}));
  EXPECT_EQ(forward("rb'a'"), (std::vector{tok(K::Other, 0, 2), tok(K::Bogus, 2, 5)}));
  // Bogus runs to the end of the source, not of the range.
  std::string_view source = "1 + 2 + 3";
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(0, 5))),
            (std::vector{tok(K::Other, 0, 1), tok(K::Bogus, 1, 9)}));
}

// One token per text, every kind the forward step can give from one piece.
TEST(SimpleTokenizerForward, SingleTokens) {
  struct Case {
    std::string_view text;
    SimpleTokenKind kind;
  };
  // A backslash is a Continuation of one byte, without the line break that follows it. Keywords
  // match whole words in exact case, so `If` and `iff` are names, as are `True`, `None` and
  // `False`. The soft keywords `match`, `type`, `case` and `lazy` get their own kinds whatever the
  // context. `r` and `rb` are names here because no quote follows them.
  const Case cases[] = {
      {" \t\f ", K::Whitespace}, {"\n", K::Newline}, {"\r", K::Newline}, {"\r\n", K::Newline},
      {"# a ( b", K::Comment}, {"#", K::Comment}, {"\\", K::Continuation},
      {"(", K::LParen}, {")", K::RParen}, {"{", K::LBrace}, {"}", K::RBrace}, {"[", K::LBracket},
      {"]", K::RBracket}, {",", K::Comma}, {":", K::Colon}, {";", K::Semi}, {"/", K::Slash}, {"*", K::Star},
      {".", K::Dot}, {"+", K::Plus}, {"-", K::Minus}, {"=", K::Equals}, {">", K::Greater}, {"<", K::Less},
      {"%", K::Percent}, {"&", K::Ampersand}, {"^", K::Circumflex}, {"|", K::Vbar}, {"@", K::At},
      {"~", K::Tilde}, {"==", K::EqEqual}, {"!=", K::NotEqual}, {"<=", K::LessEqual},
      {">=", K::GreaterEqual}, {"<<", K::LeftShift}, {">>", K::RightShift}, {"**", K::DoubleStar},
      {"**=", K::DoubleStarEqual}, {"+=", K::PlusEqual}, {"-=", K::MinusEqual}, {"*=", K::StarEqual},
      {"/=", K::SlashEqual}, {"%=", K::PercentEqual}, {"&=", K::AmperEqual}, {"|=", K::VbarEqual},
      {"^=", K::CircumflexEqual}, {"<<=", K::LeftShiftEqual}, {">>=", K::RightShiftEqual},
      {"//", K::DoubleSlash}, {"//=", K::DoubleSlashEqual}, {":=", K::ColonEqual}, {"...", K::Ellipsis},
      {"@=", K::AtEqual}, {"->", K::RArrow},
      {"and", K::And}, {"as", K::As}, {"assert", K::Assert}, {"async", K::Async}, {"await", K::Await},
      {"break", K::Break}, {"class", K::Class}, {"continue", K::Continue}, {"def", K::Def}, {"del", K::Del},
      {"elif", K::Elif}, {"else", K::Else}, {"except", K::Except}, {"finally", K::Finally}, {"for", K::For},
      {"from", K::From}, {"global", K::Global}, {"if", K::If}, {"import", K::Import}, {"in", K::In},
      {"is", K::Is}, {"lambda", K::Lambda}, {"lazy", K::Lazy}, {"match", K::Match},
      {"nonlocal", K::Nonlocal}, {"not", K::Not}, {"or", K::Or}, {"pass", K::Pass}, {"raise", K::Raise},
      {"return", K::Return}, {"try", K::Try}, {"type", K::Type}, {"case", K::Case}, {"while", K::While},
      {"with", K::With}, {"yield", K::Yield},
      {"True", K::Name}, {"None", K::Name}, {"False", K::Name}, {"If", K::Name}, {"iff", K::Name},
      {"_x1", K::Name}, {"print", K::Name}, {"r", K::Name}, {"rb", K::Name},
      {"\xC3\xA9t\xC3\xA9", K::Name},           // été
      {"x\xCC\x81", K::Name},                   // x + U+0301, a continuing mark
      {"\xE2\x85\xA0", K::Name},                // U+2160 ROMAN NUMERAL ONE has XID_Start
  };
  for (const Case& c : cases) {
    auto tokens = forward(c.text);
    // Must stop the test before `tokens[0]` is read, since the vector could be empty. The next
    // check then requires the one token to span the whole text.
    ASSERT_EQ(tokens.size(), 1u) << testing::PrintToString(c.text);
    EXPECT_EQ(tokens[0], tok(c.kind, 0, static_cast<TextSize>(c.text.size()))) << testing::PrintToString(c.text);
  }
}

// What the tokenizer gives up at: one `Other` (with its length) then `Bogus`.
TEST(SimpleTokenizerForward, GivesUpAtWhatItCannotRead) {
  struct Case {
    std::string_view text;
    TextSize other_length;
  };
  // Lengths are in bytes: 3 for €, 2 for U+0301. The NUL row passes its length explicitly because
  // a view built from a plain `const char*` would end at the NUL and be empty. In the prefix rows
  // Other covers the prefix alone, in either case and either order of letters.
  const Case cases[] = {
      {"1", 1}, {"'x'", 1}, {"\"x\"", 1}, {"$", 1}, {"?", 1}, {"`", 1}, {"!", 1}, {"!x", 1},
      {std::string_view("\0x", 2), 1},
      {"\xE2\x82\xAC", 3},      // € is not an identifier start
      {"\xCC\x81x", 2},         // U+0301 continues but cannot start a name
      {"b'x'", 1}, {"F\"x\"", 1}, {"u'x'", 1}, {"T'x'", 1}, {"rB'x'", 2}, {"Rf'x'", 2}, {"fR'x'", 2},
      {"tr'x'", 2}, {"bR\"x\"", 2},
  };
  for (const Case& c : cases) {
    auto tokens = forward(c.text);
    std::vector<SimpleToken> expected{tok(K::Other, 0, c.other_length)};
    // Bogus appears only when something is left: `1` gives Other 0..1 and nothing more, `!x` gives
    // Other 0..1 and then Bogus 1..2.
    if (c.other_length < c.text.size())
      expected.push_back(tok(K::Bogus, c.other_length, static_cast<TextSize>(c.text.size())));
    EXPECT_EQ(tokens, expected) << testing::PrintToString(c.text);
  }
  // Not prefixes: names followed by a separate quote.
  for (std::string_view text : {"ub'x'", "bu'x'", "fb'x'", "rr'x'", "bb'x'", "abc'x'"}) {
    auto tokens = forward(text);
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].kind, K::Name) << text;
    // Measured from the end of the name, so texts with names of different lengths share one check:
    // `ub'x'` has its quote at 2..3, `abc'x'` at 3..4.
    EXPECT_EQ(tokens[1], tok(K::Other, tokens[0].end(), tokens[0].end() + 1)) << text;
  }
}

TEST(SimpleTokenizerForward, SplitsAsTheLexerDoes) {
  // The first `\r` is followed by another `\r`, so it is a line break by itself, while the second
  // pairs with `\n`. The comment ends before a lone `\r` just as it would before `\n`.
  EXPECT_EQ(forward("a\r\r\n#x\rb"), (std::vector{tok(K::Name, 0, 1), tok(K::Newline, 1, 2), tok(K::Newline, 2, 4),
                                                 tok(K::Comment, 4, 6), tok(K::Newline, 6, 7), tok(K::Name, 7, 8)}));
  // Operators take the longest match from the left: four dots are an ellipsis and a dot, and
  // `**==` is `**=` then `=`, not `**` then `==`. Two dots have no token of their own and come out
  // singly in the next example.
  EXPECT_EQ(forward("....**=="), (std::vector{tok(K::Ellipsis, 0, 3), tok(K::Dot, 3, 4), tok(K::DoubleStarEqual, 4, 7),
                                             tok(K::Equals, 7, 8)}));
  EXPECT_EQ(forward("..->>>="), (std::vector{tok(K::Dot, 0, 1), tok(K::Dot, 1, 2), tok(K::RArrow, 2, 4),
                                            tok(K::RightShiftEqual, 4, 7)}));
  EXPECT_EQ(forward("\\\nifx"), (std::vector{tok(K::Continuation, 0, 1), tok(K::Newline, 1, 2), tok(K::Name, 2, 5)}));
}

// A range that ends inside what would be a longer token cuts it at the end.
TEST(SimpleTokenizerForward, LooksNoFurtherThanTheRange) {
  // Byte offsets: `**=` is 1..4, the `\r\n` 5..7, the comment 9..12 and `else` 13..17. Each range
  // below cuts one of them short. So `els` at 13..16 is a name rather than the keyword, and 5..6
  // gives a line break of the `\r` alone.
  std::string_view source = "a**=b\r\n  # c\nelse";
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(1, 2))), (std::vector{tok(K::Star, 1, 2)}));
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(1, 3))),
            (std::vector{tok(K::DoubleStar, 1, 3)}));
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(5, 6))), (std::vector{tok(K::Newline, 5, 6)}));
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(7, 11))),
            (std::vector{tok(K::Whitespace, 7, 9), tok(K::Comment, 9, 11)}));
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(13, 16))), (std::vector{tok(K::Name, 13, 16)}));
  EXPECT_EQ(forward_tokens(vesk::simple_tokenizer_new(source, TextRange(4, 4))), std::vector<SimpleToken>{});
}

TEST(SimpleTokenizerBackward, Examples) {
  EXPECT_EQ(backward("foo(a, b)"), (std::vector{tok(K::RParen, 8, 9), tok(K::Name, 7, 8), tok(K::Whitespace, 6, 7),
                                               tok(K::Comma, 5, 6), tok(K::Name, 4, 5), tok(K::LParen, 3, 4),
                                               tok(K::Name, 0, 3)}));
  // Walking back, the last digit alone is Other and Bogus reaches down to offset 0, the mirror of
  // the forward case, where it reaches the end of the source.
  EXPECT_EQ(backward("x = 10"), (std::vector{tok(K::Other, 5, 6), tok(K::Bogus, 0, 5)}));
  // The step back starts at the `=` and has to look two characters further left, or it would
  // return Equals here instead of DoubleStarEqual.
  EXPECT_EQ(backward("a **= b"), (std::vector{tok(K::Name, 6, 7), tok(K::Whitespace, 5, 6),
                                             tok(K::DoubleStarEqual, 2, 5), tok(K::Whitespace, 1, 2),
                                             tok(K::Name, 0, 1)}));
  EXPECT_EQ(backward("x->y"), (std::vector{tok(K::Name, 3, 4), tok(K::RArrow, 1, 3), tok(K::Name, 0, 1)}));
}

TEST(SimpleTokenizerBackward, CommentsComeFromTheList) {
  // Going backward, the tokenizer meets `d` and the quote before the `#` at offset 3, so it can't
  // tell by itself that they lie in a comment. The list tells it that 3..9 is one token.
  std::string_view source = "a  # c 'd\r\nb";
  EXPECT_EQ(backward(source, {TextRange(3, 9)}),
            (std::vector{tok(K::Name, 11, 12), tok(K::Newline, 9, 11), tok(K::Comment, 3, 9),
                         tok(K::Whitespace, 1, 3), tok(K::Name, 0, 1)}));
  // Without the list the quote inside the comment ends the walk.
  EXPECT_EQ(backward(source), (std::vector{tok(K::Name, 11, 12), tok(K::Newline, 9, 11), tok(K::Name, 8, 9),
                                           tok(K::Other, 7, 8), tok(K::Bogus, 0, 7)}));
  // Comments after the end position are ignored; one starting exactly there
  // lies after it too.
  std::vector<TextRange> comments{TextRange(2, 4), TextRange(7, 9)};
  // The comments lie at 2..4 and 7..9. Ending at 7 leaves only the first in play; ending at 2
  // leaves neither.
  std::string_view two = "x #a\ny #b\n";
  EXPECT_EQ(backward_tokens(vesk::simple_tokenizer_up_to(7, two, comments)),
            (std::vector{tok(K::Whitespace, 6, 7), tok(K::Name, 5, 6), tok(K::Newline, 4, 5), tok(K::Comment, 2, 4),
                         tok(K::Whitespace, 1, 2), tok(K::Name, 0, 1)}));
  EXPECT_EQ(backward_tokens(vesk::simple_tokenizer_up_to(2, two, comments)),
            (std::vector{tok(K::Whitespace, 1, 2), tok(K::Name, 0, 1)}));
}

TEST(SimpleTokenizerBackward, NamesAndNumbers) {
  EXPECT_EQ(backward("a1"), (std::vector{tok(K::Name, 0, 2)}));
  EXPECT_EQ(backward(" if"), (std::vector{tok(K::If, 1, 3), tok(K::Whitespace, 0, 1)}));
  // Digits may end a name, as in `a1`, so the run has to be followed to its start before it can be
  // judged. `1ab` starts with a digit and is no name: only its last character becomes Other, and
  // Bogus takes the rest, the parenthesis included.
  EXPECT_EQ(backward("(1ab"), (std::vector{tok(K::Other, 3, 4), tok(K::Bogus, 0, 3)}));
  EXPECT_EQ(backward("(\xC3\xA9t\xC3\xA9"), (std::vector{tok(K::Name, 1, 6), tok(K::LParen, 0, 1)}));
  EXPECT_EQ(backward("a\xE2\x82\xAC"), (std::vector{tok(K::Other, 1, 4), tok(K::Bogus, 0, 1)}));
  EXPECT_EQ(backward("a!"), (std::vector{tok(K::Other, 1, 2), tok(K::Bogus, 0, 1)}));
  EXPECT_EQ(backward("a'"), (std::vector{tok(K::Other, 1, 2), tok(K::Bogus, 0, 1)}));
}

TEST(SimpleTokenizerBackward, StopsAtTheRangeStart) {
  // Read from the end of the whole text, these would be Newline 5..7, PlusEqual 3..5 and Name
  // 0..3. Each range starts one byte or more into such a token, and the step back must not look at
  // what lies before it.
  std::string_view source = "abc+=\r\n";
  // The range starts between CR and LF, inside a name and inside an operator.
  EXPECT_EQ(backward_tokens(vesk::simple_tokenizer_new(source, TextRange(6, 7))), (std::vector{tok(K::Newline, 6, 7)}));
  EXPECT_EQ(backward_tokens(vesk::simple_tokenizer_new(source, TextRange(1, 3))), (std::vector{tok(K::Name, 1, 3)}));
  EXPECT_EQ(backward_tokens(vesk::simple_tokenizer_new(source, TextRange(4, 5))), (std::vector{tok(K::Equals, 4, 5)}));
}

// The order of the calls matters, since each step shrinks the one range that both directions read.
// After the comma is taken from the front, only the blank at 3..4 is left. The back step takes it,
// and from then on both directions report the end.
TEST(SimpleTokenizer, BothEndsShareTheRange) {
  std::string_view source = "(a, b)";
  vesk::SimpleTokenizer tokenizer = vesk::simple_tokenizer_starts_at(0, source);
  EXPECT_EQ(tokenizer.next_simple_token(), tok(K::LParen, 0, 1));
  EXPECT_EQ(tokenizer.next_simple_token_back(), tok(K::RParen, 5, 6));
  EXPECT_EQ(tokenizer.next_simple_token_back(), tok(K::Name, 4, 5));
  EXPECT_EQ(tokenizer.next_simple_token(), tok(K::Name, 1, 2));
  EXPECT_EQ(tokenizer.next_simple_token(), tok(K::Comma, 2, 3));
  EXPECT_EQ(tokenizer.next_simple_token_back(), tok(K::Whitespace, 3, 4));
  EXPECT_EQ(tokenizer.next_simple_token(), std::nullopt);
  EXPECT_EQ(tokenizer.next_simple_token_back(), std::nullopt);
}

TEST(SimpleTokenizer, RefusesOffsetsOffCharacterBoundaries) {
  // The é fills bytes 0..2 and the text is 6 bytes long, so offset 1 falls inside a character and
  // 7 lies past the end.
  std::string_view source = "\xC3\xA9 = 1";
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_new(source, TextRange(1, 3)); }), "no stop");
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_new(source, TextRange(0, 1)); }), "no stop");
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_new(source, TextRange(0, 7)); }), "no stop");
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_starts_at(1, source); }), "no stop");
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_starts_at(7, source); }), "no stop");
  EXPECT_NE(stop_message([&] { vesk::simple_tokenizer_up_to(1, source, {}); }), "no stop");
  // The view claims 2^32 bytes over a 6-byte literal, so the length must be refused before any
  // text is read. Reading first would run past the literal.
  std::string_view huge(source.data(), size_t{1} << 32);
  EXPECT_EQ(stop_message([&] { vesk::simple_tokenizer_starts_at(0, huge); }),
            "called `Result::unwrap()` on an `Err` value");
}

// Random texts made only of what the tokenizer reads (no numbers, strings or
// unknown characters): the forward tokens cover the text without gaps, and the
// backward tokens, given the comment ranges the forward pass found, are the
// forward tokens reversed.
TEST(SimpleTokenizer, BackwardIsForwardReversedOnGeneratedTexts) {
  const std::string_view pieces[] = {
      "a", "_b1", "\xC3\xA9", "if", "lambda", "None", "case", " ", "\t", "\f", "\n", "\r\n", "\r", "# c", "#",
      "\\", "(", ")", "[", "]", "{", "}", ",", ":", ";", ".", "...", "+", "-", "*", "**", "/", "//", "%", "@",
      "&", "|", "^", "~", "<", ">", "=", "==", "!=", "<=", ">=", "<<", ">>", "->", ":=", "+=", "-=", "*=",
      "/=", "//=", "**=", "%=", "@=", "&=", "|=", "^=", "<<=", ">>="};
  // The fixed seed gives the same texts on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int count = std::uniform_int_distribution<int>(1, 25)(rng);
    // Neighbouring pieces may merge: `a` and `if` make the name `aif`, `\r` and `\n` one line
    // break, and a comment swallows what follows on its line. The expected tokens therefore come
    // from the forward pass, not from the list of pieces.
    for (int i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    auto tokens = forward(text);
    std::vector<TextRange> comments;
    TextSize covered = 0;
    for (const SimpleToken& token : tokens) {
      // Each token must start where the previous one ended. Together with the size check after the
      // loop this rules out gaps, overlaps and an early stop.
      ASSERT_EQ(token.start(), covered) << testing::PrintToString(text);
      ASSERT_NE(token.kind, K::Other) << testing::PrintToString(text);
      covered = token.end();
      // Gathered from left to right, so the list is in ascending order and free of overlaps when
      // the backward pass receives it.
      if (token.kind == K::Comment) comments.push_back(token.range);
    }
    ASSERT_EQ(covered, text.size()) << testing::PrintToString(text);
    std::vector<SimpleToken> reversed(tokens.rbegin(), tokens.rend());
    // Taking the longest operator from the right isn't enough to pass. For `***=` the forward pass
    // gives `**` and `*=`, whereas a greedy step back would find `**=` first. Likewise `....` must
    // give the single dot at 3..4 before the ellipsis at 0..3.
    ASSERT_EQ(backward(text, comments), reversed) << testing::PrintToString(text);
  }
}

}  // namespace
