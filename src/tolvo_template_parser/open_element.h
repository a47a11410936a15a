// OpenElement: an element whose start tag the tree builder has read and
// whose end tag it has not met yet.
#pragma once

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
};

}  // namespace tolvo::template_parser
