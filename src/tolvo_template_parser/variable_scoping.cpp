// Variable scoping: the refusal of variables that shadow names already in
// use.
#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/name_table.h"
#include "tolvo_template_parser/node_assembly.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/nfkc.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

/// ASCII text is its own NFKC form.
bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The bit of `name` in the filter of candidate names.
constexpr size_t kFilterBits = 1024;
size_t filter_bit(std::string_view name) {
  if (name.empty()) return 0;
  return (name.size() * 131 + static_cast<unsigned char>(name.front()) * 7 + static_cast<unsigned char>(name.back())) %
         kFilterBits;
}

std::string owner_label(std::string_view tag_name) { return "tag '<" + vesk::bounded_quote(tag_name) + ">'"; }

std::string shadowing_message(const Token& variable, std::string_view owner) {
  return "Cannot define variable '" + vesk::bounded_quote(variable.content) + "' in " + vesk::bounded_quote(owner) +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

/// The NFKC forms of names, as views: an ASCII name (nearly every one) is its
/// own form and is viewed where it lies; the others are kept here, in a
/// deque so that the views stay put as forms are added.
class NormalNames {
 public:
  std::string_view of(std::string_view name) {
    if (is_ascii(name)) return name;
    return owned_.emplace_back(vesk::to_nfkc(name));
  }

 private:
  std::deque<std::string> owned_;
};

}  // namespace

void ShadowingCheck::add_node(const HtmlStartTag& tag, const SharedList<Token>& introduced, bool opens_body,
                              const ParserContext& context) {
  const int32_t parent = open_.empty() ? -1 : open_.back();
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, bool>> nested;
  const NestedTemplateVariables& nested_variables = *context.nested_template_variables;
  if (!nested_variables.empty()) {
    const bool host = is_c_for_host(tag, introduced);
    for (const HtmlAttr& attr : tag.attrs.flat()) {
      const std::pair<uint64_t, uint64_t> key{attr.token.start_index, attr.token.end_index};
      auto found = nested_variables.find(key);
      if (found != nested_variables.end() && !found->second.empty())
        nested.emplace_back(key, host && !is_control_attribute(attr.key.content));
    }
  }
  int32_t own = parent;
  if (!introduced.empty() || !nested.empty()) {
    VESK_ASSERT(records_.size() < INT32_MAX);
    own = static_cast<int32_t>(records_.size());
    records_.push_back(Record{introduced, tag.name.content, std::move(nested), parent, opens_body});
  }
  if (opens_body) open_.push_back(own);
}

bool ShadowingCheck::take_over(const ShadowingCheck& previous, size_t first, size_t end, int32_t previous_enclosing,
                               int64_t bytes) {
  const auto base = static_cast<int64_t>(records_.size());
  for (size_t i = first; i < end; ++i) {
    const int32_t parent = previous.records_[i].parent;
    if (parent < static_cast<int64_t>(first) && parent != previous_enclosing) return false;
  }
  VESK_ASSERT(base + static_cast<int64_t>(end - first) < INT32_MAX);
  for (size_t i = first; i < end; ++i) {
    Record record = previous.records_[i];
    record.parent = record.parent < static_cast<int64_t>(first)
                        ? enclosing()
                        : static_cast<int32_t>(record.parent - static_cast<int64_t>(first) + base);
    for (auto& nested : record.nested) {
      nested.first.first += static_cast<uint64_t>(bytes);
      nested.first.second += static_cast<uint64_t>(bytes);
    }
    records_.push_back(std::move(record));
  }
  return true;
}

std::expected<void, TemplateParseError> ShadowingCheck::check(const Template& t, const ParserContext& context,
                                                             const ShadowingCheck* previous) {
  if (records_.empty()) return {};
  // Only names that some node introduces can clash with a read of the
  // template: those names are gathered first, then one pass over the reads
  // marks the ones in use. A template reads far more names than it
  // introduces, so no read is copied or stored. Names are views of the
  // variables' tokens (which the records and the context keep alive) or of
  // their NFKC forms in `normal`.
  NormalNames normal;
  size_t count = 0;
  for (const Record& record : records_) {
    count += record.variables.size();
    for (const auto& nested : record.nested) count += context.nested_template_variables->at(nested.first).size();
  }
  std::vector<std::string_view> candidates;
  candidates.reserve(count);
  NameTable<size_t> positions(count);  // each candidate's place in `candidates`
  // The candidate of each variable of the records, in the order the
  // records list them (their own, then those of their nested templates).
  std::vector<size_t> variable_candidates;
  variable_candidates.reserve(count);
  const auto add_candidate = [&](const Token& variable) {
    const std::string_view name = normal.of(variable.content);
    if (const size_t* found = positions.find(name)) {
      variable_candidates.push_back(*found);
      return;
    }
    candidates.push_back(name);
    positions.add(name, candidates.size() - 1);
    variable_candidates.push_back(candidates.size() - 1);
  };
  for (const Record& record : records_) {
    for (const Token& variable : record.variables) add_candidate(variable);
    for (const auto& nested : record.nested)
      for (const Token& variable : context.nested_template_variables->at(nested.first)) add_candidate(variable);
  }
  // Most reads are of no candidate: a bit per length and end bytes, set for
  // each candidate, turns them away before the table is searched.
  std::array<uint64_t, kFilterBits / 64> filter{};
  for (const std::string_view name : candidates)
    filter[filter_bit(name) / 64] |= uint64_t{1} << (filter_bit(name) % 64);
  std::vector<char> read(candidates.size(), 0);  // per candidate: whether the template reads it
  std::string nfkc;
  // The candidate a name is, if any.
  const auto position_of = [&](std::string_view name) -> const size_t* {
    if (!is_ascii(name)) {
      nfkc = vesk::to_nfkc(name);
      name = nfkc;
    }
    const size_t bit = filter_bit(name);
    if ((filter[bit / 64] >> (bit % 64) & 1) == 0) return nullptr;
    return positions.find(name);
  };
  if (candidates.size() <= 64) {
    // Candidate i is bit i: the fold gives the candidates the template
    // reads, and the lists a check over the same candidates already folded
    // (those of bodies a reparse took over) are not read again.
    candidates_.assign(candidates.begin(), candidates.end());
    fold_generation_ = previous != nullptr && previous->fold_generation_ != 0 && previous->candidates_ == candidates_
                           ? previous->fold_generation_
                           : new_fold_generation();
    const uint64_t bits = t.used_variables.fold_names(
        fold_generation_,
        [&](const Token& used) {
          const size_t* position = position_of(used.content);
          return position == nullptr ? uint64_t{0} : uint64_t{1} << *position;
        },
        [&](const NameSet& left_out) {
          uint64_t out = 0;
          for (const std::string& name : left_out.names)
            if (const size_t* position = position_of(name)) out |= uint64_t{1} << *position;
          return out;
        });
    for (size_t i = 0; i < candidates.size(); ++i) read[i] = static_cast<char>(bits >> i & 1);
  } else {
    for (const Token& used : t.used_variables)
      if (const size_t* position = position_of(used.content)) read[*position] = 1;
  }
  // The records come in source order, each after its enclosing ones: the
  // scope holds the candidates introduced by the chain of records that
  // enclose the current one, each chain entry with the scope's size before
  // its names. Every introduced name is a candidate, so the names in scope
  // are counted per candidate.
  std::vector<size_t> scope;
  std::vector<uint32_t> in_scope(candidates.size(), 0);
  // Per candidate: the last record that introduced it (a name introduced
  // twice by one record is refused).
  std::vector<size_t> introduced_by(candidates.size(), records_.size());
  std::vector<std::pair<int32_t, size_t>> chain;
  std::vector<size_t> introduced;
  size_t next = 0;  // the next record variable's place in `variable_candidates`
  for (size_t index = 0; index < records_.size(); ++index) {
    const Record& record = records_[index];
    while (!chain.empty() && chain.back().first != record.parent) {
      for (size_t kept = chain.back().second; scope.size() > kept; scope.pop_back()) --in_scope[scope.back()];
      chain.pop_back();
    }

    introduced.clear();
    for (const Token& variable : record.variables) {
      const size_t candidate = variable_candidates[next++];
      if (introduced_by[candidate] == index)
        return std::unexpected(error_at_token(context, variable,
                                              "Cannot define variable '" + vesk::bounded_quote(variable.content) +
                                              "' more than once in " +
                                                  owner_label(record.tag_name) +
                                                  ". Use a distinct name for each binding."));
      if (read[candidate] != 0 || in_scope[candidate] != 0)
        return std::unexpected(
            error_at_token(context, variable, shadowing_message(variable, owner_label(record.tag_name))));
      introduced.push_back(candidate);
      introduced_by[candidate] = index;
    }

    for (const auto& [key, inner] : record.nested) {
      for (const Token& variable : context.nested_template_variables->at(key)) {
        const size_t candidate = variable_candidates[next++];
        if (read[candidate] != 0 || in_scope[candidate] != 0 || (inner && introduced_by[candidate] == index))
          return std::unexpected(
              error_at_token(context, variable, shadowing_message(variable, "nested template attribute")));
      }
    }

    if (record.opens_body) {
      chain.emplace_back(static_cast<int32_t>(index), scope.size());
      for (const size_t candidate : introduced) {
        scope.push_back(candidate);
        ++in_scope[candidate];
      }
    }
  }
  return {};
}

}  // namespace tolvo::template_parser
