// The record of one localisation failure and its diagnostic JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_json/json_error.h"

namespace tolvo::i18n {

/// A further place that explains a failure; every field is present.
struct RelatedLocation {
  std::string message;
  std::string path;
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
  uint64_t line = 0;    // 1-based
  uint64_t column = 0;  // 1-based, in characters

  bool operator==(const RelatedLocation&) const = default;
};

/// One localisation failure: a stable code of the "I18N_" family, the
/// message, and where known the catalog path, the byte range in its source,
/// the 1-based line and column of the range's start, the message id (or "-"
/// and a term id) and related places. A new error has only code and
/// message.
struct I18nError {
  std::string code;
  std::string message;
  std::optional<std::string> path;
  std::optional<uint64_t> start;
  std::optional<uint64_t> end;
  std::optional<uint64_t> line;
  std::optional<uint64_t> column;
  std::optional<std::string> message_id;
  std::vector<RelatedLocation> related;

  I18nError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  I18nError() = default;

  bool operator==(const I18nError&) const = default;
};

/// Appends the error as one compact JSON object with the members code,
/// message, path, start, end, line, column, message_id and related, in that
/// order; absent values are null, `related` a list of objects with message,
/// path, start, end, line and column. This is the `diagnostic_json` of the
/// Python exception.
void write_i18n_error_json(const I18nError& error, std::string& out);

}  // namespace tolvo::i18n
