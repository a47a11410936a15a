// Shared helpers of the JavaScript parser tests.
#include "js_test_helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support/command_output.h"
#include "vesk_js_parser/walk.h"

namespace vesk::js_test {
namespace {

// Gathers nodes in the order the walk enters them; `enter` returns true so that the walk goes on
// into the children. The pointers refer to the caller's tree and last only as long as it does.
class Collector : public JsVisitor {
 public:
  std::vector<const JsNode*> nodes;
  bool enter(const JsNode& node) override {
    nodes.push_back(&node);
    return true;
  }
};

}  // namespace

std::vector<const JsNode*> all_nodes(const JsNode& root) {
  Collector collector;
  walk_js(root, collector);
  // A member is not moved implicitly on return, so without the move the vector would be copied.
  return std::move(collector.nodes);
}

const JsNode* find_node(const JsNode& root, JsNodeKind kind) {
  // `root` itself can match. The whole tree is collected before the search starts.
  for (const JsNode* node : all_nodes(root))
    if (node->kind == kind) return node;
  return nullptr;
}

std::vector<std::optional<std::string>> node_verdicts(const std::vector<std::string>& texts) {
  if (tolvo_test::command_output("node --version 2>/dev/null").empty()) return {};
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vesk_js_rows_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string list;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::filesystem::path path = dir / (std::to_string(i) + ".mjs");
    // The temporary stream closes at the end of the statement, so the text is on disk before node
    // reads it.
    std::ofstream(path, std::ios::binary) << texts[i];
    list += path.string() + "\n";
  }
  const std::filesystem::path list_path = dir / "list.txt";
  std::ofstream(list_path) << list;
  const std::string output = tolvo_test::command_output("node --experimental-vm-modules --no-warnings '" VESK_NODE_MODULE_CHECK
                                                        "' < '" + list_path.string() + "'");
  std::filesystem::remove_all(dir);
  std::vector<std::optional<std::string>> verdicts;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "ok") {
      verdicts.emplace_back(std::nullopt);
    } else {
      // Without a tab, `find` gives npos and npos + 1 wraps to 0, so the whole line becomes the
      // message.
      verdicts.emplace_back(line.substr(line.find('\t') + 1));
    }
  }
  return verdicts;
}

}  // namespace vesk::js_test
