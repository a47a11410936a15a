// ftl: the Fluent parser and bundle on files.
//
//   ftl [--locale LOCALE] --format FILE [FILE...]
//
// Parses each FILE into its own bundle for LOCALE (default "en", isolation
// off) and prints, per message value and attribute in source order, one JSON
// line: {"file": FILE, "id": "msg" or "msg.attr", "text": the pattern
// formatted with every variable the pattern names set to the string
// "v:<name>", "errors": the number of errors collected}. Exits 1 when a file
// has syntax errors, 2 when one cannot be read.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_fluent/bundle.h"
#include "vesk_fluent/parser.h"
#include "vesk_json/writer.h"

namespace {

namespace fl = vesk::fluent;

// Every variable named in `pattern` (not through references).
void collect_variables(const fl::Pattern& pattern, fl::FluentArgs& args);

void collect_inline(const fl::InlineExpression& e, fl::FluentArgs& args);

void collect_expression(const fl::Expression& e, fl::FluentArgs& args) {
  if (const auto* select = std::get_if<fl::SelectExpression>(&e.value)) {
    collect_inline(select->selector, args);
    for (const fl::Variant& v : select->variants) collect_variables(v.value, args);
  } else {
    collect_inline(std::get<fl::InlineExpression>(e.value), args);
  }
}

void collect_arguments(const fl::CallArguments& call, fl::FluentArgs& args) {
  for (const auto& a : call.positional) collect_inline(a, args);
  for (const auto& n : call.named) collect_inline(n.value, args);
}

void collect_inline(const fl::InlineExpression& e, fl::FluentArgs& args) {
  if (const auto* variable = std::get_if<fl::VariableReference>(&e.value)) {
    std::string name(variable->id.name.text());
    args.set(name, "v:" + name);
  } else if (const auto* call = std::get_if<fl::FunctionReference>(&e.value)) {
    collect_arguments(call->arguments, args);
  } else if (const auto* term = std::get_if<fl::TermReference>(&e.value)) {
    if (term->arguments) collect_arguments(*term->arguments, args);
  } else if (const auto* placeable = std::get_if<fl::Placeable>(&e.value)) {
    collect_expression(*placeable->expression, args);
  }
}

void collect_variables(const fl::Pattern& pattern, fl::FluentArgs& args) {
  for (const fl::PatternElement& element : pattern.elements) {
    if (const auto* placeable = std::get_if<fl::Placeable>(&element.value)) {
      collect_expression(*placeable->expression, args);
    }
  }
}

void print(const std::string& path, const fl::FluentBundle& bundle, const std::string& id, const fl::Pattern& pattern) {
  fl::FluentArgs args;
  collect_variables(pattern, args);
  std::vector<fl::FormatError> errors;
  const std::string text = bundle.format_pattern(pattern, args, errors);
  std::string line = "{\"file\":";
  vesk::json::write_string(line, path);
  line += ",\"id\":";
  vesk::json::write_string(line, id);
  line += ",\"text\":";
  vesk::json::write_string(line, text);
  line += ",\"errors\":" + std::to_string(errors.size()) + "}\n";
  std::cout << line;
}

// Formats the messages of one file; its exit status.
int format_file(const std::string& path, const std::string& locale) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "ftl: cannot read " << path << "\n";
    return 2;
  }
  std::ostringstream text;
  text << file.rdbuf();
  const fl::ParseResult parsed = fl::parse_resource(fl::source_slice_from_str(text.str()));
  for (const fl::ParseError& error : parsed.errors) {
    std::cerr << path << ":" << error.start << ": " << error.text() << "\n";
  }
  fl::FluentBundle bundle(locale);
  bundle.set_use_isolating(false);
  for (const std::string& conflict : bundle.add_resource(parsed)) std::cerr << path << ": " << conflict << "\n";
  for (const fl::Entry& entry : parsed.resource.entries) {
    const auto* message = std::get_if<fl::Message>(&entry.value);
    if (message == nullptr) continue;
    const std::string id(message->id.name.text());
    if (message->value) print(path, bundle, id, *message->value);
    for (const fl::Attribute& attribute : message->attributes) {
      print(path, bundle, id + "." + std::string(attribute.id.name.text()), attribute.value);
    }
  }
  return parsed.errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  std::string locale = "en";
  bool files = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--locale" && i + 1 < argc) {
      locale = argv[++i];
    } else if (arg == "--format") {
      files = true;
    } else if (files) {
      paths.push_back(arg);
    } else {
      paths.clear();
      break;
    }
  }
  if (paths.empty()) {
    std::cerr << "usage: ftl [--locale LOCALE] --format FILE [FILE...]\n";
    return 2;
  }
  int status = 0;
  for (const std::string& path : paths) status = std::max(status, format_file(path, locale));
  return status;
}
