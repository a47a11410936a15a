// ParserContext: moving offsets of a parsed text into the source.
#include "tolvo_template_parser/parser_context.h"

#include "tolvo_template_parser/parse_error.h"

namespace tolvo::template_parser {

TextSize ParserContext::source_offset(TextSize relative) const { return saturating_offset(relative, byte_offset); }

}  // namespace tolvo::template_parser
