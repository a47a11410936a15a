// The messages of notebook read errors.
#include "vesk_notebook/read_error.h"

namespace vesk {

// Turns a stored failure into its report text by reading the payload alternative that belongs to
// the kind; the static factories pair the two, and a mismatched pair would make std::get throw.
std::string NotebookReadError::message() const {
  switch (kind_) {
    case Kind::Io: return std::get<IoError>(payload_).description;
    case Kind::Json: return std::get<JsonError>(payload_).text();
    case Kind::NotJson:
      return "Expected a Jupyter Notebook, which must be internally stored as JSON, but this file isn't valid JSON: " +
             std::get<JsonError>(payload_).text();
    case Kind::SchemaMismatch:
      return "This file does not match the schema expected of Jupyter Notebooks: " +
             std::get<JsonError>(payload_).text();
    case Kind::WrongFormat:
      return "Expected Jupyter Notebook format 4, found: " + std::to_string(std::get<int64_t>(payload_));
  }
  return {};
}

}  // namespace vesk
