// The documents the formatter writes for the installed Python library print
// the same with the printer's runs and without them: text, source markers
// and verbatim ranges, at the widths the formatter is used with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parsed_module.h"
#include "test_support/library_oracle.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_python_formatter/statement/module.h"

namespace {

// The .py files below `root`, sorted.
std::vector<std::string> python_files(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code status;
    if (it->path().extension() == ".py" && it->is_regular_file(status)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Everything a print gives, as one text.
std::string printed_form(const std::vector<vesk::FormatElement>& document, std::string_view source,
                         vesk::PrinterOptions options) {
  auto printed = vesk::print_document(document, source, options, source.size());
  if (!printed) return "error: " + vesk::display_text(printed.error());
  std::string form = printed->code + "\nmarkers:";
  for (const auto& marker : printed->source_markers)
    form += " " + std::to_string(marker.source) + ">" + std::to_string(marker.dest);
  form += "\nverbatim:";
  for (const auto& range : printed->verbatim_ranges)
    form += " " + std::to_string(range.start()) + ".." + std::to_string(range.end());
  return form;
}

TEST(PrinterRuns, LibraryModuleDocumentsPrintTheSameWithoutRuns) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  const std::vector<std::string> files = python_files(*root);
  const unsigned long step = tolvo_test::oracle_step(6);
  size_t compared = 0;
  for (size_t i = 0; i < files.size(); i += step) {
    std::ifstream in(files[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const uint16_t width : {88, 40}) {
      vesk::PythonFormatOptions options;
      options.line_width = width;
      options.source_positions = (i / step) % 2;  // markers in every other file
      tolvo_test::ParsedModule p(text, options);
      if (!p.parsed->errors.empty()) break;
      auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
      if (!formatted) break;
      vesk::PrinterOptions printer = options.printer_options();
      const std::string with_runs = printed_form(formatted->document, p.source, printer);
      printer.runs = false;
      const std::string without = printed_form(formatted->document, p.source, printer);
      EXPECT_EQ(with_runs, without) << files[i] << " at width " << width;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100u);
}

}  // namespace
