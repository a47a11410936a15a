// Variable scoping: the final used variables of every node and template,
// and the refusal of variables that shadow names already in use.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/name_table.h"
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
bool is_c_for_host(const HtmlStartTag& tag, const SharedList<Token>& introduced) {
  const std::string_view name = tag.name.content;
  return name != "c-for" && name != "c-fill" && !introduced.empty() &&
         std::ranges::any_of(tag.attrs, [](const HtmlAttr& attr) { return attr.key.content == "c-for"; });
}

/// Appends what the attributes of `tag` read, without the node's loop names
/// (`excluded`) on a c-for host's non-control attributes.
void append_attribute_reads(SharedList<Token>& out, const HtmlStartTag& tag, const SharedList<Token>& introduced,
                            const BlockRef<const NameSet>& excluded) {
  const bool host = is_c_for_host(tag, introduced);
  for (const HtmlAttr& attr : tag.attrs) {
    if (host && !is_control_attribute(attr.key.content)) {
      out.append_excluding(attr.used_variables, excluded);
    } else {
      out.append(attr.used_variables);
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

SharedList<Token> refresh_used_variables(Template& t) {
  // One frame per template being refreshed; `owner` is the node whose body
  // it is (null for `t`). The elements are rewritten in place: the builder
  // holds the only reference to every list of the tree it builds.
  struct Frame {
    Template* body;
    NodeWithBody* owner;
    size_t next;
    SharedList<Token> used;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&t, nullptr, 0, {}});
  while (true) {
    Frame& frame = stack.back();
    if (frame.next == frame.body->elements.size()) {
      frame.body->used_variables = frame.used;
      if (frame.owner == nullptr) return std::move(frame.used);
      NodeWithBody& node = *frame.owner;
      const BlockRef<const NameSet> excluded = introduced_names(node.introduced_variables);
      SharedList<Token> used;
      used.append_excluding(frame.used, excluded);
      append_attribute_reads(used, node.start_tag, node.introduced_variables, excluded);
      stack.pop_back();
      stack.back().used.append(used);
      node.used_variables = std::move(used);
      continue;
    }
    TemplateElement& element = frame.body->elements[frame.next++];
    if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      frame.used.append(expr->used_variables);
    } else if (Node* node = std::get_if<Node>(&element.value)) {
      if (auto* with_body = std::get_if<NodeWithBody>(&node->value)) {
        stack.push_back(Frame{&with_body->body, with_body, 0, {}});
      } else {
        auto& self_closing = std::get<NodeSelfClosing>(node->value);
        SharedList<Token> used;
        append_attribute_reads(used, self_closing.start_tag, self_closing.introduced_variables,
                               introduced_names(self_closing.introduced_variables));
        frame.used.append(used);
        self_closing.used_variables = std::move(used);
      }
    }
  }
}

std::expected<void, TemplateParseError> check_variable_shadowing(const Template& t, const ParserContext& context) {
  std::unordered_set<std::string> outer;
  for (const Token& used : t.used_variables) outer.insert(vesk::to_nfkc(used.content));

  using Next = SharedList<TemplateElement>::const_iterator;
  struct Frame {
    Next next;
    size_t scope_size;  // the names of the enclosing nodes this body sees
  };
  ScopeStack scope;
  std::vector<Frame> stack;
  stack.push_back({t.elements.begin(), 0});
  std::vector<std::string> introduced;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == Next()) {
      stack.pop_back();
      continue;
    }
    const Node* node = std::get_if<Node>(&frame.next->value);
    ++frame.next;
    if (node == nullptr) continue;
    scope.truncate(frame.scope_size);
    const HtmlStartTag& tag = node->start_tag();
    const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value);
    const SharedList<Token>& variables =
        with_body ? with_body->introduced_variables : std::get<NodeSelfClosing>(node->value).introduced_variables;

    introduced.clear();
    NameTable<bool> introduced_set(variables.size());
    for (const Token& variable : variables) {
      std::string name = vesk::to_nfkc(variable.content);
      if (introduced_set.find(name) != nullptr)
        return std::unexpected(error_at_token(context, variable,
                                              "Cannot define variable '" + variable.content + "' more than once in " +
                                                  owner_label(tag) + ". Use a distinct name for each binding."));
      if (outer.contains(name) || scope.contains(name))
        return std::unexpected(error_at_token(context, variable, shadowing_message(variable, owner_label(tag))));
      introduced_set.add(name, true);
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
            (inner && introduced_set.find(name) != nullptr))
          return std::unexpected(
              error_at_token(context, variable, shadowing_message(variable, "nested template attribute")));
      }
    }

    if (with_body != nullptr) {
      for (std::string& name : introduced) scope.push(std::move(name));
      stack.push_back(Frame{with_body->body.elements.begin(), scope.size()});
    }
  }
  return {};
}

}  // namespace tolvo::template_parser
