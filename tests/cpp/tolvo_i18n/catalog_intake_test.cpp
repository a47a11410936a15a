// Intake of authored catalogs, the span and location helpers, and the
// driver's cache steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

CatalogSpec spec(std::string source, std::string path = "main.ftl") {
  CatalogSpec catalog;
  catalog.path = std::move(path);
  catalog.package = "pkg";
  catalog.layer = "app";
  catalog.locale = "en";
  catalog.source = std::move(source);
  return catalog;
}

std::string diagnostic(const I18nError& error) {
  std::string out;
  write_i18n_error_json(error, out);
  return out;
}

// The error of intake as diagnostic JSON, or "(ok)".
std::string intake(std::string source) {
  auto parsed = intake_authored_catalog(spec(std::move(source)));
  return parsed ? "(ok)" : diagnostic(parsed.error());
}

std::string located(std::string code, std::string message, uint64_t start, uint64_t end, uint64_t line,
                    uint64_t column, std::string id) {
  I18nError error(std::move(code), std::move(message));
  error.path = "main.ftl";
  error.start = start;
  error.end = end;
  error.line = line;
  error.column = column;
  if (!id.empty()) error.message_id = std::move(id);
  return diagnostic(error);
}

TEST(CatalogIntake, EmptyAndCommentOnlySources) {
  for (const char* source : {"", "# a\n## b\n### c\n"}) {
    auto parsed = intake_authored_catalog(spec(source));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->messages.empty() && parsed->terms.empty());
  }
  EXPECT_EQ(intake_authored_catalog(spec(""))->digest,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SourceDigest, DigitsOnDemandAndTextsMatched) {
  const std::string text = "a = A\n";
  const SourceDigest of_text = SourceDigest::of_source(std::make_shared<const std::string>(text));
  const SourceDigest given(vesk::sha256_hex(text));
  for (const SourceDigest* digest : {&of_text, &given}) {
    EXPECT_TRUE(digest->is_digest_of(text));
    EXPECT_FALSE(digest->is_digest_of("a = B\n"));
    EXPECT_FALSE(digest->is_digest_of(""));
  }
  // A copy made before the digits were read shares them.
  const SourceDigest copy = SourceDigest::of_source(std::make_shared<const std::string>(text));
  const SourceDigest later = copy;
  EXPECT_EQ(later.hex(), given.hex());
  EXPECT_EQ(&later.hex(), &copy.hex());
  EXPECT_EQ(of_text, given);
  EXPECT_EQ(SourceDigest().hex(), "");
  // An intake's digest is of its source, whatever its length.
  for (size_t n = 0; n < 40; ++n) {
    const std::string source = "a = \xc3\xa9" + std::string(n, 'x') + "\r\n";
    auto parsed = intake_authored_catalog(spec(source));
    ASSERT_TRUE(parsed) << n;
    EXPECT_EQ(parsed->digest.hex(), vesk::sha256_hex(source)) << n;
  }
}

TEST(CatalogIntake, BidiControls) {
  const std::string raw = "authored catalog contains a prohibited bidi-control character";
  const std::string decoded = "decoded Fluent string contains a prohibited bidi-control character";
  EXPECT_EQ(intake("a = x\n# \xe2\x80\x8f\n"), located("I18N_BIDI_CONTROL_CATALOG", raw, 8, 11, 2, 3, ""));
  EXPECT_EQ(intake("a = x\n# \xd8\x9c\n"), located("I18N_BIDI_CONTROL_CATALOG", raw, 8, 10, 2, 3, ""));
  // After other non-ASCII text, at every position against a run of ASCII.
  for (size_t n = 0; n < 40; ++n) {
    const std::string source = "# \xc3\xa9\n# " + std::string(n, 'x') + "\xe2\x80\x8f\n";
    EXPECT_EQ(intake(source), located("I18N_BIDI_CONTROL_CATALOG", raw, 7 + n, 10 + n, 2, 3 + n, "")) << n;
    EXPECT_EQ(intake("# \xc3\xa9\n# " + std::string(n, 'x') + "\xe2\x80\x94\n"), "(ok)") << n;
  }
  // The only byte that is not ASCII, or the only backslash, at every place
  // against the sixteen-byte steps of the copy that looks for both.
  for (size_t n = 0; n < 40; ++n) {
    const std::string run(n, 'x');
    EXPECT_EQ(intake("a = " + run + "\xe2\x80\x8f\n"),
              located("I18N_BIDI_CONTROL_CATALOG", raw, 4 + n, 7 + n, 1, 5 + n, ""))
        << n;
    EXPECT_EQ(intake("a = " + run + " { \"\\u202E\" }\n"),
              located("I18N_BIDI_CONTROL_CATALOG", decoded, 7 + n, 15 + n, 1, 8 + n, "a"))
        << n;
  }
  EXPECT_EQ(intake("a = { \"\\u202E\" }\n"), located("I18N_BIDI_CONTROL_CATALOG", decoded, 6, 14, 1, 7, "a"));
  EXPECT_EQ(intake("a = { \"\\u0041\" }\n"), "(ok)");
  EXPECT_EQ(intake("a = { \"\\\\u202E\" }\n"), located("I18N_BIDI_CONTROL_CATALOG", decoded, 6, 15, 1, 7, "a"));
  EXPECT_EQ(intake("a = { \"\\U00202E\" }\n"), located("I18N_BIDI_CONTROL_CATALOG", decoded, 6, 16, 1, 7, "a"));
  EXPECT_EQ(intake("a = x\n    .t = { \"\\u200F\" }\n"),
            located("I18N_BIDI_CONTROL_CATALOG", decoded, 17, 25, 2, 12, "a"));
  EXPECT_EQ(intake("-t = { \"\\u2066\" }\n"), located("I18N_BIDI_CONTROL_CATALOG", decoded, 7, 15, 1, 8, "-t"));
  // Walk order: the selector, then the variants; call arguments, positional first.
  EXPECT_EQ(intake("a = { F(\"ok\", k: \"\\u202A\") } { \"\\u202B\" }\n"),
            located("I18N_BIDI_CONTROL_CATALOG", decoded, 17, 25, 1, 18, "a"));
  EXPECT_EQ(intake("a = { $n ->\n   *[x] { \"\\u202C\" }\n} { \"\\u202D\" }\n"),
            located("I18N_BIDI_CONTROL_CATALOG", decoded, 22, 30, 2, 11, "a"));
  // Only a source intake looked through vouches for the texts of its tree
  // (lowering does not look through them again); a tree handed over does
  // not, even one whose texts hold a control the source check refuses.
  const std::string clean = "a = \xc3\xa9 { \"\\u0041\" }\n";
  const std::string hidden = "a = x\xe2\x80\x8f\n";
  auto authored = intake_authored_catalog(spec(clean));
  auto handed = intake_parse_result(spec(clean), fl::parse_resource(fl::source_slice_from_str(clean)));
  auto handed_hidden = intake_parse_result(spec(hidden), fl::parse_resource(fl::source_slice_from_str(hidden)));
  ASSERT_TRUE(authored && handed && handed_hidden);
  EXPECT_TRUE(authored->bidi_checked);
  EXPECT_FALSE(handed->bidi_checked);
  EXPECT_FALSE(handed_hidden->bidi_checked);
}

TEST(CatalogIntake, DuplicatesAndSyntax) {
  EXPECT_EQ(intake("a = x\na = y\n"),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"message \"a\" is defined twice","path":"main.ftl",)"
            R"("start":6,"end":7,"line":2,"column":1,"message_id":"a","related":[{"message":"previous definition is )"
            R"(here","path":"main.ftl","start":0,"end":1,"line":1,"column":1}]})");
  EXPECT_EQ(intake("-t = x\n-t = y\n"),
            R"({"code":"I18N_DUPLICATE_TERM","message":"term -t is defined twice","path":"main.ftl","start":8,"end":9,)"
            R"("line":2,"column":2,"message_id":"-t","related":[{"message":"previous definition is here","path":)"
            R"("main.ftl","start":1,"end":2,"line":1,"column":2}]})");
  // A definition out of order, and a repeat of one that is not the last.
  EXPECT_EQ(intake("b = x\na = x\nc = x\na = y\n"),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"message \"a\" is defined twice","path":"main.ftl",)"
            R"("start":18,"end":19,"line":4,"column":1,"message_id":"a","related":[{"message":"previous definition )"
            R"(is here","path":"main.ftl","start":6,"end":7,"line":2,"column":1}]})");
  // Of several repeats, the first in source order is reported, against the
  // id's first definition; a message and a term repeat apart.
  const auto repeat_at = [](const std::string& source) {
    auto parsed = intake_authored_catalog(spec(source));
    if (parsed) return std::string("(ok)");
    std::string out = parsed.error().message + " " + std::to_string(*parsed.error().start);
    for (const RelatedLocation& related : parsed.error().related) out += " after " + std::to_string(related.start);
    return out;
  };
  EXPECT_EQ(repeat_at("b = 1\na = 1\na = 2\nb = 2\n"), "message \"a\" is defined twice 12 after 6");
  EXPECT_EQ(repeat_at("a = 1\nb = 1\nb = 2\na = 2\n"), "message \"b\" is defined twice 12 after 6");
  EXPECT_EQ(repeat_at("a = 1\na = 2\na = 3\n"), "message \"a\" is defined twice 6 after 0");
  EXPECT_EQ(repeat_at("-t = 1\na = 1\n-t = 2\na = 2\n"), "term -t is defined twice 14 after 1");
  EXPECT_EQ(repeat_at("a = 1\n-t = 1\na = 2\n-t = 2\n"), "message \"a\" is defined twice 13 after 0");
  EXPECT_EQ(repeat_at("ab = 1\na = 1\nabcdefghij = 1\nabcdefghi = 1\nabcdefghik = 1\nabcdefghij = 2\n"),
            "message \"abcdefghij\" is defined twice 57 after 13");
  EXPECT_EQ(repeat_at("a = 1\n-a = 1\nab = 1\n"), "(ok)");
  // A bad literal before the repeat, or in the repeating entry, comes first;
  // one after it does not.
  const std::string bidi = "decoded Fluent string contains a prohibited bidi-control character";
  EXPECT_EQ(repeat_at("a = 1\nb = { \"\\u202E\" }\na = 2\n"), bidi + " 12");
  EXPECT_EQ(repeat_at("a = 1\na = { \"\\u202E\" }\n"), bidi + " 12");
  EXPECT_EQ(repeat_at("a = 1\na = 2\nb = { \"\\u202E\" }\n"), "message \"a\" is defined twice 6 after 0");
  // Ids that share their first eight bytes are ordered by the rest.
  auto unordered =
      intake_authored_catalog(spec("c = x\na = x\n-z = x\nb = x\n-y = x\nabcdefghz = x\nabcdefghy = x\nB = x\n"));
  ASSERT_TRUE(unordered);
  std::string keys;
  for (const auto& [id, message] : unordered->messages)
    keys += std::string(id) + "@" + std::to_string(message->id.name.start()) + " ";
  for (const auto& [id, term] : unordered->terms)
    keys += "-" + std::string(id) + "@" + std::to_string(term->id.name.start()) + " ";
  EXPECT_EQ(keys, "B@60 a@6 abcdefghy@46 abcdefghz@32 b@19 c@0 -y@26 -z@13 ");
  auto both = intake_authored_catalog(spec("a = x\n-a = y\n"));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->messages.size(), 1u);
  EXPECT_EQ(both->terms.size(), 1u);
  EXPECT_EQ(intake("ok = fine\na =\n"),
            located("I18N_FTL_SYNTAX", "Expected a message field for \"a\"", 13, 14, 2, 4, ""));
  EXPECT_EQ(intake("a =\nb = {\n"), located("I18N_FTL_SYNTAX", "Expected a message field for \"a\"", 3, 4, 1, 4, ""));
}

TEST(CatalogIntake, JunkWithoutAnErrorIsRefused) {
  const CatalogSpec catalog = spec("x", "dir/main.ftl");
  fl::Resource resource;
  resource.entries.push_back(fl::Entry{fl::Junk{fl::source_slice_from_str("x")}});
  auto parsed = intake_parse_result(catalog, fl::ParseResult(std::move(resource), {}));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(diagnostic(parsed.error()),
            R"({"code":"I18N_FTL_JUNK","message":"catalog \"dir/main.ftl\" contains an unparsed Junk entry","path":null,)"
            R"("start":null,"end":null,"line":null,"column":null,"message_id":null,"related":[]})");
}

TEST(CatalogIntake, MessageIdRanges) {
  auto parsed = intake_authored_catalog(spec("hello = x\n-brand = B\nbrand = { -brand }\n"));
  ASSERT_TRUE(parsed);
  const auto shared = build_message_id_ranges(*parsed);
  const MessageIdRanges& ranges = *shared;
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges.at("hello"), (SourceRange{0, 5}));
  EXPECT_EQ(ranges.at("-brand"), (SourceRange{11, 16}));
  EXPECT_EQ(ranges.at("brand"), (SourceRange{21, 26}));
}

// The view of a catalog's tables answers every search as the array built
// from them does: each term under its "-" key, each message under its id,
// and nothing for a term id without the hyphen, a message id with one or
// an id defined nowhere. The array can be listed, the view cannot.
TEST(CatalogIntake, MessageIdRangesViewAgreesWithTheArray) {
  auto parsed = intake_authored_catalog(
      spec("hello = x\n-brand = B\nbrand = { -brand }\n-t = T\n# c\nlonger-message-id_9 = y\n    .a = z\n"));
  ASSERT_TRUE(parsed);
  const auto catalog = std::make_shared<const ParsedCatalog>(std::move(*parsed));
  const auto built = build_message_id_ranges(*catalog);
  const auto view = MessageIdRanges::of_catalog(catalog);
  EXPECT_EQ(view->size(), built->size());
  std::vector<std::string> keys = {"-hello", "t", "-brand2", "-", "", "longer-message-id_", "hello.a"};
  for (const auto& [key, range] : *built) keys.push_back(key);
  for (const std::string& key : keys) EXPECT_EQ(view->find(key), built->find(key)) << key;
  EXPECT_EQ(view->at("-t"), (SourceRange{41, 42}));
}

// A catalog from intake of more than a few messages hashes its message ids
// at its first lookup by id, once: until then it holds no table; after,
// every message is found by it and an id defined nowhere (or a term's) is
// not. A catalog of a few messages makes no table and answers the same.
TEST(CatalogIntake, MessageTableMadeByTheFirstLookup) {
  const std::string few = "a = x\nmessage-with-a-long-id = y\n-t = T\nb = { a }\n";
  std::string many = few;
  for (int i = 0; i < 10; ++i) many += "n" + std::to_string(i) + " = z\n";
  struct Case {
    std::string source;
    size_t messages;
  };
  for (const auto& [source, messages] : {Case{many, 13}, Case{few, 3}}) {
    auto parsed = intake_authored_catalog(spec(source));
    ASSERT_TRUE(parsed);
    const auto catalog = std::make_shared<const ParsedCatalog>(std::move(*parsed));
    EXPECT_EQ(catalog->message_table, nullptr);
    EXPECT_TRUE(catalog->has_message("b"));
    const MessageTable* table = catalog->message_table.get();
    if (messages > 8) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->size(), messages);
    } else {
      EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(catalog->messages.size(), messages);
    for (const auto& [id, message] : catalog->messages) EXPECT_EQ(catalog->find_message(id), message) << id;
    for (const char* absent : {"t", "-t", "c", "n", "message-with-a-long-i", "message-with-a-long-idx"})
      EXPECT_EQ(catalog->find_message(absent), nullptr) << absent;
    EXPECT_EQ(catalog->message_table.get(), table);
  }
}

// The first lookups of a catalog from intake may come from many threads at
// once, none holding a compiler's lock: one table is made, and every thread
// finds every message through it (a race would show under the sanitizers).
TEST(CatalogIntake, MessageTableMadeOnceByConcurrentFirstLookups) {
  std::string source = "-t = T\n";
  for (int i = 0; i < 300; ++i) source += "message-" + std::to_string(i) + " = value { -t }\n";
  auto parsed = intake_authored_catalog(spec(source));
  ASSERT_TRUE(parsed);
  const auto catalog = std::make_shared<const ParsedCatalog>(std::move(*parsed));
  ASSERT_EQ(catalog->message_table, nullptr);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  std::vector<const MessageTable*> tables(kThreads);
  std::vector<size_t> found(kThreads), wrong(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 300; ++i) {
        const std::string id = "message-" + std::to_string((i * 7 + t * 41) % 300);
        const fl::Message* message = catalog->find_message(id);
        if (message != nullptr && message->id.name.text() == id) ++found[t];
        if (catalog->has_message("message-" + std::to_string(300 + i)) || catalog->find_message("t") != nullptr)
          ++wrong[t];
      }
      tables[t] = catalog->message_table.get();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(catalog->message_table, nullptr);
  EXPECT_EQ(catalog->message_table->size(), 300u);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(found[t], 300u) << t;
    EXPECT_EQ(wrong[t], 0u) << t;
    EXPECT_EQ(tables[t], catalog->message_table.get()) << t;
  }
}

// Every byte of an id, whatever its length, reaches the hash: ids that
// differ in one byte hash apart (a byte the overlapping reads missed would
// make them collide).
TEST(MessageTable, IdHashReadsEveryByte) {
  for (size_t length = 1; length <= 40; ++length) {
    const std::string base(length, 'm');
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = '7';
      EXPECT_NE(message_id_hash(changed), message_id_hash(base)) << length << " " << at;
    }
    EXPECT_NE(message_id_hash(base), message_id_hash(base + "m")) << length;
  }
}

// An id's head word is its first eight bytes in memory order, zero-padded,
// for every length the overlapping reads cover differently; the bytes
// after the id (here other letters) never reach it.
TEST(MessageTable, IdHeadIsTheFirstBytesZeroPadded) {
  const std::string text = "abcdefghijklmnop";
  for (size_t length = 0; length <= 10; ++length) {
    const std::string_view id(text.data(), length);
    unsigned char expected[8] = {};
    for (size_t i = 0; i < std::min<size_t>(length, 8); ++i) expected[i] = static_cast<unsigned char>(text[i]);
    uint64_t word = 0;
    std::memcpy(&word, expected, sizeof word);
    EXPECT_EQ(message_id_head(id), word) << length;
    EXPECT_EQ(MessageIdKey(id).head, word) << length;
  }
}

// Ids appended in byte order are taken whatever their lengths: an id before
// its own extensions, ids that share their first eight bytes, a byte that
// is zero; an id not after the one appended last stops the table.
TEST(DefinitionTable, AppendTakesIdsInByteOrderOnly) {
  const std::vector<std::string> ids = {"a",         "a-b",       "ab",          std::string("abc\0", 4),
                                        "abcdefgh",  "abcdefgh-", "abcdefghij",  "abcdefghik",
                                        "abcdefgi",  "b",         "z12345678901"};
  DefinitionTable<fl::Message> table;
  for (const std::string& id : ids) table.append(id, nullptr);
  for (const std::string& id : ids) EXPECT_TRUE(table.contains(id)) << id;
  const auto stop_of = [](const std::string& first, const std::string& second) -> std::string {
    DefinitionTable<fl::Message> pair;
    try {
      pair.append(first, nullptr);
      pair.append(second, nullptr);
    } catch (const vesk::InternalStop& stop) {
      return stop.message();
    }
    return "(taken)";
  };
  for (size_t i = 1; i < ids.size(); ++i) {
    EXPECT_EQ(stop_of(ids[i - 1], ids[i]), "(taken)") << ids[i];
    EXPECT_EQ(stop_of(ids[i], ids[i - 1]), "definitions appended out of order") << ids[i];
    EXPECT_EQ(stop_of(ids[i], ids[i]), "definitions appended out of order") << ids[i];
  }
}

// Definitions added in any order (as a link unit's are read) come out in
// key order, the later of two under one key kept; a key that is not its
// node's own id is owned by the table. A copy stays valid once the parse
// and the original are gone.
TEST(CatalogIntake, DefinitionTableAddedOutOfOrder) {
  DefinitionTable<fl::Message> copy;
  {
    auto parsed = intake_authored_catalog(spec("b = 1\na = 2\nc = 3\n"));
    ASSERT_TRUE(parsed);
    const auto node = [&](std::string_view id) {
      return std::shared_ptr<const fl::Message>(std::make_shared<ParsedCatalog>(*parsed), parsed->messages.at(id));
    };
    DefinitionTable<fl::Message> table;
    table.add("c", node("c"));
    table.add("a", node("a"));
    table.add("renamed", node("b"));
    table.add("a", node("b"));
    table.add("none", nullptr);
    table.sort();
    copy = table;
  }
  std::string keys;
  for (const auto& [id, message] : copy) {
    keys += std::string(id) + "=" + (message != nullptr ? std::string(message->id.name.text()) : "-") + " ";
  }
  EXPECT_EQ(keys, "a=b c=c none=- renamed=b ");
  EXPECT_TRUE(copy.contains("renamed"));
  EXPECT_FALSE(copy.contains("b"));
  EXPECT_EQ(copy.find("zz"), copy.end());
}

TEST(SourceSpans, LineColumn) {
  EXPECT_EQ(line_column("abc", 0), (vesk::LineCol{1, 1}));
  EXPECT_EQ(line_column("a\nb", 2), (vesk::LineCol{2, 1}));
  EXPECT_EQ(line_column("\xc3\xa9=x", 2), (vesk::LineCol{1, 2}));
  EXPECT_EQ(line_column("a\r\nb", 3), (vesk::LineCol{2, 1}));
  EXPECT_EQ(line_column("a\r\nb", 2), (vesk::LineCol{1, 3}));
  EXPECT_EQ(line_column("ab", 99), (vesk::LineCol{1, 3}));
}

// The index answers as line_column does at every character boundary, on
// lines shorter and longer than its blocks, with multi-byte characters
// across block edges and at the end of the text.
TEST(SourceSpans, LineReaderAgreesWithLineColumn) {
  std::string text = "ab\n\xc3\xa9\n";
  for (int i = 0; i < 3000; ++i) text += "\xe2\x82\xac";  // 9000 bytes on one line
  text += "\nx\n\n";
  for (int i = 0; i < 5000; ++i) text += (i % 7 == 0) ? "\n" : "\xc3\xa9";
  while (text.size() % 4096 != 0) text += 'z';
  const vesk::LineReader index(text, vesk::LineBreaks::LineFeed);
  for (size_t offset = 0; offset <= text.size() + 1; ++offset) {
    const bool near_edge = offset % 4096 < 8 || offset % 4096 > 4088 || offset + 16 > text.size();
    if (!near_edge && offset % 61 != 0) continue;
    if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
    ASSERT_EQ(line_column(index, offset), line_column(text, offset)) << offset;
  }
  EXPECT_EQ(line_column(vesk::LineReader("", vesk::LineBreaks::LineFeed), 0), (vesk::LineCol{1, 1}));
  // Short texts and ends shorter than the scan's blocks of 32 and 16 bytes:
  // feeds at every place, alone, in runs (more lines than the room first
  // reserved) and at the very end.
  for (size_t size = 1; size <= 80; ++size) {
    for (const size_t every : {1, 2, 3, 5, 16, 17, 31, 33}) {
      std::string lines(size, 'q');
      for (size_t at = every - 1; at < size; at += every) lines[at] = '\n';
      const vesk::LineReader short_index(lines, vesk::LineBreaks::LineFeed);
      for (size_t offset = 0; offset <= size; ++offset)
        ASSERT_EQ(line_column(short_index, offset), line_column(lines, offset)) << size << " " << every << " " << offset;
      // One character of two bytes after them, in whichever block or end
      // the scan reaches it: the text is no longer ASCII.
      const std::string mixed = lines + "\xc3\xa9x";
      const vesk::LineReader mixed_index(mixed, vesk::LineBreaks::LineFeed);
      for (const size_t offset : {size, size + 2, size + 3})
        ASSERT_EQ(line_column(mixed_index, offset), line_column(mixed, offset)) << size << " " << every << " " << offset;
    }
  }
}

// Lines of every length from empty to more than two of the index's 64-byte
// steps, some with two-byte characters, so that line starts fall at every
// place in a step, many in one step and none in several: every offset of
// the text is answered as line_column answers it, in whatever order asked.
TEST(SourceSpans, LineReaderAgreesAcrossLineLengths) {
  std::string text;
  for (size_t length = 0; length <= 140; ++length) {
    for (size_t i = 0; i < length; ++i) text += (length % 3 == 0 && i % 4 == 1) ? "\xc3\xa9" : "a";
    text += '\n';
    for (size_t feeds = 0; feeds < length % 5; ++feeds) text += '\n';
  }
  // Ending on a step (its last character whole).
  text.resize(text.size() - text.size() % 64);
  if (static_cast<unsigned char>(text.back()) >= 0xC0) text.back() = 'b';
  const vesk::LineReader index(text, vesk::LineBreaks::LineFeed);
  for (size_t offset = text.size() + 1; offset-- > 0;) {
    if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
    ASSERT_EQ(line_column(index, offset), line_column(text, offset)) << offset;
  }
}

TEST(SourceSpans, LocateMessageDefinition) {
  CatalogSpec catalog = spec("ab = x\na-b = y\na = z\n");
  const I18nError found = locate_message_definition("I18N_X", "m", catalog, "a");
  EXPECT_EQ(found.start, 15u);
  EXPECT_EQ(found.end, 16u);
  EXPECT_EQ(found.line, 3u);
  EXPECT_EQ(found.message_id, "a");
  const I18nError missing = locate_message_definition("I18N_X", "m", catalog, "zz");
  EXPECT_EQ(missing.start, 0u);
  EXPECT_EQ(missing.end, 2u);
  catalog.message_id_ranges = std::make_shared<const MessageIdRanges>(MessageIdRanges{{"a", {2, 3}}});
  EXPECT_EQ(locate_message_definition("I18N_X", "m", catalog, "a").start, 2u);
  CatalogSpec tabbed = spec("x = 1\n-t\t= y\n");
  EXPECT_EQ(locate_message_definition("I18N_X", "m", tabbed, "-t").start, 6u);
}

// The first placeable expression of message `id` in `source`.
fl::Expression first_expression(const ParsedCatalog& catalog, const std::string& id) {
  const fl::Pattern& pattern = *catalog.messages.at(id)->value;
  for (const auto& element : pattern.elements)
    if (const auto* placeable = std::get_if<fl::Placeable>(&element.value)) return *placeable->expression;
  ADD_FAILURE() << "no placeable";
  return {};
}

TEST(SourceSpans, ExpressionSpans) {
  const std::string source =
      "s = { \"x\" }\nv = { $name }\nt = { -t(a: \"x)\") }\nf = { F(\"a\\\"b)\") }\nm = { m.attr }\n"
      "n = { -5 }\nsel = { $n ->\n    [a] A\n   *[b] { F($x) }\n}\nsel2 = { $n ->\n   *[b] B { \"q\" }\n}\n";
  auto parsed = intake_authored_catalog(spec(source));
  ASSERT_TRUE(parsed);
  const auto span = [&](const std::string& id) {
    auto range = expression_span(first_expression(*parsed, id), source);
    return range ? source.substr(range->start, range->end - range->start) : range.error().message;
  };
  EXPECT_EQ(span("s"), "\"x\"");
  EXPECT_EQ(span("v"), "$name");
  EXPECT_EQ(span("t"), "-t(a: \"x)\")");
  EXPECT_EQ(span("f"), "F(\"a\\\"b)\")");
  EXPECT_EQ(span("m"), "m.attr");
  EXPECT_EQ(span("n"), "-5");
  // A select ends at its last variant's last element (a call's name end).
  EXPECT_EQ(span("sel"), "$n ->\n    [a] A\n   *[b] { F");
  EXPECT_EQ(span("sel2"), "$n ->\n   *[b] B { \"q");
  // A call read back from JSON has no end: it ends one byte after its last
  // argument, or two after its name, which is exact for tight calls.
  const fl::Expression call = first_expression(*parsed, "t");
  fl::InlineExpression rescanned = std::get<fl::InlineExpression>(call.value);
  std::get<fl::TermReference>(rescanned.value).arguments->end = 0;
  EXPECT_EQ(*inline_expression_span(rescanned, source), *inline_expression_span(std::get<fl::InlineExpression>(call.value), source));
  const std::string calls = "a = { F() }\nb = { F($x, 1) }\nc = { -t() }\nd = { F($x )}\n";
  auto called = intake_authored_catalog(spec(calls));
  ASSERT_TRUE(called) << called.error().message;
  // "d" comes out one byte short: the blank before ")" is not known.
  for (const auto& [id, text] : {std::pair{"a", "F()"}, {"b", "F($x, 1)"}, {"c", "-t()"}, {"d", "F($x "}}) {
    fl::InlineExpression stripped = std::get<fl::InlineExpression>(first_expression(*called, id).value);
    if (auto* f = std::get_if<fl::FunctionReference>(&stripped.value)) f->arguments.end = 0;
    if (auto* t = std::get_if<fl::TermReference>(&stripped.value)) t->arguments->end = 0;
    const auto range = inline_expression_span(stripped, calls);
    ASSERT_TRUE(range) << id;
    EXPECT_EQ(calls.substr(range->start, range->end - range->start), text) << id;
  }
  EXPECT_EQ(expression_end(std::get<fl::InlineExpression>(call.value)), source.find("(a:"));
}

TEST(SourceSpans, SpanFailures) {
  fl::InlineExpression literal{fl::StringLiteral{fl::source_slice_from_str("x")}};
  EXPECT_EQ(inline_expression_span(literal, "x").error().message, "string literal has no opening quote");
  fl::InlineExpression variable{fl::VariableReference{fl::Identifier{fl::source_slice_from_str("n")}}};
  EXPECT_EQ(inline_expression_span(variable, "n").error().message, "variable has no dollar sign");
  const auto far = fl::source_slice_from_str("0123456789").sub(7, 9);
  fl::InlineExpression number{fl::NumberLiteral{far}};
  EXPECT_EQ(inline_expression_span(number, "abc").error().message, "invalid operation range 7..9");
  EXPECT_EQ(inline_expression_span(number, "abc").error().code, "I18N_INTERNAL_SOURCE_MAP");
  fl::SelectExpression empty{variable, {}};
  EXPECT_EQ(expression_span(fl::Expression{empty}, "$n").error().message, "variable has no dollar sign");
}

TEST(SourceSpans, CompiledTextBidi) {
  const std::string source = "a = { $n ->\n   *[x] ok \xe2\x81\xa6 here\n}\n";
  auto parsed = intake_parse_result(spec(source), fl::parse_resource(fl::source_slice_from_str(source)));
  ASSERT_TRUE(parsed);
  const CatalogSpec catalog = spec(source);
  auto checked = check_compiled_text_bidi(*parsed->messages.at("a")->value, catalog, "a");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "compiled Fluent text contains a prohibited bidi-control character");
  EXPECT_EQ(checked.error().start, 20u);
  EXPECT_EQ(source.substr(*checked.error().start, *checked.error().end - *checked.error().start),
            "ok \xe2\x81\xa6 here");
  EXPECT_TRUE(literal_has_bidi_control("\\u200f"));
  EXPECT_FALSE(literal_has_bidi_control("\\u200"));
  EXPECT_FALSE(literal_has_bidi_control("\\uD800\\u0041"));
  EXPECT_TRUE(literal_has_bidi_control("\\u12\\u2069"));
  // An escaped backslash before "u" is not considered: the digits still name
  // a bidi control here, though the decoded text holds none.
  EXPECT_TRUE(literal_has_bidi_control("\\\\u2069"));
}

// The cache steps of the driver on a state kept between calls.
class AuthoredCatalogs : public testing::Test {
 protected:
  std::string load(const std::vector<CatalogSpec>& catalogs) {
    stats = {};
    auto loaded = load_authored_catalogs(state, catalogs, stats);
    if (!loaded) return loaded.error().code + " " + loaded.error().message + " " + loaded.error().path.value_or("");
    order.clear();
    for (const CheckedCatalog& catalog : *loaded) order += catalog.spec.path + " ";
    return "ok";
  }
  std::string counts() const {
    return std::to_string(stats.parsed_catalogs) + " " + std::to_string(stats.reused_catalogs) + " " +
           std::to_string(stats.invalidated_catalogs) + " " + std::to_string(stats.evicted_catalogs);
  }
  CompilerState state;
  CompileStats stats;
  std::string order;
};

TEST_F(AuthoredCatalogs, CountsReuseAndEviction) {
  std::vector<CatalogSpec> catalogs = {spec("a = A\n", "c.ftl"), spec("b = B\n", "a.ftl"), spec("c = C\n", "b.ftl")};
  catalogs[0].package = "other";
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "3 0 0 0");
  EXPECT_EQ(order, "c.ftl a.ftl b.ftl ");  // package "other" first
  const auto shared = state.catalogs.begin()->second;
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "0 3 0 0");
  EXPECT_EQ(state.catalogs.begin()->second.get(), shared.get());
  catalogs[1].source = "b = Changed\n";
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "1 2 1 0");
  catalogs[1].source = "b = Chanced\n";  // the same length
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "1 2 1 0");
  for (const auto& [key, parsed] : state.catalogs) {
    if (key.ends_with("a.ftl")) {
      EXPECT_EQ(parsed->digest.hex(), vesk::sha256_hex("b = Chanced\n"));
    }
  }
  catalogs.pop_back();
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "0 2 0 1");
  catalogs[1].precedence = 5;
  ASSERT_EQ(load(catalogs), "ok");
  EXPECT_EQ(counts(), "1 1 0 1");
  EXPECT_EQ(state.catalogs.size(), 2u);
}

TEST_F(AuthoredCatalogs, FailuresKeepWhatCameBefore) {
  std::vector<CatalogSpec> catalogs = {spec("b = B\n", "b.ftl"), spec("a = A\n", "a.ftl")};
  ASSERT_EQ(load(catalogs), "ok");
  catalogs[0].source = "b = {\n";  // b.ftl breaks; a.ftl comes first in catalog order
  catalogs[1].source = "a = Again\n";
  EXPECT_EQ(load(catalogs).substr(0, 15), "I18N_FTL_SYNTAX");
  EXPECT_EQ(counts(), "1 0 2 0");  // b.ftl counts as invalidated before its parse fails
  EXPECT_EQ(state.catalogs.size(), 2u);
  for (const auto& [key, parsed] : state.catalogs) {
    if (key.ends_with("b.ftl")) {
      EXPECT_TRUE(parsed->messages.contains("b"));
    } else {
      EXPECT_EQ(parsed->messages.at("a")->value->elements.front(),
                (intake_authored_catalog(spec("a = Again\n"))->messages.at("a")->value->elements.front()));
    }
  }
  // Both broken: the first in catalog order is reported.
  catalogs[1].source = "a = {\n";
  EXPECT_EQ(load(catalogs), "I18N_FTL_SYNTAX Expected an inline expression a.ftl");
  // The same key twice: refused before the cache is touched.
  const auto before = state.catalogs;
  std::vector<CatalogSpec> twice = {spec("x = 1\n", "d.ftl"), spec("y = 2\n", "d.ftl")};
  EXPECT_EQ(load(twice), "I18N_DUPLICATE_CATALOG catalog d.ftl is declared more than once for package pkg, layer app, "
                         "precedence 0, locale en ");
  EXPECT_EQ(state.catalogs, before);
}

TEST(CatalogIntake, LargeAndDeepSources) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "m" + std::to_string(i) + " = v\n";
  auto parsed = intake_authored_catalog(spec(many));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->messages.size(), 100000u);
  auto long_line = intake_authored_catalog(spec("long = " + std::string(10 << 20, 'x') + "\n"));
  ASSERT_TRUE(long_line);
  EXPECT_EQ(long_line->messages.at("long")->value->elements.size(), 1u);
  tolvo_test::run_with_stack(256 * 1024, [] {
    auto deep = intake_authored_catalog(spec("a = " + std::string(100000, '{') + "\n"));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().code, "I18N_FTL_SYNTAX");
  });
}

}  // namespace
}  // namespace tolvo::i18n
