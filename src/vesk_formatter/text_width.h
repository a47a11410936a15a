// The two implementations behind `text_width` (format_element.h): a portable
// one and one with 512-bit vector instructions, chosen once per process by
// what the processor offers. Both give the same widths; they are declared
// here so that tests can hold each to the same table.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_formatter/format_element.h"

namespace vesk::text_width_paths {

/// `text_width` with eight-byte words of printable ASCII at a time.
TextWidth portable(std::string_view text, uint8_t tab_width);

/// `text_width` with 64-byte vectors; nullptr when this processor (or this
/// build) cannot run it.
using Function = TextWidth (*)(std::string_view text, uint8_t tab_width);
Function vector512();

}  // namespace vesk::text_width_paths
