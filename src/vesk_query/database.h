// The incremental query framework: input fields with change stamps, tracked
// queries memoised per key and re-verified against what they read, and the
// process-wide list of query and record tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "vesk_memory_usage/heap_tracker.h"
#include "vesk_support/stop.h"

namespace vesk::query {

/// A database revision: raised by every change of an input field.
using Revision = uint64_t;

class Database;
template <class Q>
class QueryStorage;

/// What every memo of every query offers the framework.
class MemoBase {
 public:
  virtual ~MemoBase() = default;

  /// Brings the memo up to date at the database's revision: verifies its
  /// dependencies in order and runs the query again when one changed.
  virtual void refresh(Database& db) = 0;

  /// The revision at which the memo's value last changed.
  Revision changed_at() const { return changed_at_; }

 protected:
  friend class Database;
  template <class Q>
  friend class QueryStorage;

  Revision verified_at_ = 0;
  Revision changed_at_ = 0;
};

/// One dependency of a memo: an input field (its change stamp) or another
/// memo, in the order the query read them.
struct Dependency {
  const Revision* field_stamp = nullptr;
  MemoBase* memo = nullptr;
};

/// An input field: a value and the revision of its last change. Read inside
/// a query through `Database::read`, which records the dependency; changed
/// only through `Database::set`.
template <class T>
class InputField {
 public:
  InputField() = default;
  explicit InputField(T value, Revision stamp) : value_(std::move(value)), changed_at_(stamp) {}

  /// The value without recording a dependency (for hosts and tools).
  const T& peek() const { return value_; }
  Revision changed_at() const { return changed_at_; }

 private:
  friend class Database;
  T value_{};
  Revision changed_at_ = 0;
};

/// The part of a database that the framework owns: the revision counter,
/// the stack of running queries with the dependencies each collects, and
/// the check that one thread at a time is inside.
///
/// A database is used by one thread at a time; a second thread entering
/// while another is inside stops with "query database used by two threads at
/// once". Values handed out are shared immutable handles and stay valid after
/// later changes.
class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// The current revision (1 for a new database).
  Revision revision() const { return revision_; }

  /// Reads `field`, recording it as a dependency of the running query.
  template <class T>
  const T& read(const InputField<T>& field) {
    record({&field.changed_at_, nullptr});
    return field.value_;
  }

  /// Sets `field`: always counts as a change (a new revision).
  template <class T>
  void set(InputField<T>& field, T value) {
    field.value_ = std::move(value);
    field.changed_at_ = ++revision_;
  }

  /// A new input field stamped with the current revision.
  template <class T>
  InputField<T> new_field(T value) const {
    return InputField<T>(std::move(value), revision_);
  }

  /// Records a dependency of the running query (none outside queries).
  void record(Dependency dependency) {
    if (!frames_.empty()) frames_.back().push_back(dependency);
  }

  /// Whether every dependency in `deps` is unchanged since `verified_at`;
  /// memos among them are brought up to date first.
  bool unchanged_since(const std::vector<Dependency>& deps, Revision verified_at);

  /// Bookkeeping of a running query: pushed before it runs, popped (with
  /// the dependencies it read) after.
  void push_frame();
  std::vector<Dependency> pop_frame();

  /// Guards one call from outside into the database: enforces one thread at
  /// a time.
  class Entry {
   public:
    explicit Entry(Database& db);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    Database& db_;
    bool outermost_;
  };

 private:
  Revision revision_ = 1;
  std::vector<std::vector<Dependency>> frames_;
  // Recycled dependency lists of finished frames.
  std::vector<std::vector<Dependency>> spare_frames_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

/// The memo of one query for one key.
template <class Q>
class Memo final : public MemoBase {
 public:
  using Key = typename Q::Key;
  using Value = typename Q::Value;

  Memo(QueryStorage<Q>& storage, Key key) : storage_(storage), key_(std::move(key)) {}

  void refresh(Database& db) override;

  bool has_value() const { return value_ != nullptr; }
  const Value& value() const { return *value_; }
  const std::vector<Dependency>& dependencies() const { return dependencies_; }
  const Key& key() const { return key_; }

 private:
  template <class>
  friend class QueryStorage;

  QueryStorage<Q>& storage_;
  Key key_;
  std::unique_ptr<Value> value_;
  std::vector<Dependency> dependencies_;
  bool running_ = false;
};

/// One entry of a memory report: an input record, an interned record or a
/// memoised query result.
struct MemoryEntry {
  /// The name of the value's type ("File", "SourceText", ...).
  std::string_view type_name;
  /// The query that computed the value; empty for records.
  std::string_view query_name;
  /// The value's own bytes.
  size_t inline_bytes = 0;
  /// What the value owns beyond them (vesk_memory_usage's measure).
  size_t heap_bytes = 0;
  /// The framework's own bytes for the entry: change stamps, the memo and its
  /// dependency list, the table slot.
  size_t bookkeeping_bytes = 0;
};

/// What a database holds in memory, one entry per record and memo.
struct MemoryReport {
  std::vector<MemoryEntry> entries;
};

/// Assembles a memory report: `collect(report)` adds the entries while an
/// accounting run is installed on the calling thread (so a shared
/// allocation reached by several entries counts once); the run is removed
/// afterwards, also when `collect` stops.
template <class F>
MemoryReport collect_memory_report(F&& collect) {
  MemoryReport report;
  memory::AccountingRun run;
  collect(report);
  return report;
}

/// The memos of one query, one per key. `Q` names the query:
///   `Q::kName` (the query's name), `Q::Key` (hashable), `Q::Value`, `Q::Db`
///   (the database type it runs on), `static Value execute(Db&, const Key&)`
///   and `static bool equal(const Value&, const Value&)` (the value
///   equality by which a recomputed value counts as unchanged); for memory
///   reports `static std::string_view type_name(const Value&)` and
///   `static size_t heap_bytes(const Value&)`.
template <class Q>
class QueryStorage {
 public:
  using Key = typename Q::Key;
  using Value = typename Q::Value;

  /// The value of the query for `key`, running it only when needed, and
  /// records it as a dependency of the running query.
  Value fetch(typename Q::Db& db, const Key& key) {
    Database::Entry entry(db);
    Memo<Q>& memo = memo_for(key);
    memo.refresh(db);
    db.record({nullptr, &memo});
    return memo.value();
  }

  /// Adds one entry per memo that holds a value.
  void report_memory(MemoryReport& report) const {
    // A table slot: the node (next pointer, key, memo pointer) and about one
    // bucket pointer per element.
    constexpr size_t kSlotBytes = sizeof(void*) + sizeof(std::pair<const Key, std::unique_ptr<Memo<Q>>>) + sizeof(void*);
    for (const auto& [key, memo] : memos_) {
      if (!memo->has_value()) continue;
      report.entries.push_back({Q::type_name(memo->value()), Q::kName, sizeof(Value), Q::heap_bytes(memo->value()),
                                sizeof(Memo<Q>) + memo->dependencies().capacity() * sizeof(Dependency) + kSlotBytes});
    }
  }

  /// How many times the query has run.
  uint64_t executions() const { return executions_; }

  /// Test observer: calls `visit(const Memo<Q>&)` for every memo that holds
  /// a value, so that tests see the dependencies recorded and that a stop
  /// leaves no memo.
  template <class F>
  void for_each_memo(F&& visit) const {
    for (const auto& [key, memo] : memos_)
      if (memo->has_value()) visit(*memo);
  }

 private:
  friend class Memo<Q>;

  Memo<Q>& memo_for(const Key& key) {
    auto [it, inserted] = memos_.try_emplace(key);
    if (inserted) it->second = std::make_unique<Memo<Q>>(*this, key);
    return *it->second;
  }

  void run(Database& db, Memo<Q>& memo);

  std::unordered_map<Key, std::unique_ptr<Memo<Q>>, typename Q::Hash> memos_;
  uint64_t executions_ = 0;
};

template <class Q>
void Memo<Q>::refresh(Database& db) {
  if (running_) stop("query `" + std::string(Q::kName) + "` depends on itself for the same key");
  if (value_ && verified_at_ == db.revision()) return;
  if (value_ && db.unchanged_since(dependencies_, verified_at_)) {
    verified_at_ = db.revision();
    return;
  }
  storage_.run(db, *this);
}

template <class Q>
void QueryStorage<Q>::run(Database& db, Memo<Q>& memo) {
  // A stop inside leaves the memo without a value and the frame popped.
  struct Running {
    Database& db;
    Memo<Q>& memo;
    bool done = false;
    ~Running() {
      memo.running_ = false;
      if (!done) {
        db.pop_frame();
        memo.value_.reset();
        memo.dependencies_.clear();
      }
    }
  } running{db, memo};
  memo.running_ = true;
  db.push_frame();
  ++executions_;
  Value fresh = Q::execute(static_cast<typename Q::Db&>(db), memo.key_);
  memo.dependencies_ = db.pop_frame();
  running.done = true;
  // Backdating: a value equal to the old one keeps the old object and its
  // change stamp, so dependants stay valid.
  if (!memo.value_ || !Q::equal(*memo.value_, fresh)) {
    memo.value_ = std::make_unique<Value>(std::move(fresh));
    memo.changed_at_ = db.revision();
  }
  memo.verified_at_ = db.revision();
}

/// What the process-wide list knows of one query or record type.
struct TableInfo {
  enum class Kind : uint8_t { Query, InputRecord, InternedRecord };
  Kind kind;
  std::string_view name;
};

/// Test observer: the process-wide list of query and record tables, filled
/// by static registrations before `main` (or the extension module's init
/// function) runs, so that tests see every table registered. Nothing reads
/// it at run time.
const std::vector<TableInfo>& registered_tables();

/// A static object of this type enters one table into the list.
class Registration {
 public:
  Registration(TableInfo::Kind kind, std::string_view name);
};

}  // namespace vesk::query
