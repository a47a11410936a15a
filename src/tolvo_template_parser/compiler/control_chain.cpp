// `c-if`/`c-elif`/`c-else` and `c-for`/`c-empty` chains: one `IfNode` or
// `ForNode` call with a branch per member.
#include <algorithm>
#include <utility>

#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_parser {

// Takes by moving, so the entries of `elements` before `next` are left emptied and the caller has
// to resume at `next`. With c-elif and c-else as continuations, the run c-elif, " ", c-else, "\n",
// div gives two members and one pending text "\n", and `next` ends at the div.
ChainContinuations collect_chain_continuations(std::vector<TemplateElement>& elements, size_t& next,
                                               std::span<const std::string_view> continuations) {
  ChainContinuations taken;
  for (; next < elements.size(); ++next) {
    TemplateElement& element = elements[next];
    if (auto* text = std::get_if<Text>(&element.value)) {
      if (!vesk::is_blank(text->token.content)) break;
      taken.pending_whitespace.push_back(std::move(text->token.content));
    } else if (auto* node = element.node()) {
      const TokenText& name = node->start_tag().name.content;
      if (std::find(continuations.begin(), continuations.end(), name) == continuations.end()) break;
      taken.members.push_back(std::move(*node));
      // Blank text seen before this member lay inside the chain and is dropped. If no member is
      // ever taken, the blank texts passed over all stay pending.
      taken.pending_whitespace.clear();
    } else {
      break;
    }
  }
  return taken;
}

std::expected<ControlChain, TemplateCompileError> ControlChain::lower_control_chain(std::vector<Node> members,
                                                                                    std::string_view call,
                                                                                    std::string_view head) {
  if (members.empty()) {
    return std::unexpected(TemplateCompileError::value(std::string(call) + " requires at least one node (" +
                                                       std::string(head) + ")"));
  }
  if (members.front().start_tag().name.content != head) {
    return std::unexpected(TemplateCompileError::value("First node in " + std::string(call) + " group must be " +
                                                       std::string(head)));
  }
  // `call` is kept as a view, so its characters have to outlive the chain; `head` serves only the
  // check and the messages above.
  return ControlChain(std::move(members), call);
}

std::expected<std::optional<std::vector<TemplateElement>>, TemplateCompileError> ControlChain::open_member() {
  Node& member = members_[next_];
  // Attributes come first, so a failure here leaves the collected names, the branches and `next_`
  // as they were.
  auto attrs = lower_ordinary_attributes(member.start_tag().attrs.flat());
  if (!attrs) return std::unexpected(std::move(attrs.error()));
  for (const Token& used : node_used_variables(member)) {
    // The set decides whether a name is new and the vector keeps the order: members using a, b and
    // then b, c leave a, b, c.
    if (seen_names_.insert(used.content).second) names_.push_back(used.content);
  }
  // The empty list at index 2 holds the place that `close_member` fills; the introduced names
  // follow it.
  open_branch_ = code::items(node_range(member), std::move(*attrs), code::list({}),
                             binding_names_tuple(node_introduced_variables(member)));
  Template* body = node_body(member);
  if (body == nullptr) {
    // A self-closing member is closed here, so the caller must not call `close_member` for it. A
    // member with a body keeps `next_` on itself until that call, which is why each returned body
    // needs exactly one.
    close_member({});
    return std::nullopt;
  }
  return std::optional(std::move(body->elements));
}

void ControlChain::close_member(std::vector<CodeNode> body) {
  open_branch_[2] = code::list(std::move(body));
  // The exchange leaves `open_branch_` empty for the next member, while the finished branch joins
  // the others in member order.
  branches_.push_back(code::tuple(std::exchange(open_branch_, {})));
  // The member is lowered; its tree is no longer needed.
  members_[next_++] = Node{};
}

CodeNode ControlChain::finish() && {
  return code::call(call_, code::items(code::source(), code::tuple(std::move(branches_)), code::names(std::move(names_))));
}

}  // namespace tolvo::template_parser
