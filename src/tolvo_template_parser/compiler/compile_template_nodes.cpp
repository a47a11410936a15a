// The compiler's walk over sibling lists, with an explicit stack of the
// lists, calls and chains whose bodies are being compiled.
#include "tolvo_template_parser/compiler/compile_template_nodes.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "tolvo_template_parser/tag_tables.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::template_parser {
namespace {

constexpr std::string_view kIfContinuations[] = {"c-elif", "c-else"};
constexpr std::string_view kForContinuations[] = {"c-empty"};

using Result = std::expected<void, TemplateCompileError>;

bool is_c_tag_ignoring_case(std::string_view name, std::string_view rest) {
  return name.starts_with("c-") && equal_ignoring_ascii_case(name.substr(2), rest);
}

/// Each run of adjacent `Text` values, and of adjacent `Str` values, joined
/// into one.
std::vector<CodeNode> merge_adjacent_texts(std::vector<CodeNode> nodes) {
  std::vector<CodeNode> merged;
  merged.reserve(nodes.size());
  for (CodeNode& node : nodes) {
    const bool joins = node.kind == CodeNode::Kind::Text || node.kind == CodeNode::Kind::Str;
    if (joins && !merged.empty() && merged.back().kind == node.kind) {
      merged.back().text += node.text;
    } else {
      merged.push_back(std::move(node));
    }
  }
  return merged;
}

class Walk {
 public:
  std::expected<std::vector<CodeNode>, TemplateCompileError> run(std::vector<TemplateElement> elements) {
    outputs_.emplace_back();
    TOLVO_TRY_VOID(push_list(std::move(elements), 0, true, {}));
    for (;;) {
      auto* list = std::get_if<ListTask>(&stack_.back());
      if (list == nullptr) vesk::stop("Expected a sibling list on top of the compiler's stack");
      if (list->next < list->elements.size()) {
        TOLVO_TRY_VOID(step());
        continue;
      }
      if (!list->close.empty()) outputs_[list->output].push_back(code::text(std::move(list->close)));
      const bool owns_output = list->owns_output;
      stack_.pop_back();
      if (!owns_output) continue;
      std::vector<CodeNode> body = merge_adjacent_texts(std::move(outputs_.back()));
      outputs_.pop_back();
      if (stack_.empty()) return body;
      TOLVO_TRY_VOID(deliver(std::move(body)));
    }
  }

 private:
  /// A sibling list being compiled. A list of its own output is a template
  /// or the body of a call; the body of an HTML element writes into its
  /// parent's output, followed by the element's end tag.
  struct ListTask {
    std::vector<TemplateElement> elements;
    size_t next = 0;
    size_t output = 0;  // index into `outputs_`
    bool owns_output = false;
    std::string close;  // written to the output after the last element
  };
  /// A call waiting for its body, then written to `output`.
  struct CallTask {
    PendingCall call;
    size_t output;
  };
  /// A chain waiting for the body of its open member; when complete, its
  /// call and the whitespace after its last member go to `output`.
  struct ChainTask {
    ControlChain chain;
    size_t output;
    std::vector<std::string> trailing_whitespace;
  };
  using Task = std::variant<ListTask, CallTask, ChainTask>;

  Result push_list(std::vector<TemplateElement> elements, size_t output, bool owns_output, std::string close) {
    stack_.push_back(ListTask{TOLVO_TRY(rewrite_directives(std::move(elements))), 0, output, owns_output,
                              std::move(close)});
    return {};
  }

  /// Pushes a new output and the list that fills it.
  Result push_body(std::vector<TemplateElement> elements) {
    outputs_.emplace_back();
    return push_list(std::move(elements), outputs_.size() - 1, true, {});
  }

  /// Lowers the next element of the list on top of the stack.
  Result step() {
    auto& list = std::get<ListTask>(stack_.back());
    const size_t output = list.output;
    TemplateElement element = std::move(list.elements[list.next++]);
    if (auto* text = std::get_if<Text>(&element.value)) {
      outputs_[output].push_back(code::text(std::move(text->token.content)));
      return {};
    }
    if (const auto* expr = std::get_if<Expr>(&element.value)) {
      outputs_[output].push_back(lower_expression(*expr));
      return {};
    }
    Node& node = element.as_node();
    const std::string name = node.start_tag().name.content;
    if (name == "c-if" || name == "c-for") {
      const bool is_if = name == "c-if";
      ChainContinuations continuations =
          collect_chain_continuations(list.elements, list.next, is_if ? std::span<const std::string_view>(kIfContinuations)
                                                                       : std::span<const std::string_view>(kForContinuations));
      std::vector<Node> members;
      members.reserve(1 + continuations.members.size());
      members.push_back(std::move(node));
      for (Node& member : continuations.members) members.push_back(std::move(member));
      ControlChain chain = TOLVO_TRY(ControlChain::lower_control_chain(std::move(members), is_if ? "IfNode" : "ForNode",
                                                                       is_if ? "c-if" : "c-for"));
      stack_.push_back(ChainTask{std::move(chain), output, std::move(continuations.pending_whitespace)});
      return advance_chain();
    }
    if (name == "c-raw") {
      for (CodeNode& text : lower_raw(std::move(node))) outputs_[output].push_back(std::move(text));
      return {};
    }
    if (name == "c-slot" || name == "c-fill")
      return start_call(TOLVO_TRY(lower_slot_or_fill(std::move(node), name == "c-slot" ? "SlotNode" : "FillNode")),
                        output);
    if (is_c_tag_ignoring_case(name, "component"))
      return start_call(TOLVO_TRY(lower_dynamic_component(std::move(node))), output);
    if (is_c_tag_ignoring_case(name, "element")) {
      auto lowered = TOLVO_TRY(lower_dynamic_element(std::move(node)));
      if (auto* call = std::get_if<PendingCall>(&lowered)) return start_call(std::move(*call), output);
      return start_element(std::get<HtmlElementParts>(std::move(lowered)), output);
    }
    if (name.starts_with("c-")) return start_call(TOLVO_TRY(lower_component(std::move(node), "range")), output);
    return start_element(TOLVO_TRY(lower_html_element(std::move(node))), output);
  }

  Result start_element(HtmlElementParts parts, size_t output) {
    for (CodeNode& part : parts.open) outputs_[output].push_back(std::move(part));
    if (parts.body) return push_list(std::move(*parts.body), output, false, std::move(parts.close));
    if (!parts.close.empty()) outputs_[output].push_back(code::text(std::move(parts.close)));
    return {};
  }

  Result start_call(PendingCall call, size_t output) {
    if (!call.body) {
      outputs_[output].push_back(TOLVO_TRY(finish_call(std::move(call), {})));
      return {};
    }
    std::vector<TemplateElement> body = std::move(*call.body);
    call.body.reset();
    stack_.push_back(CallTask{std::move(call), output});
    return push_body(std::move(body));
  }

  /// Opens the next member of the chain on top of the stack that has a body
  /// to compile; once every member is complete, writes the chain's call.
  Result advance_chain() {
    auto& task = std::get<ChainTask>(stack_.back());
    while (!task.chain.done()) {
      std::optional<std::vector<TemplateElement>> body = TOLVO_TRY(task.chain.open_member());
      if (body) return push_body(std::move(*body));
    }
    const size_t output = task.output;
    CodeNode call = std::move(task.chain).finish();
    std::vector<std::string> trailing = std::move(task.trailing_whitespace);
    stack_.pop_back();
    outputs_[output].push_back(std::move(call));
    for (std::string& text : trailing) outputs_[output].push_back(code::text(std::move(text)));
    return {};
  }

  /// Hands a compiled body to the call or chain on top of the stack.
  Result deliver(std::vector<CodeNode> body) {
    if (auto* task = std::get_if<CallTask>(&stack_.back())) {
      const size_t output = task->output;
      CodeNode call = TOLVO_TRY(finish_call(std::move(task->call), std::move(body)));
      stack_.pop_back();
      outputs_[output].push_back(std::move(call));
      return {};
    }
    auto* task = std::get_if<ChainTask>(&stack_.back());
    if (task == nullptr) vesk::stop("Expected a call or a chain to receive a compiled body");
    task->chain.close_member(std::move(body));
    return advance_chain();
  }

  std::vector<Task> stack_;
  std::vector<std::vector<CodeNode>> outputs_;  // one per list that owns its output, innermost last
};

}  // namespace

std::expected<std::vector<CodeNode>, TemplateCompileError> compile_template_nodes(
    std::vector<TemplateElement> elements) {
  return Walk().run(std::move(elements));
}

}  // namespace tolvo::template_parser
