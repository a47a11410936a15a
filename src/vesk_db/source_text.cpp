// SourceText construction and equality.
#include "vesk_db/source_text.h"

namespace vesk::db {

// Builds, reads and compares SourceText values. Both factories move the content and any failure
// into one constant payload that copies share, so a view from python_text is valid while some copy
// lives.
SourceText SourceText::from_text(std::string text, std::optional<SourceReadError> failure) {
  return SourceText(std::make_shared<const Payload>(Payload{std::move(text), std::move(failure)}));
}

SourceText SourceText::from_notebook(NotebookDocument notebook, std::optional<SourceReadError> failure) {
  return SourceText(std::make_shared<const Payload>(
      Payload{std::make_unique<NotebookDocument>(std::move(notebook)), std::move(failure)}));
}

const NotebookDocument* SourceText::notebook() const {
  const auto* held = std::get_if<std::unique_ptr<NotebookDocument>>(&payload_->content);
  return held ? held->get() : nullptr;
}

std::string_view SourceText::python_text() const {
  if (const NotebookDocument* doc = notebook()) return doc->joined_source;
  return std::get<std::string>(payload_->content);
}

bool operator==(const SourceText& a, const SourceText& b) {
  if (a.same_handle(b)) return true;
  // The kinds must match before the contents are compared: python_text alone would equate a plain
  // text with a notebook of the same joined source.
  if (a.read_failure() != b.read_failure() || a.is_notebook() != b.is_notebook()) return false;
  if (a.is_notebook()) return *a.notebook() == *b.notebook();
  return a.python_text() == b.python_text();
}

}  // namespace vesk::db
