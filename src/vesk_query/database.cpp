// The framework's revision bookkeeping, dependency checks, the one-thread
// guard and the table list.
#include "vesk_query/database.h"

namespace vesk::query {

bool Database::unchanged_since(const std::vector<Dependency>& deps, Revision verified_at) {
  for (const Dependency& dep : deps) {
    if (dep.field_stamp != nullptr) {
      // Later dependencies may have been read only because of earlier values, so the walk ends at
      // the first change without refreshing the rest.
      if (*dep.field_stamp > verified_at) return false;
      continue;
    }
    // The refresh may run the query and move `changed_at`, so it must precede the comparison; an
    // equal recomputed value keeps its old stamp and passes.
    dep.memo->refresh(*this);
    if (dep.memo->changed_at() > verified_at) return false;
  }
  return true;
}

void Database::push_frame() {
  if (spare_frames_.empty()) {
    frames_.emplace_back();
  } else {
    frames_.push_back(std::move(spare_frames_.back()));
    spare_frames_.pop_back();
  }
}

std::vector<Dependency> Database::pop_frame() {
  std::vector<Dependency> deps = std::move(frames_.back());
  frames_.pop_back();
  // The memo keeps its list exactly sized; the frame's capacity is reused.
  std::vector<Dependency> kept(deps.begin(), deps.end());
  deps.clear();
  spare_frames_.push_back(std::move(deps));
  return kept;
}

Database::Entry::Entry(Database& db) : db_(db) {
  const std::thread::id me = std::this_thread::get_id();
  // Only this thread stores its own id, so a match means a nested entry, such as a query fetching
  // another, and ownership stays with the outer one.
  outermost_ = db.owner_.load() != me;
  if (outermost_) {
    std::thread::id none{};
    if (!db.owner_.compare_exchange_strong(none, me)) stop("query database used by two threads at once");
  }
  ++db.depth_;
}

Database::Entry::~Entry() {
  --db_.depth_;
  if (outermost_) db_.owner_.store(std::thread::id{});
}

namespace {

std::vector<TableInfo>& table_list() {
  // Built on the first call, so static registrations find a constructed list whatever order their
  // source files initialise in.
  static std::vector<TableInfo> tables;
  return tables;
}

}  // namespace

const std::vector<TableInfo>& registered_tables() { return table_list(); }

Registration::Registration(TableInfo::Kind kind, std::string_view name) { table_list().push_back({kind, name}); }

}  // namespace vesk::query
