// Pattern facts of a catalog.
#include "tolvo_i18n/compiler/pattern_facts.h"

#include <algorithm>
#include <limits>

#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {

namespace fl = vesk::fluent;

namespace {

// The output a message reference names, made in its place in the table.
void add_reference(PatternFactTable& table, std::string_view id, std::string_view attribute) {
  OutputKey& key = table.references.emplace_back();
  key.message_id.assign(id);
  if (!attribute.empty()) key.attribute.emplace(attribute);
}

// Lists of names up to this long lose their repeats by comparing each
// with the ones kept.
constexpr size_t kFewNames = 8;

using Names = std::vector<std::string_view>;

// The names of [first, last) sorted and unique; returns the end of the
// distinct ones. Most patterns use one variable or none, or one variable
// more than once (a selector and the variants it picks from): the repeats
// of a short list are dropped first, and only distinct names are sorted.
Names::iterator sort_distinct(Names::iterator first, Names::iterator last) {
  if (last - first > 1 && static_cast<size_t>(last - first) <= kFewNames) {
    auto kept = first + 1;
    for (auto name = first + 1; name != last; ++name) {
      bool seen = false;
      for (auto earlier = first; earlier != kept && !seen; ++earlier) seen = same_text(*name, *earlier);
      if (!seen) *kept++ = *name;
    }
    last = kept;
  }
  if (last - first > 1) {
    std::sort(first, last);
    last = std::unique(first, last);
  }
  return last;
}

// Closes `entry`, whose terms and references were appended from
// `terms_at` and `references_at` on: its variables, gathered in `scratch`,
// follow sorted and unique.
void finish_entry(PatternFactTable& table, PatternFactTable::Entry& entry, size_t terms_at, size_t references_at,
                  Names& scratch) {
  scratch.erase(sort_distinct(scratch.begin(), scratch.end()), scratch.end());
  const size_t term_count = table.names.size() - terms_at;
  for (const std::string_view name : scratch) table.names.push_back(name);
  if (table.names.size() > std::numeric_limits<uint32_t>::max() ||
      table.references.size() > std::numeric_limits<uint32_t>::max())
    vesk::stop("pattern facts exceed their index range");
  entry.terms = static_cast<uint32_t>(terms_at);
  entry.term_count = static_cast<uint32_t>(term_count);
  entry.variables = static_cast<uint32_t>(terms_at + term_count);
  entry.variable_count = static_cast<uint32_t>(scratch.size());
  entry.references = static_cast<uint32_t>(references_at);
  entry.reference_count = static_cast<uint32_t>(table.references.size() - references_at);
}

}  // namespace

void add_pattern_facts(PatternFactTable& table, const fl::Pattern& pattern, PatternFactTable::Entry& entry,
                       std::vector<std::string_view>& scratch) {
  scratch.clear();
  const size_t terms_at = table.names.size();
  const size_t references_at = table.references.size();
  for_each_inline_expression(pattern, [&](const fl::InlineExpression& expression) {
    if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value)) {
      scratch.push_back(variable->id.name.text());
    } else if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
      table.names.push_back(term->id.name.text());
    } else if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
      add_reference(table, message->id.name.text(),
                    message->attribute ? message->attribute->name.text() : std::string_view());
    }
  });
  finish_entry(table, entry, terms_at, references_at, scratch);
}

std::shared_ptr<const PatternFactTable> build_pattern_facts(const fl::ParseResult& parse) {
  auto table = std::make_shared<PatternFactTable>();
  const std::vector<fl::PatternReference>& references = parse.pattern_references;
  const std::vector<size_t>& ends = parse.pattern_reference_ends;
  // Every name and output comes from one reference: bounding the
  // references bounds every index below.
  if (references.size() > std::numeric_limits<uint32_t>::max()) vesk::stop("pattern facts exceed their index range");
  size_t message_references = 0;
  for (const fl::PatternReference& reference : references)
    message_references += reference.kind == fl::PatternReference::Kind::kMessage;
  table->names.reserve(references.size() - message_references);
  table->references.reserve(message_references);
  table->patterns.reserve(ends.size());
  Names& names = table->names;
  size_t at = 0;
  for (const size_t end : ends) {
    // The terms and message references in walk order, then the variables
    // after the terms, sorted and unique: a pattern without variables (most
    // of them) is read once, one with a single variable takes no sort.
    const auto terms_at = static_cast<uint32_t>(names.size());
    const auto references_at = static_cast<uint32_t>(table->references.size());
    size_t variables = 0;
    for (size_t i = at; i < end; ++i) {
      const fl::PatternReference& reference = references[i];
      switch (reference.kind) {
        case fl::PatternReference::Kind::kVariable:
          ++variables;
          break;
        case fl::PatternReference::Kind::kTerm:
          names.push_back(reference.id);
          break;
        case fl::PatternReference::Kind::kMessage:
          add_reference(*table, reference.id, reference.attribute);
          break;
      }
    }
    const auto variables_at = static_cast<uint32_t>(names.size());
    if (variables != 0) {
      for (size_t i = at; i < end; ++i) {
        if (references[i].kind == fl::PatternReference::Kind::kVariable) names.push_back(references[i].id);
      }
      if (variables > 1) names.erase(sort_distinct(names.begin() + variables_at, names.end()), names.end());
    }
    at = end;
    table->patterns.push_back(PatternFactTable::Entry{
        .variables = variables_at,
        .variable_count = static_cast<uint32_t>(names.size() - variables_at),
        .terms = terms_at,
        .term_count = variables_at - terms_at,
        .references = references_at,
        .reference_count = static_cast<uint32_t>(table->references.size() - references_at)});
  }
  return table;
}

}  // namespace tolvo::i18n
