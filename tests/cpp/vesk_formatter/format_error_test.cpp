// Display and debug texts of the format and print errors.
#include <gtest/gtest.h>

#include "vesk_formatter/format_error.h"

namespace {

using vesk::FormatError;
using vesk::FoundInstead;
using vesk::GroupId;
using vesk::InvalidDocument;
using vesk::TagKind;

// Pins the exact display and debug wording of invalid-document, print and format errors. Tables
// pair an error with both of its texts, so rewording a message means changing its row as well. An
// invalid document is tested alone and also nested in the two other error types, which put their
// own words around its text. The last test covers the short debug forms and the indented
// multi-line form.
TEST(FormatErrorText, InvalidDocumentDisplay) {
  const struct {
    InvalidDocument error;
    const char* display;
    const char* debug;
  } cases[] = {
      {{InvalidDocument::StartEndTagMismatch{TagKind::Group, TagKind::Indent}},
       "Expected end tag of kind Group but found Indent.",
       "StartEndTagMismatch { start_kind: Group, end_kind: Indent }"},
      {{InvalidDocument::StartTagMissing{TagKind::Group}}, "End tag of kind Group without matching start tag.",
       "StartTagMissing { kind: Group }"},
      {{InvalidDocument::ExpectedStart{TagKind::Entry, FoundInstead::content()}},
       "Expected start tag of kind Entry but found non-tag element.",
       "ExpectedStart { expected_start: Entry, actual: Content }"},
      {{InvalidDocument::ExpectedStart{TagKind::BestFittingEntry, FoundInstead::start(TagKind::Group)}},
       "Expected start tag of kind BestFittingEntry but found start tag of kind Group.",
       "ExpectedStart { expected_start: BestFittingEntry, actual: Start(Group) }"},
      {{InvalidDocument::ExpectedStart{TagKind::Entry, FoundInstead::end(TagKind::Fill)}},
       "Expected start tag of kind Entry but found end tag of kind Fill.",
       "ExpectedStart { expected_start: Entry, actual: End(Fill) }"},
      {{InvalidDocument::ExpectedStart{TagKind::Entry, FoundInstead::end_of_document()}},
       "Expected start tag of kind Entry but at the end of document.",
       "ExpectedStart { expected_start: Entry, actual: EndOfDocument }"},
      {{InvalidDocument::UnknownGroupId{GroupId{12}}},
       "Encountered unknown group id #12. Ensure that the group with the id #12 exists and that the group is a "
       "parent of or comes before the element referring to it.",
       "UnknownGroupId { group_id: #12 }"},
  };
  // EXPECT does not end the test, so one run reports all rows that differ.
  for (const auto& c : cases) {
    EXPECT_EQ(vesk::display_text(c.error), c.display);
    EXPECT_EQ(vesk::debug_text(c.error), c.debug);
  }
}

TEST(FormatErrorText, PrintErrorAndFormatError) {
  // The same invalid document as in the table above, now wrapped: display gains the prefix
  // `Invalid document: ` and debug gains an enclosing `InvalidDocument(...)`.
  const vesk::PrintError print{{InvalidDocument::StartTagMissing{TagKind::Group}}};
  EXPECT_EQ(vesk::display_text(print), "Invalid document: End tag of kind Group without matching start tag.");
  EXPECT_EQ(vesk::debug_text(print), "InvalidDocument(StartTagMissing { kind: Group })");

  const struct {
    FormatError error;
    // Syntax messages appear here unchanged, with real quotes and line breaks. An invalid document
    // inside a format error also gets a closing request to report it, which the print error above
    // does not have.
    const char* display;
    // Debug text escapes the message instead: the quotes around `quote` gain backslashes and the
    // final line break becomes a backslash and an `n`.
    const char* debug;
  } cases[] = {
      {FormatError::syntax_error("Expected `#`"), "syntax error: Expected `#`",
       "SyntaxError { message: \"Expected `#`\" }"},
      {FormatError::syntax_error("a \"quote\"\n"), "syntax error: a \"quote\"\n",
       "SyntaxError { message: \"a \\\"quote\\\"\\n\" }"},
      {{FormatError::RangeError{vesk::TextRange(0, 10), vesk::TextRange(0, 5)}},
       "formatting range 0..10 is larger than syntax tree 0..5", "RangeError { input: 0..10, tree: 0..5 }"},
      {{InvalidDocument{InvalidDocument::StartTagMissing{TagKind::Fill}}},
       "Invalid document: End tag of kind Fill without matching start tag.\n\n This is an internal Vesk error. "
       "Please report if necessary.",
       "InvalidDocument(StartTagMissing { kind: Fill })"},
      {{FormatError::PoorLayout{}},
       "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an internal "
       "Vesk error. Please report if necessary.",
       "PoorLayout"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk::display_text(c.error), c.display);
    EXPECT_EQ(vesk::debug_text(c.error), c.debug);
  }
}

TEST(FormatErrorText, DebugForms) {
  EXPECT_EQ(vesk::debug_text(FoundInstead::content()), "Content");
  // Start and end carry the tag kind in parentheses; plain content and the end of the document
  // have no kind to show.
  EXPECT_EQ(vesk::debug_text(FoundInstead::start(TagKind::Group)), "Start(Group)");
  EXPECT_EQ(vesk::debug_text(FoundInstead::end(TagKind::Group)), "End(Group)");
  EXPECT_EQ(vesk::debug_text(FoundInstead::end_of_document()), "EndOfDocument");
  // Only the inner error is named here, without an `InvalidDocument(...)` around it, because the
  // value is not wrapped in a print or format error.
  EXPECT_EQ(vesk::debug_text(InvalidDocument{InvalidDocument::UnknownGroupId{GroupId{3}}}),
            "UnknownGroupId { group_id: #3 }");
  // The multi-line form puts every field on a line of its own.
  const FormatError nested{InvalidDocument{InvalidDocument::ExpectedStart{TagKind::Entry, FoundInstead::start(TagKind::Fill)}}};
  // Passing true selects the multi-line form. Each nesting level indents by four more spaces, and
  // each nested item ends with a comma, even the last one, while the outermost parenthesis has
  // none. So `Start(Fill)` takes three lines.
  EXPECT_EQ(vesk::debug_text(nested, true),
            "InvalidDocument(\n"
            "    ExpectedStart {\n"
            "        expected_start: Entry,\n"
            "        actual: Start(\n"
            "            Fill,\n"
            "        ),\n"
            "    },\n"
            ")");
}

}  // namespace
