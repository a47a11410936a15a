// SourceText: a file's text or notebook as the database read it, with the
// read failure, if any, recorded inside.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_notebook/notebook.h"

namespace vesk::db {

/// Why reading a file failed; the message is the reader's text.
struct SourceReadError {
  enum class Kind : uint8_t { NotebookUnreadable = 0, FileUnreadable = 1 };
  Kind kind;
  std::string message;

  friend bool operator==(const SourceReadError&, const SourceReadError&) = default;
};

/// The immutable result of reading one file: its text or its notebook, and
/// the read failure when there was one (the content is then empty text or
/// the empty notebook). Clones share one allocation through an atomic
/// reference count.
class SourceText {
 public:
  static SourceText from_text(std::string text, std::optional<SourceReadError> failure = std::nullopt);
  static SourceText from_notebook(NotebookDocument notebook, std::optional<SourceReadError> failure = std::nullopt);

  bool is_notebook() const { return std::holds_alternative<std::unique_ptr<NotebookDocument>>(payload_->content); }
  /// The notebook, for notebook content; null otherwise.
  const NotebookDocument* notebook() const;
  /// The Python text: the text itself, or a notebook's joined source.
  std::string_view python_text() const;
  const std::optional<SourceReadError>& read_failure() const { return payload_->read_failure; }

  /// Whether both share one allocation.
  bool same_handle(const SourceText& other) const { return payload_ == other.payload_; }
  /// The same allocation, or contents of the same kind and equal (text byte
  /// for byte, notebooks by notebook equality) and equal read failures.
  friend bool operator==(const SourceText& a, const SourceText& b);
  /// The memory accounting of a SourceText (memory_usage.h).
  friend size_t heap_bytes(const SourceText& text);

 private:
  struct Payload {
    std::variant<std::string, std::unique_ptr<NotebookDocument>> content;
    std::optional<SourceReadError> read_failure;
  };
  explicit SourceText(std::shared_ptr<const Payload> payload) : payload_(std::move(payload)) {}

  std::shared_ptr<const Payload> payload_;
};

}  // namespace vesk::db
