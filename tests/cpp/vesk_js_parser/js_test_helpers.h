// Shared helpers of the JavaScript parser tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vesk_js_parser/parser.h"

namespace vesk::js_test {

/// Every node of `root` in source order (pre-order), with the walk.
std::vector<const JsNode*> all_nodes(const JsNode& root);

/// The first node of `kind` under `root`, or null.
const JsNode* find_node(const JsNode& root, JsNodeKind kind);

/// node's verdict on each text as module code: nullopt for accepted, else
/// its message. Empty when node cannot be run.
std::vector<std::optional<std::string>> node_verdicts(const std::vector<std::string>& texts);

}  // namespace vesk::js_test
