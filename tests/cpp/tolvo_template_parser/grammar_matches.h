// Test helpers: reading the matches of a template grammar run as strings.
#pragma once

#include <string>
#include <vector>

#include "tolvo_template_parser/grammar/template_grammar.h"

namespace tolvo::template_parser::testing {

/// The texts of every match of `rule`, in text order (outer before inner).
inline std::vector<std::string> texts_of(const TemplateMatchTree& tree, TemplateRule rule) {
  std::vector<std::string> out;
  for (const auto& record : tree.records())
    if (record.rule == rule) out.emplace_back(tree.text().substr(record.start, record.end - record.start));
  return out;
}

/// The match tree as "rule(inner inner ...)", rules by name; a match without
/// inner matches is its name alone.
inline std::string outline(const TemplateMatchTree& tree) {
  const auto& records = tree.records();
  std::string out;
  std::vector<uint32_t> open;  // `next` of each match whose inner matches are being written
  for (uint32_t i = 0; i < records.size(); ++i) {
    while (!open.empty() && open.back() == i) {
      out += ")";
      open.pop_back();
    }
    if (!out.empty() && out.back() != '(') out += " ";
    out += rule_name(records[i].rule);
    if (records[i].next > i + 1) {
      out += "(";
      open.push_back(records[i].next);
    }
  }
  out.append(open.size(), ')');
  return out;
}

}  // namespace tolvo::template_parser::testing
