// Parameter interfaces of public outputs.
#include "tolvo_i18n/compiler/parameter_interface.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Declaration order: path, start, end, then description (absent first).
bool declaration_before(const ParameterDeclarationMetadata& a, const ParameterDeclarationMetadata& b) {
  // An absent optional compares less than any present one, which puts absent descriptions first.
  // Line and column are left out because they follow from the path and the start.
  return std::tie(a.path, a.start, a.end, a.description) < std::tie(b.path, b.start, b.end, b.description);
}

// One declaration can arrive by several routes: if two referenced outputs both inherit $n from a
// third, its declaration is merged twice. Sorting makes the equal records neighbours, which
// std::unique needs in order to leave one.
void sort_declarations(std::vector<ParameterDeclarationMetadata>& declarations) {
  std::stable_sort(declarations.begin(), declarations.end(), declaration_before);
  declarations.erase(std::unique(declarations.begin(), declarations.end()), declarations.end());
}

ParameterDeclarationMetadata declaration_at(const CatalogSpec& catalog, const vesk::LineReader& lines, uint64_t start,
                                            uint64_t end, std::optional<std::string> description, bool annotated) {
  // The reader must have been built from this catalog's source, or the line and column would not
  // match the offsets stored beside them.
  const vesk::LineCol position = line_column(lines, start);
  return {catalog.path, start, end, position.line, position.column, std::move(description), annotated};
}

// Adds every parameter of `inherited` to `interface` as not direct.
std::expected<void, I18nError> inherit(ParameterInterface& interface, const ParameterInterface& inherited,
                                       const CatalogSpec& catalog, std::string_view message_id) {
  for (const auto& [name, parameter] : inherited) {
    // Copied because the inherited interface may be the memo's own entry, which later references
    // read again. The flag is cleared even when the parameter is direct in the referenced output,
    // since it is not direct in the one that refers to it.
    ParameterMetadata copy = parameter;
    copy.direct = false;
    if (auto merged = merge_parameter(interface, name, std::move(copy), catalog, message_id); !merged) return merged;
  }
  return {};
}

// The parameters inherited through the message and term references of
// `pattern`, found in `catalog` on behalf of `message_id`.
std::expected<void, I18nError> inherit_references(const CatalogGraph& graph, const fl::Pattern& pattern,
                                                  size_t catalog, std::string_view message_id,
                                                  ParameterInterface& interface, ReferenceStack& stack,
                                                  InterfaceMemo& memo) {
  const CatalogSpec& spec = graph.catalogs[catalog].spec;
  // The memo's store keeps its elements in place as it grows.
  const PatternFacts& facts = memo.pattern_facts(graph, catalog, pattern);
  for (size_t i = 0; i < facts.reference_count; ++i) {
    // Inheriting one interface again right after itself adds nothing.
    if (i != 0 && same_output(facts.references[i], facts.references[i - 1])) continue;
    // The referenced output is resolved to its own owner source, which may be another catalog,
    // while a type conflict is reported at the referring message in this catalog.
    auto inherited = memoised_owner_source_interface(graph, facts.references[i], stack, memo);
    if (!inherited) return std::unexpected(std::move(inherited.error()));
    if (auto merged = inherit(interface, **inherited, spec, message_id); !merged) return merged;
  }
  // Terms are looked up in the same catalog as the pattern. Their interfaces are not memoised, so
  // a term is worked out again for each pattern that refers to it, though the outputs it reaches
  // come from the memo once they are finished.
  for (size_t i = 0; i < facts.term_count; ++i) {
    auto inherited = term_interface(graph, catalog, facts.terms[i], stack, message_id, memo);
    if (!inherited) return std::unexpected(std::move(inherited.error()));
    if (auto merged = inherit(interface, *inherited, spec, message_id); !merged) return merged;
  }
  return {};
}

}  // namespace

namespace {

// The owner source of an output, with the output's message and pattern
// there: found once, for every step of the interface that reads them.
struct OwnerSource {
  // An index into the graph's catalogs. The two pointers below borrow from that catalog's parsed
  // tree and must not outlive it.
  size_t catalog = 0;
  const fl::Message* message = nullptr;
  const fl::Pattern* pattern = nullptr;
};

// Tells two failures apart: an id that the graph does not own at all, and an owned id for which no
// source holds the wanted value or attribute.
std::expected<OwnerSource, I18nError> owner_source_of(const CatalogGraph& graph, const OutputKey& key) {
  const CatalogGraph::OwnedMessage* owned = graph.find_owned(key.message_id);
  if (owned == nullptr) {
    return std::unexpected(I18nError("I18N_UNKNOWN_PUBLIC_MESSAGE",
                                     "message " + vesk::bounded_quote(key.message_id) + " has no defining package"));
  }
  std::optional<OwnerSource> winner;
  graph.for_each_definition(*owned->sources, key.message_id, [&](size_t index) {
    const ParsedCatalog& parsed = *graph.catalogs[index].parsed;
    const fl::Message* message = parsed.find_message(key.message_id);
    const fl::Pattern* pattern = message_output_pattern(parsed, message, key);
    // A source that defines the message but lacks this output does not compete. If one catalog has
    // only the value of "title" and another also has its "hint" attribute, "title.hint" is taken
    // from the second, whichever of them wins for "title".
    if (pattern == nullptr) return;
    if (!winner || definition_replaces(graph.catalogs[index].spec, graph.catalogs[winner->catalog].spec))
      winner = OwnerSource{index, message, pattern};
  });
  if (!winner) {
    return std::unexpected(I18nError("I18N_OWNER_SOURCE_OUTPUT_MISSING",
                                     "owner source is missing output " + vesk::bounded_quote(output_name(key))));
  }
  return *winner;
}

}  // namespace

std::expected<size_t, I18nError> find_output_owner_source(const CatalogGraph& graph, const OutputKey& key) {
  auto source = owner_source_of(graph, key);
  if (!source) return std::unexpected(std::move(source.error()));
  return source->catalog;
}

std::expected<void, I18nError> merge_parameter(ParameterInterface& interface, const std::string& name,
                                               ParameterMetadata parameter, const CatalogSpec& catalog,
                                               std::string_view message_id) {
  // When the name is already present, try_emplace leaves its argument unmoved, so the parameter
  // can still be read and merged below. Plain emplace gives no such promise.
  const auto [entry, inserted] = interface.try_emplace(name, std::move(parameter));
  if (inserted) return {};
  ParameterMetadata& present = entry->second;
  // Types are compared by name, and "scalar", given to undeclared variables, counts as one of
  // them: $n declared as int in one message and undeclared in another is a conflict. The test
  // comes before any change, so the present entry is intact on failure.
  if (present.type_name != parameter.type_name) {
    return std::unexpected(locate_message_definition(
        "I18N_TRANSITIVE_TYPE_CONFLICT",
        "$" + vesk::bounded_quote(name) + " is inherited as both " + present.type_name + " and " + parameter.type_name, catalog,
        message_id));
  }
  // A parameter that is direct by any route stays direct, in whichever order the routes are
  // merged.
  present.direct = present.direct || parameter.direct;
  present.declarations.insert(present.declarations.end(), std::make_move_iterator(parameter.declarations.begin()),
                              std::make_move_iterator(parameter.declarations.end()));
  sort_declarations(present.declarations);
  return {};
}

// Searches the value before the attributes and stops at the first hit. The result is empty when no
// pattern of the message itself uses the variable, since referenced messages are not entered.
std::optional<SourceRange> first_variable_reference(const fl::Message& message, std::string_view name) {
  if (message.value) {
    if (auto range = find_variable_range(*message.value, name)) return range;
  }
  for (const fl::Attribute& attribute : message.attributes) {
    if (auto range = find_variable_range(attribute.value, name)) return range;
  }
  return std::nullopt;
}

namespace {

// The parameters that the owner source's own pattern of `key` uses, with
// the checks of the message's declarations. Kept out of the recursion of
// `owner_source_interface`, so that a chain of references costs the native
// stack only what each level must keep.
[[gnu::noinline]] std::expected<ParameterInterface, I18nError> own_parameters(const CatalogGraph& graph,
                                                                             const OwnerSource& owner,
                                                                             const OutputKey& key,
                                                                             InterfaceMemo& memo) {
  const size_t source = owner.catalog;
  const CheckedCatalog& catalog = graph.catalogs[source];
  const fl::Message& message = *owner.message;
  const fl::Pattern& pattern = *owner.pattern;
  // Must live as long as the declarations pointer below, which may point into it.
  ParamDeclarations room;
  auto declarations = graph.param_declarations(source, message, room);
  if (!declarations) return std::unexpected(std::move(declarations.error()));
  if (!(*declarations)->empty()) {
    // The variables of the whole message, from the facts of its patterns.
    std::vector<std::string_view>& used = memo.scratch_used;
    // The scratch list belongs to the memo and still holds the names of an earlier call. Sharing
    // it is possible because this method returns before its caller follows any reference, so two
    // levels of the recursion never use it at once.
    used.clear();
    const auto add_used = [&](const fl::Pattern& each) {
      const PatternFacts& facts = memo.pattern_facts(graph, source, each);
      used.insert(used.end(), facts.variables, facts.variables + facts.variable_count);
    };
    if (message.value) add_used(*message.value);
    for (const fl::Attribute& attribute : message.attributes) add_used(attribute.value);
    // The check below uses a binary search, so the joined names of all patterns must be sorted
    // first.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (auto checked = check_unused_params(message, **declarations, used, catalog.spec); !checked)
      return std::unexpected(std::move(checked.error()));
  }

  // From here on only the pattern of the key counts. With $n in the value and $m in an attribute,
  // the value's interface gets only $n, although a declaration of $m passed the check above.
  const PatternFacts& facts = memo.pattern_facts(graph, source, pattern);
  ParameterInterface interface;
  for (size_t i = 0; i < facts.variable_count; ++i) {
    const std::string_view name = facts.variables[i];
    ParameterMetadata parameter;
    parameter.direct = true;
    if (const auto declared = (*declarations)->find(name); declared != (*declarations)->end()) {
      const ParamDeclaration& declaration = declared->second;
      parameter.type_name = declaration.type_name;
      parameter.declarations.push_back(
          declaration_at(catalog.spec, memo.line_index(catalog.spec), declaration.start, declaration.end,
                         declaration.description, true));
    } else if (catalog.spec.missing_param_type == MissingParamType::kError) {
      // A missing declaration has no place of its own, so the error points at the message's
      // definition.
      return std::unexpected(locate_message_definition(
          "I18N_PARAM_MISSING",
          "message " + vesk::bounded_quote(key.message_id) + " uses $" + vesk::bounded_quote(name) +
              " without an @param declaration",
          catalog.spec, key.message_id));
    } else {
      parameter.type_name = "scalar";
      // The search covers the whole message, not just this pattern. If both the value and an
      // attribute use $n, both outputs record the reference in the value, and merging their
      // interfaces leaves one declaration.
      const SourceRange place = first_variable_reference(message, name)
                                    .value_or(SourceRange{message.id.name.start(), message.id.name.end()});
      parameter.declarations.push_back(
          declaration_at(catalog.spec, memo.line_index(catalog.spec), place.start, place.end, std::nullopt, false));
    }
    if (auto merged = merge_parameter(interface, std::string(name), std::move(parameter), catalog.spec, key.message_id);
        !merged)
      return std::unexpected(std::move(merged.error()));
  }
  return interface;
}

// The interface of `key`, which the memo does not hold yet, worked out
// and memoised (`memoised_owner_source_interface` after its lookup).
std::expected<const ParameterInterface*, I18nError> work_out_interface(const CatalogGraph& graph,
                                                                       const OutputKey& key, ReferenceStack& stack,
                                                                       InterfaceMemo& memo,
                                                                       std::optional<size_t>* owner_source) {
  // The frame goes on before any reference is followed, which is how a cycle is found: if a refers
  // to b and b to a, the second visit to a finds no memo entry and its push fails. Error returns
  // leave the frame behind, so the stack must be emptied or dropped after a failure.
  if (auto pushed = stack.push(key); !pushed) return std::unexpected(std::move(pushed.error()));
  ++memo.computed;

  auto source = owner_source_of(graph, key);
  if (!source) return std::unexpected(std::move(source.error()));
  // Written before the later checks, so a caller that asked for the owner source has it even when
  // the interface then fails.
  if (owner_source != nullptr) *owner_source = source->catalog;
  auto interface = own_parameters(graph, *source, key, memo);
  if (!interface) return std::unexpected(std::move(interface.error()));
  // The output's own parameters are already in place, so inherited ones merge into them. In a
  // conflict message the type found first, such as the output's own, is therefore named first.
  if (auto inherited =
          inherit_references(graph, *source->pattern, source->catalog, key.message_id, *interface, stack, memo);
      !inherited)
    return std::unexpected(std::move(inherited.error()));

  stack.pop();
  // Moved in, not copied: the memo's is the one copy while it lives (an
  // output met again while its interface is worked out is a cycle, so no
  // entry of the key is there yet).
  return &memo.keep_interface(key, std::move(*interface));
}

}  // namespace

std::expected<const ParameterInterface*, I18nError> memoised_owner_source_interface(const CatalogGraph& graph,
                                                                                    const OutputKey& key,
                                                                                    ReferenceStack& stack,
                                                                                    InterfaceMemo& memo,
                                                                                    std::optional<size_t>* owner_source) {
  // A hit touches neither the stack nor the owner_source argument, which keeps whatever the caller
  // put there. Only finished interfaces are stored; one that failed is worked out again when next
  // asked for.
  if (const auto* memoised = memo.interfaces.find(key)) return &memoised->second;
  return work_out_interface(graph, key, stack, memo, owner_source);
}

std::expected<ParameterInterface, I18nError> owner_source_interface(const CatalogGraph& graph, const OutputKey& key,
                                                                    ReferenceStack& stack, InterfaceMemo& memo) {
  auto interface = memoised_owner_source_interface(graph, key, stack, memo);
  if (!interface) return std::unexpected(std::move(interface.error()));
  // Returns a copy, so the caller may change it without altering the memo's entry.
  return **interface;
}

std::expected<ParameterInterface, I18nError> term_interface(const CatalogGraph& graph, size_t catalog,
                                                            std::string_view term, ReferenceStack& stack,
                                                            std::string_view message_id, InterfaceMemo& memo) {
  // The catalog is part of the frame, so terms of the same name in two catalogs are different
  // frames and do not count as a cycle.
  if (auto pushed = stack.push_term(term, catalog); !pushed)
    return std::unexpected(std::move(pushed.error()));
  const CatalogSpec& spec = graph.catalogs[catalog].spec;
  const auto& terms = graph.catalogs[catalog].parsed->terms;
  const auto found = terms.find(term);
  if (found == terms.end()) {
    // The error is placed at the message on whose behalf the term is followed, even when another
    // term made the reference.
    return std::unexpected(locate_message_definition(
        "I18N_OWNER_SOURCE_OUTPUT_MISSING",
        "source message references missing private term -" + vesk::bounded_quote(term), spec, message_id));
  }
  const fl::Pattern& value = found->second->value;
  // Only variables written in the term's own pattern are refused. A term that refers to a public
  // message using $n passes this test and hands $n on to whoever refers to the term.
  if (memo.pattern_facts(graph, catalog, value).variable_count != 0) {
    return std::unexpected(locate_message_definition(
        "I18N_UNSUPPORTED_TERM_VARIABLE",
        "private term -" + vesk::bounded_quote(term) + " uses variables; parameterized private terms are not supported yet",
        spec, message_id));
  }
  ParameterInterface interface;
  if (auto inherited = inherit_references(graph, value, catalog, message_id, interface, stack, memo); !inherited)
    return std::unexpected(std::move(inherited.error()));
  stack.pop();
  return interface;
}

namespace {

// The facts of `entry` of `table`, the pattern's place in the store being
// `index`.
PatternFacts facts_of(const PatternFactTable& table, const PatternFactTable::Entry& entry, uint32_t index) {
  // Turns the entry's offsets into pointers, so the table must be complete: adding to its vectors
  // afterwards could move their storage and leave these pointers dangling.
  PatternFacts facts;
  facts.variables = table.names.data() + entry.variables;
  facts.variable_count = entry.variable_count;
  facts.terms = table.names.data() + entry.terms;
  facts.term_count = entry.term_count;
  facts.references = table.references.data() + entry.references;
  facts.reference_count = entry.reference_count;
  facts.index = index;
  return facts;
}

// Whether `text` keeps its bytes in the string object itself.
bool in_place(const std::string& text) {
  // Short strings usually keep their bytes inside the object, longer ones on the heap. The
  // addresses are compared as integers because ordering pointers into unrelated objects has no
  // specified result.
  const auto object = reinterpret_cast<uintptr_t>(&text);
  const auto data = reinterpret_cast<uintptr_t>(text.data());
  return data >= object && data < object + sizeof text;
}

bool key_in_place(const OutputKey& key) {
  return in_place(key.message_id) && (!key.attribute || in_place(*key.attribute));
}

}  // namespace

const ParameterInterface& InterfaceMemo::keep_interface(const OutputKey& key, ParameterInterface&& interface) {
  // If the key is already there, the stored interface stays and is returned, and the new one is
  // not used.
  const auto [entry, inserted] = interfaces.try_emplace(key, std::move(interface));
  // The test looks at the stored key, not the caller's, as a copy may keep its bytes elsewhere. A
  // single key with bytes outside itself turns the flag off for both tables, and neither keep
  // method turns it on again.
  if (inserted) keys_in_place = keys_in_place && key_in_place(entry->first);
  return entry->second;
}

Contract& InterfaceMemo::keep_contract(const OutputKey& key, Contract&& contract) {
  const auto [entry, inserted] = contracts.try_emplace(key, std::move(contract));
  if (inserted) keys_in_place = keys_in_place && key_in_place(entry->first);
  return entry->second;
}

void InterfaceMemo::drop_emptied_tables() {
  // A key with bytes outside its string object needs its destructor to run, so the tables are then
  // left as they are for ordinary destruction.
  if (!keys_in_place) return;
  // Each table moves into an object made in the arena, which is never
  // destroyed: what it holds, nodes and buckets in the arena and keys
  // that own nothing, is released with the arena's chunks.
  using Interfaces = decltype(interfaces);
  using Contracts = decltype(contracts);
  new (arena.allocate(sizeof(Interfaces), alignof(Interfaces))) Interfaces(std::move(interfaces));
  new (arena.allocate(sizeof(Contracts), alignof(Contracts))) Contracts(std::move(contracts));
  // A moved-from container is only promised to be valid, not empty; clearing gives both tables a
  // known state for further use.
  interfaces.clear();
  contracts.clear();
}

PatternFacts& InterfaceMemo::pattern_facts(const CatalogGraph& graph, size_t catalog, const fl::Pattern& pattern) {
  const PatternFactTable* table = graph.catalogs[catalog].parsed->pattern_facts.get();
  const PatternFactTable::Entry* entry = table != nullptr ? table->find(pattern) : nullptr;
  if (entry != nullptr) {
    // Slots are numbered by catalog and pattern within one graph, so they are discarded when a
    // graph at another address is asked about. The facts already in the store stay there.
    if (slots_graph != &graph) {
      pattern_slots.assign(graph.catalogs.size(), {});
      slots_graph = &graph;
    }
    std::vector<uint32_t>& slots = pattern_slots[catalog];
    if (slots.empty()) slots.resize(table->patterns.size());
    uint32_t& slot = slots[pattern.index];
    // Zero marks a pattern not yet stored, so a slot holds the store position plus one. With four
    // patterns stored, the next gets index 4 and slot 5, and later calls read position 4.
    if (slot != 0) return pattern_store[slot - 1];
    const auto index = static_cast<uint32_t>(pattern_store.size());
    slot = index + 1;
    return pattern_store.push_back(facts_of(*table, *entry, index));
  }
  // Patterns without a table entry are known by their address, so they must stay in place while
  // the memo is used. The position is noted before the facts are added and stays right only
  // because nothing else enters the store in between.
  const auto [place, inserted] = loose_patterns.try_emplace(&pattern, static_cast<uint32_t>(pattern_store.size()));
  if (!inserted) return pattern_store[*place];
  // Each such pattern gets a table of its own, since adding names to a shared one could move the
  // vectors that earlier facts point into.
  PatternFactTable& own = loose_facts.emplace_back();
  PatternFactTable::Entry& own_entry = own.patterns.emplace_back();
  // The table is filled before facts_of takes pointers into it.
  add_pattern_facts(own, pattern, own_entry, scratch_names);
  return pattern_store.push_back(facts_of(own, own_entry, *place));
}

std::expected<ParameterInterface, I18nError> output_interface(const CatalogGraph& graph, const OutputKey& key,
                                                              InterfaceMemo& memo) {
  // Each outside request starts with an empty path. Frames left by a failure go away with this
  // local stack.
  ReferenceStack stack;
  return owner_source_interface(graph, key, stack, memo);
}

std::expected<const ParameterInterface*, I18nError> memoised_output_interface(const CatalogGraph& graph,
                                                                              const OutputKey& key,
                                                                              InterfaceMemo& memo,
                                                                              std::optional<size_t>* owner_source) {
  // Looked up before a stack is made, so a hit costs only the lookup. A miss goes straight to the
  // computation and spares a second search.
  if (const auto* memoised = memo.interfaces.find(key)) return &memoised->second;
  ReferenceStack stack;
  return work_out_interface(graph, key, stack, memo, owner_source);
}

Contract interface_contract(const ParameterInterface& interface) {
  Contract contract;
  // Keeps only name and type, dropping the direct flag and the declarations. The hint at the end
  // saves a search when both containers order names alike; a wrong hint would cost time, not
  // change the result.
  for (const auto& [name, parameter] : interface) contract.emplace_hint(contract.end(), name, parameter.type_name);
  return contract;
}

std::expected<const Contract*, I18nError> output_contract(const CatalogGraph& graph, const OutputKey& key,
                                                          InterfaceMemo& memo) {
  // The current output is answered from the memo's own pointer before the table is searched, and
  // nothing is stored for it on this route.
  if (memo.current_output != nullptr && same_output(*memo.current_output, key)) return memo.current_contract;
  if (const auto* memoised = memo.contracts.find(key)) return &memoised->second;
  auto interface = memoised_output_interface(graph, key, memo);
  if (!interface) return std::unexpected(std::move(interface.error()));
  // The contract is derived once for each key and kept, so the pointer returned refers to the
  // memo's entry and not to a temporary.
  return &memo.keep_contract(key, interface_contract(**interface));
}

}  // namespace tolvo::i18n
