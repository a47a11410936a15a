// The documents the formatter writes for the installed Python library print
// the same with the printer's runs and without them: text, source markers
// and verbatim ranges, at the widths the formatter is used with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../vesk_formatter/printed_form.h"
#include "parsed_module.h"
#include "test_support/library_oracle.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_python_formatter/statement/module.h"

namespace {



TEST(PrinterRuns, LibraryModuleDocumentsPrintTheSameWithoutRuns) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  const std::vector<std::string> files = tolvo_test::python_files_below(*root);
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
      const std::string with_runs = vesk_test::printed_form(formatted->document, p.source, printer);
      printer.runs = false;
      const std::string without = vesk_test::printed_form(formatted->document, p.source, printer);
      EXPECT_EQ(with_runs, without) << files[i] << " at width " << width;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100u);
}

}  // namespace
