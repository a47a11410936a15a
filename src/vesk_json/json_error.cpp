// The full text of a JSON failure.
#include "vesk_json/json_error.h"

namespace vesk::json {

std::string Error::message() const {
  if (!has_position) return what;
  std::string text = what;
  text += " at line ";
  text += std::to_string(line);
  text += " column ";
  text += std::to_string(column);
  return text;
}

}  // namespace vesk::json
