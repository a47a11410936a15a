// OpenElement: an element whose start tag the tree builder has read and
// whose end tag it has not met yet.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// One entry of the tree builder's stack of open elements (innermost last).
/// Everything between the start tag and the end tag collects in `body`.
struct OpenElement {
  HtmlStartTag start_tag;
  /// The content read so far: its elements, and the comments, used
  /// variables and slots of everything inside it.
  Template body;
  /// The variables the start tag's directives introduce for the body.
  SharedList<Token> introduced_variables;
  /// The slots declared inside the start tag's template-valued attributes.
  std::vector<StaticNamedSlot> attribute_slots;
  /// The room `body` takes for its elements when the first one comes (0:
  /// taken, or none counted): a body left unfinished by an error never
  /// allocates it.
  uint32_t room = 0;
  /// Whether the start tag was taken over from an earlier parse of the same
  /// bytes, where the checks of the start tag alone passed.
  bool start_tag_checked = false;
};

}  // namespace tolvo::template_parser
