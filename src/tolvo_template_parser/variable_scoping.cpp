// Variable scoping: the refusal of variables that shadow names already in
// use.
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

/// Hashes strings and views alike, for lookups by view.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

/// ASCII text is its own NFKC form.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

std::expected<void, TemplateParseError> check_variable_shadowing(const Template& t, const ParserContext& context) {
  // Every read of the template, repeats included: each name is made and
  // stored once.
  std::unordered_set<std::string, ViewHash, std::equal_to<>> outer;
  std::string nfkc;
  for (const Token& used : t.used_variables) {
    std::string_view name = used.content;
    if (!is_ascii(name)) {
      nfkc = vesk::to_nfkc(name);
      name = nfkc;
    }
    if (!outer.contains(name)) outer.emplace(name);
  }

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
    const Node* node = frame.next->node();
    ++frame.next;
    if (node == nullptr) continue;
    scope.truncate(frame.scope_size);
    const HtmlStartTag& tag = node->start_tag();
    const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value);
    const SharedList<Token>& variables =
        with_body ? with_body->introduced_variables : std::get<NodeSelfClosing>(node->value).introduced_variables;

    // `introduced_set` refers to the names in `introduced`, whose room is
    // made first so that they never move.
    introduced.clear();
    introduced.reserve(variables.size());
    NameTable<bool> introduced_set(variables.size());
    for (const Token& variable : variables) {
      std::string name = vesk::to_nfkc(variable.content);
      if (introduced_set.find(name) != nullptr)
        return std::unexpected(error_at_token(context, variable,
                                              "Cannot define variable '" + variable.content + "' more than once in " +
                                                  owner_label(tag) + ". Use a distinct name for each binding."));
      if (outer.contains(name) || scope.contains(name))
        return std::unexpected(error_at_token(context, variable, shadowing_message(variable, owner_label(tag))));
      introduced.push_back(std::move(name));
      introduced_set.add(introduced.back(), true);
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
