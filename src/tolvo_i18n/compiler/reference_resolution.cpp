// Reference resolution.
#include "tolvo_i18n/compiler/reference_resolution.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// A failure of a candidate that lacks a definition: the facts are in the
// memo.
bool is_incomplete(const I18nError& error) { return error.code.empty(); }

// The definition chosen for an output: its catalog, its pattern there and
// the pattern's facts (in the memo's store).
struct Chosen {
  size_t catalog;
  const fl::Pattern* pattern;
  PatternFacts* facts;
};

// The failure of a candidate `locale` that lacks `key`, which must live as
// long as `memo`: the facts go to the memo, the text is built only if
// reported.
std::unexpected<I18nError> missing_output(const std::string& locale, const OutputKey& key, InterfaceMemo& memo) {
  memo.missing.locale.assign(locale);
  memo.missing.output = &key;
  return std::unexpected(I18nError());
}

// The catalog serving `key` in `locale`: the greatest definition of any
// package, checked against the output's contract. Kept out of the recursion
// of `resolve_numbered_output`.
[[gnu::noinline]] std::expected<Chosen, I18nError> choose_new_definition(const CatalogGraph& graph,
                                                                         const OutputKey& key,
                                                                         const std::string& locale,
                                                                         InterfaceMemo& memo) {
  std::optional<size_t> chosen;
  const fl::Pattern* pattern = nullptr;
  const std::vector<size_t>& catalogs = memo.catalogs_in(graph, locale);
  const std::vector<const fl::Pattern*>* ahead =
      memo.current_patterns != nullptr && &key == memo.current_output && same_text(memo.current_patterns_locale, locale)
          ? memo.current_patterns
          : nullptr;
  const auto consider = [&](size_t index, const fl::Pattern* found) {
    if (found == nullptr) return;
    if (!chosen || definition_replaces(graph.catalogs[index].spec, graph.catalogs[*chosen].spec)) {
      chosen = index;
      pattern = found;
    }
  };
  if (ahead != nullptr) {
    for (size_t at = 0; at < catalogs.size(); ++at) consider(catalogs[at], (*ahead)[at]);
  } else {
    graph.for_each_definition(catalogs, key.message_id,
                              [&](size_t index) { consider(index, output_pattern(*graph.catalogs[index].parsed, key)); });
  }
  if (!chosen) return missing_output(locale, key, memo);
  const CheckedCatalog& catalog = graph.catalogs[*chosen];
  PatternFacts& facts = memo.pattern_facts(graph, *chosen, *pattern);
  if (facts.contract == nullptr) {
    auto contract = output_contract(graph, key, memo);
    if (!contract) return std::unexpected(std::move(contract.error()));
    facts.contract = *contract;
  }
  for (size_t i = facts.variables_checked ? facts.variable_count : 0; i < facts.variable_count; ++i) {
    const std::string_view name = facts.variables[i];
    if (facts.contract->contains(name)) continue;
    const SourceRange place =
        find_variable_range(*pattern, name).value_or(output_definition_span(*catalog.parsed, key));
    I18nError error("I18N_TRANSLATION_VARIABLE_ADDED",
                    "translation of " + vesk::bounded_quote(output_name(key)) + " introduces undeclared variable $" +
                        vesk::bounded_quote(name));
    error = attach_location(std::move(error), catalog.spec.path, catalog.spec.source, place.start, place.end);
    return std::unexpected(set_error_message_id(std::move(error), key.message_id));
  }
  facts.variables_checked = true;
  return Chosen{*chosen, pattern, &facts};
}

// `choose_new_definition`, remembered for an output of number `number`
// (a choice depends only on the output and the locale): a missing
// definition and a checked one are answered from the memo the next time.
std::expected<Chosen, I18nError> choose_definition(const CatalogGraph& graph, const OutputKey& key, uint32_t number,
                                                   const std::string& locale, InterfaceMemo& memo) {
  if (number == kNoOutputNumber) return choose_new_definition(graph, key, locale, memo);
  InterfaceMemo::Choice& choice = memo.choice(locale, number);
  using State = InterfaceMemo::Choice::State;
  if (choice.state == State::kChosen) return Chosen{choice.catalog, choice.pattern, choice.facts};
  if (choice.state == State::kMissing) return missing_output(locale, key, memo);
  auto chosen = choose_new_definition(graph, key, locale, memo);
  if (chosen) {
    choice = InterfaceMemo::Choice{State::kChosen, static_cast<uint32_t>(chosen->catalog), chosen->pattern,
                                   chosen->facts};
  } else if (is_incomplete(chosen.error())) {
    choice.state = State::kMissing;
  }
  return chosen;
}

std::expected<void, I18nError> resolve_numbered_output(const CatalogGraph& graph, const OutputKey& key,
                                                       uint32_t number, LocaleOutputs& outputs, ReferenceStack& stack,
                                                       InterfaceMemo& memo);
std::expected<void, I18nError> resolve_term(const CatalogGraph& graph, size_t catalog, std::string_view term,
                                            LocaleOutputs& outputs, ReferenceStack& stack,
                                            std::string_view message_id, InterfaceMemo& memo);

// Resolves the references of a chosen pattern (or a term's value) of
// `catalog`: its message references in walk order, then its term
// references, on behalf of `message_id`.
std::expected<void, I18nError> resolve_references(const CatalogGraph& graph, PatternFacts& facts, size_t catalog,
                                                  LocaleOutputs& outputs, ReferenceStack& stack,
                                                  std::string_view message_id, InterfaceMemo& memo) {
  if (facts.reference_count != 0) {
    const bool numbered = memo.numbered_outputs != nullptr;
    if (numbered) memo.number_references(facts);
    // The numbers are read by place: their list grows while the references
    // are resolved.
    for (size_t i = 0; i < facts.reference_count; ++i) {
      // A reference made again right after itself finds what the first
      // found: reached, and off the path unless the first closed a cycle.
      if (i != 0 && same_output(facts.references[i], facts.references[i - 1])) continue;
      const uint32_t number = numbered ? memo.reference_numbers[facts.reference_numbers + i] : kNoOutputNumber;
      if (auto resolved = resolve_numbered_output(graph, facts.references[i], number, outputs, stack, memo);
          !resolved)
        return resolved;
    }
  }
  for (size_t i = 0; i < facts.term_count; ++i) {
    if (auto resolved = resolve_term(graph, catalog, facts.terms[i], outputs, stack, message_id, memo); !resolved)
      return resolved;
  }
  return {};
}

std::expected<void, I18nError> resolve_numbered_output(const CatalogGraph& graph, const OutputKey& key,
                                                       uint32_t number, LocaleOutputs& outputs, ReferenceStack& stack,
                                                       InterfaceMemo& memo) {
  // Every output on the path has been reached: one not reached yet cannot
  // close a cycle, and only a reached one is looked for on the path.
  if (outputs.outputs.contains(key)) {
    if (stack.contains(key)) {
      return std::unexpected(
          I18nError("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + vesk::bounded_quote(output_name(key))));
    }
    return {};
  }

  auto chosen = choose_definition(graph, key, number, outputs.locale, memo);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  PatternFacts& facts = *chosen->facts;
  // A pattern that references nothing ends the path here: it is not on the
  // stack (checked above), so only the depth could refuse it.
  if (facts.reference_count == 0 && facts.term_count == 0 && stack.size() < kReferenceDepthLimit) {
    outputs.outputs.add(&key, ServedOutput{chosen->catalog, chosen->pattern, facts.index, facts.contract});
    return {};
  }
  if (auto pushed = stack.push_unreached(key); !pushed) return pushed;
  outputs.outputs.add(&key, ServedOutput{chosen->catalog, chosen->pattern, facts.index, facts.contract});
  if (auto resolved = resolve_references(graph, facts, chosen->catalog, outputs, stack, key.message_id, memo);
      !resolved)
    return resolved;
  stack.pop();
  return {};
}

std::expected<void, I18nError> resolve_term(const CatalogGraph& graph, size_t catalog, std::string_view term,
                                            LocaleOutputs& outputs, ReferenceStack& stack,
                                            std::string_view message_id, InterfaceMemo& memo) {
  std::pair<size_t, std::string> reached{catalog, std::string(term)};
  // As for outputs: only a reached term is looked for on the path.
  if (outputs.terms.contains(reached)) {
    if (stack.contains_term(term, catalog)) {
      return std::unexpected(
          I18nError("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches -" + vesk::bounded_quote(term)));
    }
    return {};
  }
  const CheckedCatalog& checked = graph.catalogs[catalog];
  const auto found = checked.parsed->terms.find(term);
  if (found == checked.parsed->terms.end()) {
    memo.missing.locale.assign(outputs.locale);
    memo.missing.output = nullptr;
    memo.missing.catalog = catalog;
    memo.missing.term.assign(term);
    return std::unexpected(I18nError());
  }
  const fl::Pattern& value = found->second->value;
  PatternFacts& facts = memo.pattern_facts(graph, catalog, value);
  if (facts.variable_count != 0) {
    return std::unexpected(locate_message_definition(
        "I18N_UNSUPPORTED_TERM_VARIABLE",
        "private term -" + vesk::bounded_quote(term) + " uses variables; parameterized private terms are not supported yet",
        checked.spec, message_id));
  }
  outputs.terms.add(std::move(reached));
  if (auto pushed = stack.push_term_unreached(term, catalog); !pushed) return pushed;
  if (auto resolved = resolve_references(graph, facts, catalog, outputs, stack, message_id, memo); !resolved)
    return resolved;
  stack.pop();
  return {};
}

// The "I18N_CANDIDATE_INCOMPLETE" error of what a candidate locale lacks.
I18nError missing_definition_error(const CatalogGraph& graph, const InterfaceMemo::MissingDefinition& missing) {
  if (missing.output != nullptr) {
    return I18nError("I18N_CANDIDATE_INCOMPLETE",
                     "locale " + vesk::bounded_quote(missing.locale) + " is missing " +
                         vesk::bounded_quote(output_name(*missing.output)));
  }
  return I18nError("I18N_CANDIDATE_INCOMPLETE", "locale " + vesk::bounded_quote(missing.locale) + " layer " +
                                                    vesk::bounded_quote(graph.catalogs[missing.catalog].spec.layer) +
                                                    " is missing private term -" + vesk::bounded_quote(missing.term));
}

}  // namespace

std::optional<size_t> lookup_output_index(const LocaleOutputs& outputs, const OutputKey& key) {
  const auto found = outputs.outputs.find(key);
  if (found == outputs.outputs.end()) return std::nullopt;
  return found->second.catalog;
}

bool bounded_fallback_closure(const CatalogGraph& graph, std::string_view locale, std::vector<std::string>& list,
                              size_t limit) {
  // The locales listed, for the test of each target: a closure may hold
  // every locale of the request. The views are of the graph's own texts
  // and of a copy of what the caller listed, since `list` moves its
  // strings as it grows.
  const std::vector<std::string> listed_before = list;
  std::unordered_set<std::string_view> held;
  for (const std::string& listed : listed_before) held.insert(listed);
  // Each frame is a fallback list and the next position in it.
  std::vector<std::pair<const std::vector<std::string>*, size_t>> stack;
  const auto enter = [&](std::string_view at) {
    if (const auto entry = graph.fallbacks.find(at); entry != graph.fallbacks.end()) stack.emplace_back(&entry->second, 0);
  };
  enter(locale);
  while (!stack.empty()) {
    auto& [targets, next] = stack.back();
    if (next == targets->size()) {
      stack.pop_back();
      continue;
    }
    const std::string& target = (*targets)[next++];
    if (!held.insert(target).second) continue;
    if (list.size() == limit) return false;
    list.push_back(target);
    enter(target);
  }
  return true;
}

void fallback_closure(const CatalogGraph& graph, std::string_view locale, std::vector<std::string>& list) {
  bounded_fallback_closure(graph, locale, list, SIZE_MAX);
}

const std::vector<std::string>* InterfaceMemo::candidates(const CatalogGraph& graph, std::string_view requested) {
  if (candidates_locale_known && same_text(candidates_locale, requested)) return last_candidates;
  auto found = candidate_lists.find(requested);
  if (found == candidate_lists.end()) {
    std::vector<std::string> list{std::string(requested)};
    // A long closure is marked by an empty list.
    if (!bounded_fallback_closure(graph, requested, list, kListedCandidates + 1)) list.clear();
    found = candidate_lists.emplace(std::string(requested), std::move(list)).first;
  }
  candidates_locale.assign(requested);
  candidates_locale_known = true;
  last_candidates = found->second.empty() ? nullptr : &found->second;
  return last_candidates;
}

void InterfaceMemo::number_outputs(const std::vector<OutputKey>& outputs) {
  numbered_outputs = &outputs;
  first_numbers = {};
  first_numbers.reserve(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i)
    first_numbers.try_emplace(MessageIdKey(outputs[i].message_id), static_cast<uint32_t>(i));
  choices.clear();
  choice_tables[0] = choice_tables[1] = nullptr;
}

uint32_t InterfaceMemo::output_number(const OutputKey& key) const {
  if (numbered_outputs == nullptr) return kNoOutputNumber;
  const uint32_t* first = first_numbers.find(MessageIdKey(key.message_id));
  if (first == nullptr) return kNoOutputNumber;
  // The outputs of one id follow each other: the value, then the
  // attributes in order.
  const std::vector<OutputKey>& outputs = *numbered_outputs;
  for (size_t at = *first; at < outputs.size() && outputs[at].message_id == key.message_id; ++at) {
    if (outputs[at].attribute == key.attribute) return static_cast<uint32_t>(at);
  }
  return kNoOutputNumber;
}

void InterfaceMemo::number_references(PatternFacts& facts) {
  if (facts.reference_numbers != kNoOutputNumber) return;
  facts.reference_numbers = static_cast<uint32_t>(reference_numbers.size());
  for (size_t i = 0; i < facts.reference_count; ++i) reference_numbers.push_back(output_number(facts.references[i]));
}

InterfaceMemo::Choice& InterfaceMemo::choice(std::string_view locale, uint32_t number) {
  for (size_t n = 0; n < 2; ++n) {
    if (choice_tables[n] != nullptr && same_text(choice_locales[n], locale)) return (*choice_tables[n])[number];
  }
  auto found = choices.find(locale);
  if (found == choices.end())
    found = choices.emplace(std::string(locale), std::vector<Choice>(numbered_outputs->size())).first;
  // The older of the two gives way.
  choice_locales[1] = choice_locales[0];
  choice_tables[1] = choice_tables[0];
  choice_locales[0] = found->first;
  choice_tables[0] = &found->second;
  return found->second[number];
}

std::expected<LocaleOutputs, I18nError> resolve_output_graph(const CatalogGraph& graph, std::string_view requested,
                                                             const OutputKey& key, InterfaceMemo& memo) {
  const auto owner = graph.owners.find(key.message_id);
  if (owner == graph.owners.end())
    return std::unexpected(
        I18nError("I18N_UNKNOWN_PUBLIC_MESSAGE", "unknown message " + vesk::bounded_quote(key.message_id)));
  return resolve_owned_output_graph(graph, requested, key, graph.owner_package(owner->second).source_locale, memo);
}

std::expected<LocaleOutputs, I18nError> resolve_owned_output_graph(const CatalogGraph& graph,
                                                                   std::string_view requested, const OutputKey& key,
                                                                   const std::string& source_locale,
                                                                   InterfaceMemo& memo) {
  LocaleOutputs outputs(memo.outputs_resource != nullptr ? memo.outputs_resource : std::pmr::get_default_resource());
  if (auto resolved = resolve_owned_output_graph_into(graph, requested, key, source_locale, memo, outputs); !resolved)
    return std::unexpected(std::move(resolved.error()));
  return outputs;
}

namespace {

// One candidate's outcome for the output being resolved.
enum class Candidate : uint8_t { kResolved, kIncomplete };

// Resolves `root` (numbered `number`, or not) in candidate `locale` into
// `outputs`: resolved (sealed), incomplete (the facts in the memo), or
// another failure.
std::expected<Candidate, I18nError> try_candidate(const CatalogGraph& graph, std::string_view locale,
                                                  const OutputKey& root, uint32_t number,
                                                  const ResolvedBefore* before, InterfaceMemo& memo,
                                                  LocaleOutputs& outputs) {
  outputs.clear();
  outputs.locale = locale;
  if (before != nullptr && before->resolved_before(outputs.locale, number)) {
    outputs.outputs.seal();
    outputs.terms.seal();
    return Candidate::kResolved;
  }
  // Emptied for each candidate; a failed one leaves its path behind. No
  // resolution starts another while it runs, so the memo's path serves.
  ReferenceStack& stack = memo.reference_stack;
  stack.clear();
  auto resolved = resolve_numbered_output(graph, root, number, outputs, stack, memo);
  if (resolved) {
    outputs.outputs.seal();
    outputs.terms.seal();
    return Candidate::kResolved;
  }
  if (!is_incomplete(resolved.error())) return std::unexpected(std::move(resolved.error()));
  return Candidate::kIncomplete;
}

// Marks a locale's subtree of the fallback graph in which no candidate
// resolved the output.
constexpr std::string_view kNoCandidate = "\n";  // no locale tag holds a line feed

// The first candidate of the walk of the fallback graph from `requested`
// (itself first, then its fallbacks depth first in list order) in which
// numbered output `number` resolves or fails other than as incomplete,
// into `outputs`; false when every candidate of the walk is incomplete.
// The answer of each locale walked is kept in `memo.first_candidates`, so
// that each locale's subtree is walked once for each output, however many
// requested locales reach it: the first such candidate of a locale's
// subtree is the locale itself, else the first answer among its fallbacks'
// (a fallback met again has nothing to add, its whole subtree was walked
// before). Walks on an explicit stack.
std::expected<bool, I18nError> search_fallback_graph(const CatalogGraph& graph, std::string_view requested,
                                                     const OutputKey& root, uint32_t number,
                                                     const ResolvedBefore* before, InterfaceMemo& memo,
                                                     LocaleOutputs& outputs) {
  const size_t outputs_count = memo.numbered_outputs->size();
  const auto answer_of = [&](std::string_view locale) -> std::string_view& {
    std::vector<std::string_view>& answers = memo.first_candidates[locale];
    if (answers.empty()) answers.resize(outputs_count);
    return answers[number];
  };
  // Takes a known answer: resolves the output there again (the same
  // outcome, from the memo's choices).
  const auto take = [&](std::string_view found) -> std::expected<bool, I18nError> {
    auto outcome = try_candidate(graph, found, root, number, before, memo, outputs);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome != Candidate::kResolved) vesk::stop("a remembered candidate no longer resolves");
    return true;
  };
  struct Frame {
    std::string_view locale;
    const std::vector<std::string>* targets;  // null: no fallbacks
    size_t next;
  };
  std::vector<Frame> stack;
  // Resolves `locale` as a candidate, or pushes its frame when it is
  // incomplete; returns whether it resolved.
  const auto visit = [&](std::string_view locale) -> std::expected<bool, I18nError> {
    auto outcome = try_candidate(graph, locale, root, number, before, memo, outputs);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome == Candidate::kResolved) return true;
    const auto entry = graph.fallbacks.find(locale);
    // The frame's locale views the graph's text, which outlives the memo.
    stack.push_back(entry != graph.fallbacks.end() ? Frame{entry->first, &entry->second, 0}
                                                   : Frame{locale, nullptr, 0});
    return false;
  };
  // A candidate found: every locale on the path to it has it as its answer.
  const auto found_at = [&](std::string_view found) {
    for (const Frame& frame : stack) {
      if (frame.targets != nullptr) answer_of(frame.locale) = found;
    }
  };

  {
    const auto entry = graph.fallbacks.find(requested);
    if (entry != graph.fallbacks.end()) {
      const std::string_view known = answer_of(entry->first);
      if (known.data() != nullptr) return known == kNoCandidate ? std::expected<bool, I18nError>(false) : take(known);
    }
  }
  auto first = visit(requested);
  if (!first) return std::unexpected(std::move(first.error()));
  if (*first) return true;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.targets == nullptr || frame.next == frame.targets->size()) {
      if (frame.targets != nullptr) answer_of(frame.locale) = kNoCandidate;
      stack.pop_back();
      continue;
    }
    const std::string& target = (*frame.targets)[frame.next++];
    if (graph.fallbacks.contains(target)) {
      const std::string_view known = answer_of(target);
      if (known == kNoCandidate) continue;
      if (known.data() != nullptr) {
        found_at(known);
        return take(known);
      }
    }
    auto resolved = visit(target);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (*resolved) {
      // The path to it, the target's own frame not being pushed.
      found_at(target);
      if (graph.fallbacks.contains(target)) answer_of(target) = target;
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<void, I18nError> resolve_owned_output_graph_into(const CatalogGraph& graph, std::string_view requested,
                                                               const OutputKey& key, const std::string& source_locale,
                                                               InterfaceMemo& memo, LocaleOutputs& outputs) {
  // The key the resolution's table points to: one that lives as long as
  // the memo.
  const OutputKey& root = &key == memo.current_output ? key : memo.resolution_roots.emplace_back(key);
  const bool current = &key == memo.current_output && memo.current_number != kNoOutputNumber;
  const uint32_t number = current ? memo.current_number : memo.output_number(key);
  const ResolvedBefore* before = current ? memo.resolved_before : nullptr;
  const std::vector<std::string>* listed = memo.candidates(graph, requested);
  std::vector<std::string> long_list;
  if (listed == nullptr && number == kNoOutputNumber) {
    // A long closure and an output without answers to keep: listed in full.
    long_list.emplace_back(requested);
    fallback_closure(graph, requested, long_list);
    listed = &long_list;
  }
  if (listed != nullptr) {
    const std::vector<std::string>& closure = *listed;
    const bool source_listed = std::any_of(closure.begin(), closure.end(), [&](const std::string& candidate) {
      return same_text(candidate, source_locale);
    });
    for (size_t i = 0; i < closure.size() + (source_listed ? 0 : 1); ++i) {
      auto outcome = try_candidate(graph, i < closure.size() ? closure[i] : source_locale, root, number, before, memo,
                                   outputs);
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      if (*outcome == Candidate::kResolved) return {};
    }
    return std::unexpected(missing_definition_error(graph, memo.missing));
  }

  auto found = search_fallback_graph(graph, requested, root, number, before, memo, outputs);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found) return {};
  // Every candidate of the closure is incomplete: the owner's source
  // locale comes last, unless the closure holds it (then it was found
  // incomplete already).
  auto source = try_candidate(graph, source_locale, root, number, before, memo, outputs);
  if (!source) return std::unexpected(std::move(source.error()));
  if (*source == Candidate::kResolved) return {};
  // The error is the last candidate's: listed, for this one failure.
  std::vector<std::string> closure{std::string(requested)};
  fallback_closure(graph, requested, closure);
  if (std::any_of(closure.begin(), closure.end(),
                  [&](const std::string& candidate) { return same_text(candidate, source_locale); })) {
    auto last = try_candidate(graph, closure.back(), root, number, before, memo, outputs);
    if (!last) return std::unexpected(std::move(last.error()));
    if (*last == Candidate::kResolved) vesk::stop("a candidate found incomplete resolves");
  }
  return std::unexpected(missing_definition_error(graph, memo.missing));
}

}  // namespace tolvo::i18n
