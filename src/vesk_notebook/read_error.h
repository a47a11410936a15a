// The errors of reading a file or a notebook, as hosts of the source
// database report them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "vesk_notebook/json_parser.h"

namespace vesk {

/// The standard kinds of I/O error.
enum class IoErrorKind : uint8_t {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  Unsupported,
  OutOfMemory,
  Interrupted,
  IsADirectory,
  NotADirectory,
  Other,
};

/// An I/O error: its kind and the description its message is.
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string description;

  friend bool operator==(const IoError&, const IoError&) = default;
};

/// Why a notebook could not be read.
class NotebookReadError {
 public:
  enum class Kind : uint8_t { Io, Json, NotJson, SchemaMismatch, WrongFormat };

  static NotebookReadError io(IoError error) { return {Kind::Io, std::move(error)}; }
  /// A JSON error of another origin than the reader's syntax check.
  static NotebookReadError json(JsonError error) { return {Kind::Json, std::move(error)}; }
  static NotebookReadError not_json(JsonError error) { return {Kind::NotJson, std::move(error)}; }
  static NotebookReadError schema_mismatch(JsonError error) { return {Kind::SchemaMismatch, std::move(error)}; }
  static NotebookReadError wrong_format(int64_t nbformat) { return {Kind::WrongFormat, nbformat}; }

  Kind kind() const { return kind_; }
  /// The payload: an IoError for Io, a JsonError for the three JSON kinds,
  /// the format number for WrongFormat.
  const std::variant<IoError, JsonError, int64_t>& payload() const { return payload_; }

  /// The message a failed read records:
  ///   Io: the I/O error's description;
  ///   Json: the JSON error's text;
  ///   NotJson: "Expected a Jupyter Notebook, which must be internally stored
  ///     as JSON, but this file isn't valid JSON: " and the JSON error's text;
  ///   SchemaMismatch: "This file does not match the schema expected of
  ///     Jupyter Notebooks: " and the JSON error's text;
  ///   WrongFormat: "Expected Jupyter Notebook format 4, found: " and the
  ///     number in decimal.
  std::string message() const;

  friend bool operator==(const NotebookReadError&, const NotebookReadError&) = default;

 private:
  NotebookReadError(Kind kind, std::variant<IoError, JsonError, int64_t> payload)
      : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::variant<IoError, JsonError, int64_t> payload_;
};

}  // namespace vesk
