// The query framework on a small database: memo reuse, dependency order,
// backdating, stops, cycles and the one-thread guard.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "vesk_query/database.h"

namespace {

using vesk::query::InputField;
using vesk::query::QueryStorage;

// Runs memoised queries over a small database of settable fields and checks when results are
// reused, recomputed or refused. Tests set fields and then fetch; parity fetches length, which
// reads the fields, so a change travels from field to length to parity and can end at an unchanged
// length. Execution counters and the stored memos show what ran. Toy holds storages of the query
// types while those types name Toy as their database, so the bodies that use its members come
// after it.
struct Toy;

// length(i) = size of text[i]; parity(i) = length(i) % 2; chain(i) reads
// parity(i) and, when `flag` is set, text[i] itself after it.
struct LengthQuery {
  static constexpr std::string_view kName = "length";
  using Key = int;
  using Value = size_t;
  using Db = Toy;
  using Hash = std::hash<int>;
  static Value execute(Db& db, const Key& i);
  static bool equal(const Value& a, const Value& b) { return a == b; }
};
struct ParityQuery {
  static constexpr std::string_view kName = "parity";
  using Key = int;
  using Value = size_t;
  using Db = Toy;
  using Hash = std::hash<int>;
  static Value execute(Db& db, const Key& i);
  static bool equal(const Value& a, const Value& b) { return a == b; }
};
struct LoopQuery {
  static constexpr std::string_view kName = "loop";
  using Key = int;
  using Value = int;
  using Db = Toy;
  using Hash = std::hash<int>;
  static Value execute(Db& db, const Key& i);
  static bool equal(const Value& a, const Value& b) { return a == b; }
};

struct Toy : vesk::query::Database {
  // The query key indexes this array unchecked, so length and parity accept only keys 0 and 1.
  InputField<std::string> text[2];
  InputField<bool> fail;
  QueryStorage<LengthQuery> length;
  QueryStorage<ParityQuery> parity;
  QueryStorage<LoopQuery> loop;
};

size_t LengthQuery::execute(Toy& db, const int& i) {
  // Read before the text, so a stop happens with the text untouched, and the flag becomes the
  // first recorded dependency.
  if (db.read(db.fail)) vesk::stop("length failed");
  return db.read(db.text[i]).size();
}
// Reaches the text only through length's memo, so an edit that keeps the length gives parity no
// reason to run.
size_t ParityQuery::execute(Toy& db, const int& i) { return db.length.fetch(db, i) % 2; }
// Nested fetches on one storage are fine while the keys differ: loop(4) is 0, loop(3) is 1 and
// loop(2) is 2.
int LoopQuery::execute(Toy& db, const int& i) { return i > 3 ? 0 : db.loop.fetch(db, i + 1) + 1; }

struct SelfQuery {
  static constexpr std::string_view kName = "self";
  using Key = int;
  using Value = int;
  using Db = vesk::query::Database;
  using Hash = std::hash<int>;
  // The plain database has no member to hold this storage, so execute and the test share one
  // function-local static.
  static QueryStorage<SelfQuery>& storage() {
    static QueryStorage<SelfQuery> s;
    return s;
  }
  static Value execute(Db& db, const Key& i) { return storage().fetch(db, i); }
  static bool equal(const Value& a, const Value& b) { return a == b; }
};

struct Handle {
  static constexpr std::string_view kName = "handle";
  using Key = int;
  using Value = std::shared_ptr<const std::string>;
  using Db = Toy;
  using Hash = std::hash<int>;
  static Value execute(Db& db, const Key& i) { return std::make_shared<const std::string>(db.read(db.text[i])); }
  // Compares the texts, not the pointers: each run allocates a new string, so comparing pointers
  // would make every rerun look like a change.
  static bool equal(const Value& a, const Value& b) { return *a == *b; }
};

struct Slow {
  static constexpr std::string_view kName = "slow";
  using Key = int;
  using Value = int;
  using Db = vesk::query::Database;
  using Hash = std::hash<int>;
  // Handshake between the threads: 0 at the start, 1 once execute has been entered, 2 when the
  // test lets it return.
  static std::atomic<int>& phase() {
    static std::atomic<int> p{0};
    return p;
  }
  static Value execute(Db&, const Key&) {
    // Overwrites a 2 left from before, so any later run would spin until someone sets 2 again.
    phase() = 1;
    while (phase() != 2) std::this_thread::yield();
    return 7;
  }
  static bool equal(const Value& a, const Value& b) { return a == b; }
};

// Turns a stop into its text, and a normal return into a marker that no expected message equals.
// Other exceptions pass through.
std::string stop_message(auto&& call) {
  try {
    call();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

TEST(QueryDatabaseTest, MemosAreReusedUntilWhatTheyReadChanges) {
  Toy db;
  db.set(db.text[0], std::string("abc"));
  EXPECT_EQ(db.parity.fetch(db, 0), 1u);
  EXPECT_EQ(db.parity.fetch(db, 0), 1u);
  EXPECT_EQ(db.length.executions(), 1u);
  EXPECT_EQ(db.parity.executions(), 1u);

  // Another field changes: both memos are verified, nothing runs.
  db.set(db.text[1], std::string("x"));
  EXPECT_EQ(db.parity.fetch(db, 0), 1u);
  EXPECT_EQ(db.length.executions(), 1u);

  // The text changes, its length does not: length runs, parity is kept.
  const auto before = db.revision();
  db.set(db.text[0], std::string("xyz"));
  EXPECT_GT(db.revision(), before);
  EXPECT_EQ(db.parity.fetch(db, 0), 1u);
  EXPECT_EQ(db.length.executions(), 2u);
  EXPECT_EQ(db.parity.executions(), 1u);

  // The length changes but not its parity: parity runs, its value is kept.
  db.set(db.text[0], std::string("12345"));
  EXPECT_EQ(db.parity.fetch(db, 0), 1u);
  EXPECT_EQ(db.length.executions(), 3u);
  EXPECT_EQ(db.parity.executions(), 2u);

  db.set(db.text[0], std::string("1234"));
  EXPECT_EQ(db.parity.fetch(db, 0), 0u);
  EXPECT_EQ(db.parity.executions(), 3u);

  // A setter always counts as a change, even with the same value.
  db.set(db.text[0], std::string("1234"));
  EXPECT_EQ(db.parity.fetch(db, 0), 0u);
  // Four edits of text[0] at one run each, plus the first fetch, make five; the edit of text[1]
  // added none.
  EXPECT_EQ(db.length.executions(), 5u);
  // Keys are memoised separately.
  EXPECT_EQ(db.parity.fetch(db, 1), 1u);
  EXPECT_EQ(db.length.executions(), 6u);
}

TEST(QueryDatabaseTest, DependenciesAreRecordedInReadOrder) {
  Toy db;
  db.set(db.fail, false);
  db.set(db.text[0], std::string("a"));
  // The two stamps must differ, or the checks below could not tell one order from the other.
  ASSERT_NE(db.fail.changed_at(), db.text[0].changed_at());
  db.parity.fetch(db, 0);
  size_t memos = 0;
  db.length.for_each_memo([&](const vesk::query::Memo<LengthQuery>& memo) {
    ++memos;
    // Guards the indexing below; a failed ASSERT leaves only this lambda, not the test.
    ASSERT_EQ(memo.dependencies().size(), 2u);
    EXPECT_EQ(*memo.dependencies()[0].field_stamp, db.fail.changed_at());
    EXPECT_EQ(*memo.dependencies()[1].field_stamp, db.text[0].changed_at());
  });
  db.parity.for_each_memo([&](const vesk::query::Memo<ParityQuery>& memo) {
    ++memos;
    ASSERT_EQ(memo.dependencies().size(), 1u);
    EXPECT_NE(memo.dependencies()[0].memo, nullptr);
  });
  // Shows that both callbacks ran, since their checks would pass unnoticed over empty storages.
  EXPECT_EQ(memos, 2u);
}

TEST(QueryDatabaseTest, AStopLeavesNoMemoAndTheDatabaseUsable) {
  Toy db;
  db.set(db.fail, true);
  // The stop starts in length and passes through parity's running fetch, so both storages are
  // checked for leftovers.
  EXPECT_EQ(stop_message([&] { db.parity.fetch(db, 0); }), "length failed");
  size_t memos = 0;
  db.length.for_each_memo([&](const auto&) { ++memos; });
  db.parity.for_each_memo([&](const auto&) { ++memos; });
  EXPECT_EQ(memos, 0u);
  db.set(db.fail, false);
  db.set(db.text[0], std::string("ab"));
  EXPECT_EQ(db.parity.fetch(db, 0), 0u);
}

TEST(QueryDatabaseTest, AQueryCallingItselfStops) {
  Toy db;
  EXPECT_EQ(db.loop.fetch(db, 2), 2);
  vesk::query::Database plain;
  EXPECT_EQ(stop_message([&] { SelfQuery::storage().fetch(plain, 1); }), "query `self` depends on itself for the same key");
  // The database is usable afterwards.
  EXPECT_EQ(db.loop.fetch(db, 0), 4);
}

TEST(QueryDatabaseTest, ResultsStayValidAfterChanges) {
  Toy db;
  QueryStorage<Handle> handles;
  db.set(db.text[0], std::string("one"));
  const auto first = handles.fetch(db, 0);
  db.set(db.text[0], std::string("one"));
  EXPECT_EQ(handles.fetch(db, 0), first);  // backdated: the same object
  db.set(db.text[0], std::string("two"));
  const auto second = handles.fetch(db, 0);
  EXPECT_EQ(*second, "two");
  // `first` shares ownership of the old string, so it outlives the replacement of the memo's
  // value.
  EXPECT_EQ(*first, "one");
}

TEST(QueryDatabaseTest, TwoThreadsAtOnceStop) {
  vesk::query::Database db;
  QueryStorage<Slow> slow;
  std::thread inside([&] { EXPECT_EQ(slow.fetch(db, 0), 7); });
  while (Slow::phase() != 1) std::this_thread::yield();
  // Uses EXPECT so that a failure still reaches the release and the join; returning early would
  // destroy a joinable thread and terminate the program.
  EXPECT_EQ(stop_message([&] { slow.fetch(db, 1); }), "query database used by two threads at once");
  // Must come before the join, because the other thread spins until it sees 2.
  Slow::phase() = 2;
  inside.join();
  // Has to be answered from the memo: running execute again would set the phase to 1 and spin
  // forever.
  EXPECT_EQ(slow.fetch(db, 0), 7);  // after the first thread left, another may enter
}

}  // namespace
