// The notebook reader: its messages, real notebooks made from the Python
// library checked against Python's json and jsonschema, and deep input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "test_support/command_output.h"
#include "test_support/file_text.h"
#include "test_support/library_oracle.h"
#include "test_support/small_stack.h"
#include "vesk_notebook/reader.h"

namespace {

using vesk::JsonValue;
using vesk::NotebookReadError;
using Kind = NotebookReadError::Kind;

const std::string kNotJson =
    "Expected a Jupyter Notebook, which must be internally stored as JSON, but this file isn't valid JSON: ";
const std::string kSchema = "This file does not match the schema expected of Jupyter Notebooks: ";

// The base for the trailing-characters case. It has the four top-level keys and no cells, so the
// appended " x" is what gets the text refused.
const char* kMinimal = R"({"cells": [], "metadata": {}, "nbformat": 4, "nbformat_minor": 5})";

// Pastes the cell in as raw text without checking it, so a test can pass a cell that breaks the
// schema. The minor version is 5, which makes `id` required, so cells meant to be accepted must
// carry one.
std::string notebook_with_cell(const std::string& cell) {
  return R"({"cells": [)" + cell + R"(], "metadata": {}, "nbformat": 4, "nbformat_minor": 5})";
}

TEST(ReaderTest, RefusalsAndTheirMessages) {
  // One refused input with the kind of its error and two parts of its message. The full message is
  // not spelled out, so the parser's wording may change outside those parts.
  struct Case {
    std::string text;
    Kind kind;
    std::string starts;  // the message starts with this
    std::string holds;   // and holds this
  };
  // The rows also fix the order of the checks: JSON first, then the format number, then the
  // schema. `{"nbformat": -1}` lacks `cells` but is still reported as the wrong format. 4.0 is not
  // taken as format 4 but as a schema mismatch. Columns count from 1: in `{"cells": [}` the
  // bracket is character 11, so the unexpected brace is at column 12.
  const Case cases[] = {
      {"{\"cells\": [}", Kind::NotJson, kNotJson, " at line 1 column 12"},
      {"", Kind::NotJson, kNotJson, "unexpected end of input"},
      {std::string(kMinimal) + " x", Kind::NotJson, kNotJson, "trailing characters"},
      {"{\"cells\": [], \"cells\": []}", Kind::NotJson, kNotJson, "duplicate key \"cells\""},
      {"{\"metadata\": {\"t\": \"\xFF\"}}", Kind::NotJson, kNotJson, "invalid UTF-8 at line 1 column 21"},
      {R"({"nbformat": 3, "nbformat_minor": 0, "worksheets": []})", Kind::WrongFormat,
       "Expected Jupyter Notebook format 4, found: 3", ""},
      {R"({"nbformat": -1})", Kind::WrongFormat, "Expected Jupyter Notebook format 4, found: -1", ""},
      {R"({"nbformat": 4.0, "nbformat_minor": 5, "cells": [], "metadata": {}})", Kind::SchemaMismatch, kSchema,
       "`nbformat`"},
      {R"({"metadata": {}, "nbformat": 4, "nbformat_minor": 5})", Kind::SchemaMismatch, kSchema,
       "missing field `cells`"},
      {"[]", Kind::SchemaMismatch, kSchema, "JSON object"},
      {notebook_with_cell(R"({"cell_type": "code", "id": "a", "metadata": {}, "source": 3, "outputs": [],
                              "execution_count": null})"),
       Kind::SchemaMismatch, kSchema, "`cells[0].source`: expected a string or an array of strings"},
      {notebook_with_cell(R"({"cell_type": "heading", "id": "a", "metadata": {}, "source": ""})"), Kind::SchemaMismatch,
       kSchema, "`cells[0].cell_type`"},
      {notebook_with_cell(R"({"cell_type": "markdown", "metadata": {}, "source": ""})"), Kind::SchemaMismatch, kSchema,
       "`cells[0]`: missing field `id`"},
      {notebook_with_cell(R"({"cell_type": "code", "id": "a", "metadata": {}, "source": "", "outputs": [
                                {"output_type": "stream", "name": "stdout"}], "execution_count": 1})"),
       Kind::SchemaMismatch, kSchema, "`cells[0].outputs[0]`: missing field `text`"},
  };
  for (const Case& c : cases) {
    auto doc = vesk::read_notebook_json(c.text);
    // Stops the test if a text is accepted, because `error()` on the next line may be read only
    // when there is no document.
    ASSERT_FALSE(doc.has_value()) << c.text;
    const std::string message = doc.error().message();
    EXPECT_EQ(doc.error().kind(), c.kind) << c.text << ": " << message;
    EXPECT_TRUE(message.starts_with(c.starts)) << message;
    // For the two wrong-format rows `holds` is empty. `find("")` returns 0, so the check passes
    // and the prefix alone decides.
    EXPECT_NE(message.find(c.holds), std::string::npos) << message;
  }
}

TEST(ReaderTest, MessageRulesOfEveryKind) {
  EXPECT_EQ(NotebookReadError::io({vesk::IoErrorKind::NotFound, "No such file"}).message(), "No such file");
  EXPECT_EQ(NotebookReadError::json({"bad", 2, 5}).message(), "bad at line 2 column 5");
  EXPECT_EQ(NotebookReadError::json({"bad", 0, 5}).message(), "bad");
  EXPECT_EQ(NotebookReadError::not_json({"bad", 1, 1}).message(), kNotJson + "bad at line 1 column 1");
  EXPECT_EQ(NotebookReadError::schema_mismatch({"missing", 0, 0}).message(), kSchema + "missing");
  EXPECT_EQ(NotebookReadError::wrong_format(3).message(), "Expected Jupyter Notebook format 4, found: 3");
}

TEST(ReaderTest, ReadsCellsAndMetadata) {
  const std::string text = R"({
 "cells": [
  {"cell_type": "code", "execution_count": 3, "id": "c1",
   "metadata": {"vscode": {"languageId": "R"}, "x": 1.0},
   "outputs": [{"output_type": "execute_result", "data": {"text/plain": "3", "application/json": {"a": [1]}},
                "metadata": {}, "execution_count": 3}],
   "source": ["x = 1\n", "y = 2"]},
  {"cell_type": "markdown", "id": "m1", "metadata": {}, "source": "# T",
   "attachments": {"a.png": {"image/png": "aGk="}}},
  {"cell_type": "raw", "id": "r1", "metadata": {"format": "text/plain"}, "source": ""},
  {"cell_type": "code", "execution_count": null, "id": "c2", "metadata": {}, "outputs": [], "source": "z = 3"}
 ],
 "metadata": {"kernelspec": {"name": "python3", "display_name": "Python 3"}, "title": "T", "extra": [1, 2]},
 "nbformat": 4, "nbformat_minor": 5
})";
  auto doc = vesk::read_notebook_json(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  ASSERT_EQ(doc->cells.size(), 4u);
  const auto& first = std::get<vesk::CodeCell>(doc->cells[0]);
  EXPECT_EQ(first.execution_count, 3);
  EXPECT_EQ(first.id, "c1");
  // The language is taken from `vscode.languageId`. The next line checks that the `vscode` entry
  // also stays in `entries`, so nothing of the cell's metadata is lost.
  EXPECT_EQ(first.metadata.language, "R");
  EXPECT_NE(first.metadata.entries.find("vscode"), nullptr);
  EXPECT_EQ(first.outputs.size(), 1u);
  // A source given as an array stays a vector with its line breaks kept, while a string stays a
  // string. `std::get` throws if the reader turned one form into the other.
  EXPECT_EQ(std::get<std::vector<std::string>>(first.source), (std::vector<std::string>{"x = 1\n", "y = 2"}));
  EXPECT_TRUE(std::get<vesk::MarkdownCell>(doc->cells[1]).attachments.has_value());
  EXPECT_FALSE(std::get<vesk::RawCell>(doc->cells[2]).attachments.has_value());
  // A JSON null reads as no count. The first cell shows the other case, with its count of 3.
  EXPECT_FALSE(std::get<vesk::CodeCell>(doc->cells[3]).execution_count.has_value());
  EXPECT_EQ(doc->metadata.title, "T");
  EXPECT_TRUE(doc->metadata.kernelspec.has_value());
  EXPECT_FALSE(doc->metadata.language_info.has_value());
  // Four keys were given, counting those inside `kernelspec` as one: `kernelspec` and `title`
  // moved to their own fields, so of the notebook's metadata just `extra` is left here.
  EXPECT_EQ(doc->metadata.entries.size(), 1u);
  EXPECT_EQ(doc->code_cell_indices, (std::vector<uint32_t>{3}));  // the first cell is R
  // The joined text holds just the cells listed in `code_cell_indices`, and a line break is added
  // after "z = 3", which has none of its own.
  EXPECT_EQ(doc->joined_source, "z = 3\n");
  EXPECT_FALSE(doc->reader_flag);
  // The same notebook is read with and without a final line break, and that alone switches the
  // flag.
  EXPECT_TRUE(vesk::read_notebook_json(text + "\n")->reader_flag);
  // The two texts differ only after the closing brace, so this holds because the flag takes part
  // in document equality.
  EXPECT_NE(*vesk::read_notebook_json(text + "\n"), *doc);

  // Before format 4.5 identifiers are optional and none is made.
  auto old = vesk::read_notebook_json(
      R"({"cells": [{"cell_type": "markdown", "metadata": {}, "source": ""}], "metadata": {}, "nbformat": 4,
          "nbformat_minor": 4})");
  ASSERT_TRUE(old.has_value()) << old.error().message();
  EXPECT_FALSE(std::get<vesk::MarkdownCell>(old->cells[0]).id.has_value());
}

// --- Notebooks made from the Python library --------------------------------

using tolvo::test_support::read_file;

// Turns a source back into the JSON shape it was read from, a string or an array. A reader that
// joined the lines of an array would therefore fail the comparison with Python's value.
JsonValue source_json(const vesk::CellSource& source) {
  if (const auto* text = std::get_if<std::string>(&source)) return JsonValue(*text);
  vesk::JsonArray lines;
  for (const std::string& line : std::get<std::vector<std::string>>(source)) lines.emplace_back(line);
  return JsonValue(std::move(lines));
}

// Undoes the reader's split of the metadata. It copies `entries` and adds back the fields that are
// set, so the result can be compared with the whole object Python saw. A new typed field in
// `NotebookMetadata` has to be added here too, or notebooks that use it will compare unequal.
JsonValue metadata_json(const vesk::NotebookMetadata& metadata) {
  vesk::JsonObject out = metadata.entries;
  if (metadata.kernelspec) out.add("kernelspec", *metadata.kernelspec);
  if (metadata.language_info) out.add("language_info", *metadata.language_info);
  if (metadata.orig_nbformat) out.add("orig_nbformat", *metadata.orig_nbformat);
  if (metadata.title) out.add("title", *metadata.title);
  if (metadata.authors) out.add("authors", *metadata.authors);
  return JsonValue(std::move(out));
}

JsonValue optional_json(const std::optional<std::string>& text) { return text ? JsonValue(*text) : JsonValue(); }

// The results of `find` are dereferenced without a check, so the expectation file must hold each
// key read for the cell's kind, with null where the notebook has no value.
void expect_cell(const vesk::NotebookCell& cell, const JsonValue& want, const std::string& where) {
  const vesk::JsonObject& w = want.as_object();
  // Compares the position of the cell's type in the variant with a number written by the corpus
  // script. Reordering the alternatives of `NotebookCell` means changing the script as well.
  EXPECT_EQ(cell.index(), w.find("kind")->as_unsigned()) << where;
  EXPECT_EQ(optional_json(vesk::cell_id(cell)), *w.find("id")) << where;
  EXPECT_EQ(source_json(vesk::cell_source(cell)), *w.find("source")) << where;
  std::visit(
      [&](const auto& c) {
        EXPECT_EQ(JsonValue(c.metadata.entries), *w.find("metadata")) << where;
        // The branch must be chosen at compile time because `outputs` and `attachments` are not
        // members of the same cell types. `c` is a const reference, so its type is decayed before
        // the comparison.
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, vesk::CodeCell>) {
          EXPECT_EQ(JsonValue(vesk::JsonArray(c.outputs)), *w.find("outputs")) << where;
          const JsonValue count = c.execution_count ? JsonValue::from_integer(*c.execution_count) : JsonValue();
          EXPECT_EQ(count, *w.find("execution_count")) << where;
        } else {
          EXPECT_EQ(c.attachments.value_or(JsonValue()), *w.find("attachments")) << where;
        }
      },
      cell);
}

TEST(ReaderTest, NotebooksOfTheLibraryAgreeWithPythonAndJsonSchema) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  // One folder per process: work trees that run their tests at the same
  // time must not write into or remove each other's corpus.
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("vesk_notebook_corpus_" + std::to_string(getpid()));
  // Process numbers are reused, so an earlier run that stopped halfway may have left a folder of
  // this name.
  std::filesystem::remove_all(dir);
  const std::string made = tolvo_test::python_output(VESK_NOTEBOOK_ORACLE_DIR "/notebook_corpus.py corpus " +
                                                      dir.string() + " " + std::to_string(tolvo_test::oracle_step(5)) +
                                                      " " + *root);
  // `atoi` gives 0 for output that does not start with a number, so an empty answer or an error
  // text fails here rather than leaving the loop with nothing to check.
  ASSERT_GT(std::atoi(made.c_str()), 10) << "the corpus script failed (is nbformat installed?)";
  size_t notebooks = 0, mutations = 0, refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".ipynb")) continue;
    const std::string text = read_file(entry.path());
    // Six is the length of ".ipynb": the expectation for `a.ipynb` is in `a.expect.json`.
    auto expected = vesk::parse_json(read_file(dir / (name.substr(0, name.size() - 6) + ".expect.json")));
    ASSERT_TRUE(expected.has_value()) << name;
    const vesk::JsonObject& want = expected->as_object();
    auto doc = vesk::read_notebook_json(text);
    // For a mutated notebook just the verdict is compared: the reader must accept it exactly when
    // the expectation says it is valid. The contents are not looked at.
    if (name.find(".mut-") != std::string::npos) {
      ++mutations;
      refused += !doc.has_value();
      EXPECT_EQ(doc.has_value(), want.find("valid")->as_boolean())
          << name << " (" << want.find("mutation")->as_string() << "): "
          << (doc ? "accepted" : doc.error().message());
      continue;
    }
    ++notebooks;
    ASSERT_TRUE(doc.has_value()) << name << ": " << doc.error().message();
    const vesk::JsonArray& cells = want.find("cells")->as_array();
    ASSERT_EQ(doc->cells.size(), cells.size()) << name;
    for (size_t i = 0; i < cells.size(); ++i) expect_cell(doc->cells[i], cells[i], name + " cell " + std::to_string(i));
    EXPECT_EQ(metadata_json(doc->metadata), *want.find("metadata")) << name;
    EXPECT_EQ(doc->nbformat_minor, 5);
    EXPECT_EQ(doc->reader_flag, want.find("reader_flag")->as_boolean()) << name;
    EXPECT_EQ(doc->joined_source, want.find("joined_source")->as_string()) << name;
    std::vector<uint32_t> indices;
    for (const JsonValue& i : want.find("code_cell_indices")->as_array()) indices.push_back(static_cast<uint32_t>(i.as_unsigned()));
    EXPECT_EQ(doc->code_cell_indices, indices) << name;
    // The last boundary is the end of the joined text. Without code cells it is 0, whatever the
    // joined text holds.
    EXPECT_EQ(doc->cell_boundaries.back(), doc->code_cell_indices.empty() ? 0 : doc->joined_source.size()) << name;
    // Reading is deterministic, and a rebuilt document equals its source.
    EXPECT_EQ(*vesk::read_notebook_json(text), *doc);
    // Passes the reader's own parts back in, so derived fields such as the joined source and the
    // indices must come out the same from `build_notebook` as from the reader.
    EXPECT_EQ(vesk::build_notebook(doc->cells, doc->metadata, 4, 5, doc->reader_flag), *doc);
  }
  EXPECT_GT(notebooks, 10u);
  EXPECT_GT(refused, 0u);
  // At least one mutation has to be accepted and, by the line before, at least one refused.
  // Otherwise a reader that always gave the same verdict could pass.
  EXPECT_GT(mutations, refused);
  std::filesystem::remove_all(dir);
}

// --- Deep input ---------------------------------------------------------------

TEST(ReaderTest, DeeplyNestedOutputOnASmallStack) {
  constexpr int kDepth = 1'000'000;
  const std::string text =
      notebook_with_cell(R"({"cell_type": "code", "id": "a", "metadata": {}, "source": "x", "execution_count": 1,
                             "outputs": [{"output_type": "display_data", "data": {}, "metadata": {"deep": )" +
                         std::string(kDepth, '[') + std::string(kDepth, ']') + "}}]}");
  // The stack has 262,144 bytes for 1,000,000 levels, less than one byte per level, so a call per
  // level would overflow it. Reading, copying, comparing and destroying all happen inside the
  // lambda, and each must therefore work without recursion.
  tolvo_test::run_with_stack(256 * 1024, [&] {
    auto doc = vesk::read_notebook_json(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    vesk::NotebookDocument copy = *doc;
    EXPECT_EQ(copy, *doc);
    // Empties the outputs of the copy, which drops its deep value. The next line shows that the
    // original still has its own.
    std::get<vesk::CodeCell>(copy.cells[0]).outputs.clear();
    EXPECT_NE(copy, *doc);
  });
}

}  // namespace
