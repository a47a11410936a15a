// parsed_module over the installed Python libraries: every number leads back
// to its node, numbers follow source order, and exactly the nodes an
// independent walk (source-order children plus identifiers) reaches are
// numbered. CI samples the files (VESK_ORACLE_STEP=1 takes them all).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "os_host.h"
#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_db/database.h"
#include "vesk_python_ast/mod.h"
#include "vesk_python_ast/source_order.h"

namespace {

using vesk::NodeKind;
using vesk::NodeRef;

using NodeKey = std::pair<int, const void*>;

// The address alone does not identify a node, since a record and its first member can share one.
// The kind tells the two apart.
NodeKey key_of(NodeRef node) { return {static_cast<int>(node.kind()), node.ptr()}; }

// The identifiers a record holds as fields of its own.
template <class R>
void append_identifiers(const R& record, std::vector<NodeRef>& out) {
  // Picks by the exact type of the field: a plain identifier, an optional one that may be empty,
  // or a list. A field of another type matches no branch and adds nothing, so the probes below may
  // hit same-named fields that hold expressions or aliases.
  auto one = [&](const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<F, vesk::Identifier>) {
      out.push_back(NodeRef(field));
    } else if constexpr (std::is_same_v<F, std::optional<vesk::Identifier>>) {
      if (field) out.push_back(NodeRef(*field));
    } else if constexpr (std::is_same_v<F, vesk::ThinList<vesk::Identifier>>) {
      for (const vesk::Identifier& name : field) out.push_back(NodeRef(name));
    }
  };
  // Each probe compiles to nothing when the record has no such member, which lets one template
  // serve every record type. An identifier under a member name not probed here would be missing
  // from the walk, and the comparison with the numbered nodes would then fail.
  if constexpr (requires { record.module; }) one(record.module);
  if constexpr (requires { record.name; }) one(record.name);
  if constexpr (requires { record.asname; }) one(record.asname);
  if constexpr (requires { record.names; }) one(record.names);
  if constexpr (requires { record.attr; }) one(record.attr);
  if constexpr (requires { record.arg; }) one(record.arg);
  if constexpr (requires { record.rest; }) one(record.rest);
}

// Every node below the module that the source-order child lists and the
// identifier fields reach, format specifications left out.
std::vector<NodeKey> reachable_nodes(const vesk::ModModule& module) {
  std::vector<NodeKey> reached;
  // An explicit stack instead of recursion, so deep trees cost heap and not call stack. The
  // visiting order is of no importance because the result is sorted at the end.
  std::vector<NodeRef> stack, children;
  // The walk starts at the statements, so the module itself is not in the result; it has no number
  // in the table either.
  for (const vesk::PyStmt& stmt : module.body) stack.push_back(NodeRef(stmt));
  while (!stack.empty()) {
    const NodeRef node = stack.back();
    stack.pop_back();
    // A format specification takes no number of its own, but its children are still pushed below
    // and have to be numbered.
    if (node.kind() != NodeKind::InterpolatedStringFormatSpec) reached.push_back(key_of(node));
    // Both calls below append, so the buffer has to be emptied for each node or earlier children
    // would be walked again.
    children.clear();
    vesk::append_child_nodes(node, children);
    vesk::visit_node(node, [&](const auto& record) { append_identifiers(record, children); });
    stack.insert(stack.end(), children.begin(), children.end());
  }
  // Sorting makes the result comparable with the sorted list of numbered nodes. Duplicates are
  // kept, so a node reached twice would show up as a difference.
  std::sort(reached.begin(), reached.end());
  return reached;
}

std::vector<std::string> library_files() {
  std::vector<std::string> roots;
  if (auto root = tolvo_test::python_library_root()) roots.push_back(*root);
  // The printed path ends in a line break, which the loop below strips; with it the directory
  // check would not find the path.
  std::string stdlib =
      tolvo_test::python_output("-c \"import sysconfig; print(sysconfig.get_path('stdlib'))\"");
  while (!stdlib.empty() && (stdlib.back() == '\n' || stdlib.back() == '\r')) stdlib.pop_back();
  // When both lookups give the same path the second is dropped, so that its files are not listed
  // twice.
  if (!stdlib.empty() && std::filesystem::is_directory(stdlib) && (roots.empty() || stdlib != roots[0]))
    roots.push_back(stdlib);
  std::vector<std::string> files;
  for (const std::string& root : roots) {
    const std::vector<std::string> below = tolvo_test::python_files_below(root);
    files.insert(files.end(), below.begin(), below.end());
  }
  // A sorted list makes the sampling by step pick the same files on each run over the same
  // library.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ParsedLibrary, EveryNodeIsNumberedOnceInSourceOrder) {
  const std::vector<std::string> files = library_files();
  if (files.empty()) GTEST_SKIP() << "no Python library on this machine";
  const unsigned long step = tolvo_test::oracle_step(20);
  vesk::sourcedb::OsHostSystem host;
  vesk::db::SourceDatabase db(host);
  size_t checked = 0, nodes = 0;
  // With a step of 20 this takes the files at positions 0, 20, 40 and so on.
  for (size_t i = 0; i < files.size(); i += step) {
    SCOPED_TRACE(files[i]);
    const vesk::db::File file = db.create_file(vesk::db::FileLocation::system(files[i]));
    // Parse errors are not asserted on: a library file the 3.11 target rejects in places still has
    // its resulting tree checked.
    const auto parsed = vesk::db::parsed_module(db, db.python_file(file, {3, 11}));
    const auto module = parsed->module();
    const vesk::NodeIndexTable& table = module->table;
    std::vector<NodeKey> numbered;
    numbered.reserve(table.size());
    uint32_t previous_start = 0;
    bool ordered = true, found = true;
    // Lookups count from 1, so the last valid number equals the table's size.
    for (uint32_t n = 1; n <= table.size(); ++n) {
      const NodeRef node = table.lookup(n);
      const uint32_t stored = vesk::visit_node(node, [](const auto& record) { return record.node_index.stored(); });
      // The results are gathered in flags and reported once per file, which avoids a failure
      // message for each of possibly many thousand nodes.
      found &= stored == n;
      const uint32_t start = vesk::node_range(node).start();
      // Equal starts are allowed because a parent and its first child often begin together: in "x
      // = 1" both the statement and its target start at 0.
      ordered &= start >= previous_start;
      previous_start = start;
      numbered.push_back(key_of(node));
    }
    EXPECT_TRUE(found) << "a looked-up node carries another index";
    EXPECT_TRUE(ordered) << "start offsets decrease in index order";
    std::sort(numbered.begin(), numbered.end());
    EXPECT_TRUE(std::adjacent_find(numbered.begin(), numbered.end()) == numbered.end()) << "a node numbered twice";
    // Equality works in both directions: a reachable node without a number fails, and so does a
    // numbered node the walk does not reach.
    EXPECT_EQ(numbered, reachable_nodes(module->parsed.syntax));
    ++checked;
    nodes += table.size();
    // Lets go of the tree held by the query's value, so that memory does not grow with the number
    // of files. The local handle keeps the tree until the end of this iteration.
    parsed->clear();
  }
  EXPECT_GT(checked, 0u);
  std::cout << checked << " files, " << nodes << " nodes checked\n";
}

}  // namespace
