// The reference checks of a loaded bundle.
#include "tolvo_i18n/compiler/bundle_references.h"

#include <algorithm>
#include <string>
#include <utility>

#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/text_checks.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

constexpr uint32_t kNoPattern = UINT32_MAX;

// One pattern of the bundle: a message's or term's value or one of its
// attributes, with its place among what the entry holds.
struct PatternNode {
  const fl::Pattern* pattern = nullptr;  // null for a message without value
  std::string_view id;                   // of the entry, as added to the bundle
  std::string_view attribute;            // empty for the value
  bool term = false;
};

// A reference from one pattern to another: `message` when it is a message
// reference (whose target reads the referrer's arguments: its variables
// are the referrer's too), false for a term reference (a term reads only
// the arguments its reference passes).
struct Edge {
  uint32_t target;
  bool message;
};

// "message <id>", "term -<id>", with ".<attribute>" for an attribute.
std::string pattern_name(const PatternNode& node) {
  std::string name = node.term ? "term -" : "message ";
  name += node.id;
  if (!node.attribute.empty()) name.append(".").append(node.attribute);
  return name;
}

std::unexpected<I18nError> refuse(std::string_view locale, const PatternNode& node, std::string_view rest) {
  return std::unexpected(I18nError("I18N_ARTIFACT_INTERFACE", bounded_message("compiled " + pattern_name(node) +
                                                                              " of bundle " + std::string(locale) +
                                                                              std::string(rest))));
}

// The pattern of `attribute` among `attributes`, as an index from `first`
// (the entry's value), or kNoPattern.
uint32_t attribute_pattern(const fl::List<fl::Attribute>& attributes, std::string_view attribute, uint32_t first) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (attributes[i].id.name.text() == attribute) return first + 1 + static_cast<uint32_t>(i);
  }
  return kNoPattern;
}

// "<id>" or "<id>.<attribute>" of a message or term reference.
template <class Reference>
std::string reference_name(const Reference& reference) {
  std::string name(reference.id.name.text());
  if (reference.attribute) name.append(".").append(reference.attribute->name.text());
  return name;
}

}  // namespace

template <class Entry>
uint32_t BundleReferences::target_of(const Entry* entry, const std::optional<fl::Identifier>& attribute) const {
  const uint32_t* first = entry != nullptr ? first_pattern_.find(entry) : nullptr;
  if (first == nullptr) return kNoPattern;
  if (attribute) return attribute_pattern(entry->attributes, attribute->name.text(), *first);
  if constexpr (std::is_same_v<Entry, fl::Message>) {
    if (!entry->value) return kNoPattern;
  }
  return *first;
}

std::expected<BundleReferences, I18nError> BundleReferences::check(const fl::FluentBundle& bundle,
                                                                  std::span<const fl::HeldEntry> entries,
                                                                  std::string_view locale) {
  BundleReferences result;
  // The patterns, each entry's once however many ids hold it.
  std::vector<PatternNode> nodes;
  nodes.reserve(entries.size());
  result.first_pattern_.reserve(entries.size());
  result.message_patterns_.reserve(entries.size());
  for (const fl::HeldEntry& entry : entries) {
    const void* key = entry.message != nullptr ? static_cast<const void*>(entry.message) : entry.term;
    const auto [first, added] = result.first_pattern_.try_emplace(key, static_cast<uint32_t>(nodes.size()));
    if (entry.message != nullptr) result.message_patterns_.push_back(*first);
    if (!added) continue;
    const bool term = entry.message == nullptr;
    const fl::List<fl::Attribute>& attributes = term ? entry.term->attributes : entry.message->attributes;
    const fl::Pattern* value = term ? &entry.term->value : (entry.message->value ? &*entry.message->value : nullptr);
    nodes.push_back(PatternNode{value, entry.id, {}, term});
    for (const fl::Attribute& attribute : attributes) {
      nodes.push_back(PatternNode{&attribute.value, entry.id, attribute.id.name.text(), term});
    }
  }

  // Every pattern's references and variables, gathered one pattern after
  // another: pattern i's are edges[edge_starts[i], edge_starts[i + 1]).
  std::vector<Edge> edges;
  std::vector<uint32_t> edge_starts(nodes.size() + 1, 0);
  result.variable_ranges_.resize(nodes.size());
  std::vector<std::string_view>& store = result.variable_store_;
  std::optional<I18nError> failure;
  std::vector<std::string_view> registered;  // function names found in the bundle
  for (uint32_t i = 0; i < nodes.size() && !failure; ++i) {
    edge_starts[i] = static_cast<uint32_t>(edges.size());
    const PatternNode& node = nodes[i];
    if (node.pattern == nullptr) continue;
    const auto own = static_cast<uint32_t>(store.size());
    for_each_inline_expression(*node.pattern, [&](const fl::InlineExpression& expression) {
      if (failure) return;
      if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value)) {
        if (!node.term) store.push_back(variable->id.name.text());
      } else if (const auto* call = std::get_if<fl::FunctionReference>(&expression.value)) {
        // A bundle's texts call the same few functions over and over.
        const std::string_view name = call->id.name.text();
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) return;
        if (bundle.function(name) == nullptr) {
          failure = refuse(locale, node, " calls unknown function " + std::string(name)).error();
        } else {
          registered.push_back(name);
        }
      } else if (const auto* reference = std::get_if<fl::MessageReference>(&expression.value)) {
        const uint32_t target = result.target_of(bundle.message(reference->id.name.text()), reference->attribute);
        if (target == kNoPattern) {
          failure = refuse(locale, node, " references missing message " + reference_name(*reference)).error();
        } else {
          edges.push_back(Edge{target, true});
        }
      } else if (const auto* reference = std::get_if<fl::TermReference>(&expression.value)) {
        const uint32_t target = result.target_of(bundle.term(reference->id.name.text()), reference->attribute);
        if (target == kNoPattern) {
          failure = refuse(locale, node, " references missing term -" + reference_name(*reference)).error();
        } else {
          edges.push_back(Edge{target, false});
        }
      }
    });
    const auto begin = store.begin() + own;
    std::sort(begin, store.end());
    store.erase(std::unique(begin, store.end()), store.end());
    result.variable_ranges_[i] = VariableRange{own, static_cast<uint32_t>(store.size())};
  }
  if (failure) return std::unexpected(std::move(*failure));
  edge_starts[nodes.size()] = static_cast<uint32_t>(edges.size());

  // One depth-first walk over the references, on an explicit stack: a
  // pattern met again while it is open closes a cycle; a pattern is
  // finished after everything it references, and then takes in the
  // variables of the messages it references (their own, finished before).
  enum class State : uint8_t { kNew, kOpen, kDone };
  std::vector<State> state(nodes.size(), State::kNew);
  struct Frame {
    uint32_t pattern;
    uint32_t next_edge;
  };
  std::vector<Frame> stack;
  std::vector<std::string_view> merged;
  for (uint32_t root = 0; root < nodes.size(); ++root) {
    if (state[root] != State::kNew) continue;
    state[root] = State::kOpen;
    stack.push_back(Frame{root, edge_starts[root]});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next_edge < edge_starts[frame.pattern + 1]) {
        const uint32_t target = edges[frame.next_edge++].target;
        if (state[target] == State::kOpen) return refuse(locale, nodes[target], " is part of a reference cycle");
        if (state[target] == State::kNew) {
          state[target] = State::kOpen;
          stack.push_back(Frame{target, edge_starts[target]});
        }
        continue;
      }
      const uint32_t done = frame.pattern;
      stack.pop_back();
      state[done] = State::kDone;
      if (nodes[done].term) continue;
      for (uint32_t e = edge_starts[done]; e < edge_starts[done + 1]; ++e) {
        const std::span<const std::string_view> more = result.variables_of(edges[e].target);
        if (!edges[e].message || more.empty() || edges[e].target == done) continue;
        const std::span<const std::string_view> variables = result.variables_of(done);
        merged.clear();
        std::set_union(variables.begin(), variables.end(), more.begin(), more.end(), std::back_inserter(merged));
        if (merged.size() == variables.size()) continue;
        const auto begin = static_cast<uint32_t>(store.size());
        store.insert(store.end(), merged.begin(), merged.end());
        result.variable_ranges_[done] = VariableRange{begin, static_cast<uint32_t>(store.size())};
      }
    }
  }
  return result;
}

std::span<const std::string_view> BundleReferences::value_variables(const fl::Message& message) const {
  const uint32_t* first = first_pattern_.find(&message);
  if (first == nullptr) return {};
  return variables_of(*first);
}

}  // namespace tolvo::i18n
