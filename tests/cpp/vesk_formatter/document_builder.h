// A compact notation for documents in test tables.
//
//   "text"        StaticText (OwnedText when it holds \n, \t or non-ASCII)
//   o"text"       OwnedText
//   _             Space          line soft hard empty   the four line modes
//   expand        ExpandEnclosing   flush   FlushLineSuffixes
//   @12           SourceMarker 12   slice:3..8   SourceCodeSlice of `source`
//   [ ... ]       a Shared list
//   { a | b }     BestFitting with variants a and b ({* ...} EveryLineFits)
//   <indent> <align:3> <dedent> <dedent:root> <group> <group#3> <group!>
//   <cgroup#3:expanded> <if#3:flat> <if:expanded> <ifbreaks#3> <fill>
//   <entry> <suffix:10> <verbatim:2:5> <label:7> <fitsexp> <fitsexp#3:flat!>
//   <bfp#3> <bfe>   start tags (`!`: Expand, or the propagate flag);
//   </group> ...    the end tags, by the same names.
// Texts are measured with tab width `tab_width`. A malformed notation fails
// the calling test.
#pragma once

#include <string_view>
#include <vector>

#include "vesk_formatter/format_element.h"

namespace vesk_test {

std::vector<vesk::FormatElement> build_document(std::string_view notation, std::string_view source = {},
                                                uint8_t tab_width = 4);

}  // namespace vesk_test
