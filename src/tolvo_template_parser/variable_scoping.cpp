// Variable scoping: the final used variables of every node and template,
// and the refusal of variables that shadow names already in use.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/node_assembly.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {
namespace {

bool is_control_attribute(std::string_view key) {
  return key == "c-if" || key == "c-elif" || key == "c-else" || key == "c-for" || key == "c-empty";
}

/// A node whose `c-for` attribute loops over the element itself: its loop
/// names reach its content and its attributes other than the control ones.
bool is_c_for_host(const HtmlStartTag& tag, const std::vector<Token>& introduced) {
  const std::string_view name = tag.name.content;
  return name != "c-for" && name != "c-fill" && !introduced.empty() &&
         std::ranges::any_of(tag.attrs, [](const HtmlAttr& attr) { return attr.key.content == "c-for"; });
}

/// Appends what the attributes of `tag` read, without the node's loop names
/// on a c-for host's non-control attributes.
void append_attribute_reads(std::vector<Token>& out, const HtmlStartTag& tag, const std::vector<Token>& introduced) {
  const bool host = is_c_for_host(tag, introduced);
  for (const HtmlAttr& attr : tag.attrs) {
    if (host && !is_control_attribute(attr.key.content)) {
      std::vector<Token> kept = exclude_introduced_variables(attr.used_variables, introduced);
      out.insert(out.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    } else {
      out.insert(out.end(), attr.used_variables.begin(), attr.used_variables.end());
    }
  }
}

std::string owner_label(const HtmlStartTag& tag) { return "tag '<" + tag.name.content + ">'"; }

std::string shadowing_message(const Token& variable, std::string_view owner) {
  return "Cannot define variable '" + variable.content + "' in " + std::string(owner) +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

/// The names introduced by the enclosing nodes, innermost last, kept as a
/// stack with a count per name for lookups.
class ScopeStack {
 public:
  bool contains(const std::string& name) const { return counts_.contains(name); }
  size_t size() const { return names_.size(); }
  void push(std::string name) {
    ++counts_[name];
    names_.push_back(std::move(name));
  }
  void truncate(size_t size) {
    while (names_.size() > size) {
      auto found = counts_.find(names_.back());
      if (--found->second == 0) counts_.erase(found);
      names_.pop_back();
    }
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> counts_;
};

}  // namespace

std::vector<Token> refresh_used_variables(Template& t) {
  // One frame per template being refreshed; `owner` is the node whose body
  // it is (null for `t`).
  struct Frame {
    Template* body;
    NodeWithBody* owner;
    size_t next;
    std::vector<Token> used;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&t, nullptr, 0, {}});
  while (true) {
    Frame& frame = stack.back();
    if (frame.next == frame.body->elements.size()) {
      frame.body->used_variables = frame.used;
      if (frame.owner == nullptr) return std::move(frame.used);
      NodeWithBody& node = *frame.owner;
      std::vector<Token> used = exclude_introduced_variables(std::move(frame.used), node.introduced_variables);
      append_attribute_reads(used, node.start_tag, node.introduced_variables);
      stack.pop_back();
      node.used_variables = used;
      Frame& parent = stack.back();
      parent.used.insert(parent.used.end(), std::make_move_iterator(used.begin()), std::make_move_iterator(used.end()));
      continue;
    }
    TemplateElement& element = frame.body->elements[frame.next++];
    if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      frame.used.insert(frame.used.end(), expr->used_variables.begin(), expr->used_variables.end());
    } else if (Node* node = std::get_if<Node>(&element.value)) {
      if (auto* with_body = std::get_if<NodeWithBody>(&node->value)) {
        stack.push_back(Frame{&with_body->body, with_body, 0, {}});
      } else {
        auto& self_closing = std::get<NodeSelfClosing>(node->value);
        std::vector<Token> used;
        append_attribute_reads(used, self_closing.start_tag, self_closing.introduced_variables);
        self_closing.used_variables = used;
        frame.used.insert(frame.used.end(), std::make_move_iterator(used.begin()),
                          std::make_move_iterator(used.end()));
      }
    }
  }
}

std::expected<void, TemplateParseError> check_variable_shadowing(const Template& t, const ParserContext& context) {
  std::unordered_set<std::string> outer;
  for (const Token& used : t.used_variables) outer.insert(vesk::to_nfkc(used.content));

  struct Frame {
    const Template* body;
    size_t next;
    size_t scope_size;  // the names of the enclosing nodes this body sees
  };
  ScopeStack scope;
  std::vector<Frame> stack{{&t, 0, 0}};
  std::vector<std::string> introduced;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.body->elements.size()) {
      stack.pop_back();
      continue;
    }
    const Node* node = std::get_if<Node>(&frame.body->elements[frame.next++].value);
    if (node == nullptr) continue;
    scope.truncate(frame.scope_size);
    const HtmlStartTag& tag = node->start_tag();
    const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value);
    const std::vector<Token>& variables =
        with_body ? with_body->introduced_variables : std::get<NodeSelfClosing>(node->value).introduced_variables;

    introduced.clear();
    for (const Token& variable : variables) {
      std::string name = vesk::to_nfkc(variable.content);
      if (std::ranges::find(introduced, name) != introduced.end())
        return std::unexpected(error_at_token(context, variable,
                                              "Cannot define variable '" + variable.content + "' more than once in " +
                                                  owner_label(tag) + ". Use a distinct name for each binding."));
      if (outer.contains(name) || scope.contains(name))
        return std::unexpected(error_at_token(context, variable, shadowing_message(variable, owner_label(tag))));
      introduced.push_back(std::move(name));
    }

    const bool host = is_c_for_host(tag, variables);
    for (const HtmlAttr& attr : tag.attrs) {
      auto nested = context.nested_template_variables->find({attr.token.start_index, attr.token.end_index});
      if (nested == context.nested_template_variables->end()) continue;
      const bool inner = host && !is_control_attribute(attr.key.content);
      for (const Token& variable : nested->second) {
        const std::string name = vesk::to_nfkc(variable.content);
        if (outer.contains(name) || scope.contains(name) ||
            (inner && std::ranges::find(introduced, name) != introduced.end()))
          return std::unexpected(
              error_at_token(context, variable, shadowing_message(variable, "nested template attribute")));
      }
    }

    if (with_body != nullptr) {
      for (std::string& name : introduced) scope.push(std::move(name));
      stack.push_back(Frame{&with_body->body, 0, scope.size()});
    }
  }
  return {};
}

}  // namespace tolvo::template_parser
