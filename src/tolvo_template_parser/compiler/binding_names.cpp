// Binding names: variable names in NFKC form, each once.
#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {

// Collects token texts in NFKC form, dropping repeats, and hands them out as strings or as a tuple
// of code values.
void BindingNames::add(const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    std::string name = vesk::to_nfkc(token.content);
    // Duplicates are judged after normalisation and the first occurrence keeps its place, so a, b,
    // a yields a, b.
    if (seen_.insert(name).second) names_.push_back(std::move(name));
  }
}

// Callable on an rvalue only, because it moves the collected names out.
CodeNode BindingNames::take() && { return code::names(std::move(names_)); }

std::vector<std::string> binding_names(const std::vector<Token>& tokens) {
  BindingNames names;
  names.add(tokens);
  return std::move(names).texts();
}

CodeNode binding_names_tuple(const std::vector<Token>& tokens) {
  BindingNames names;
  names.add(tokens);
  return std::move(names).take();
}

}  // namespace tolvo::template_parser
