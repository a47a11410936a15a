// Out-of-line throw of an internal stop, kept cold so callers stay small.
#include "vesk_support/stop.h"

namespace vesk {

[[gnu::cold]] void stop(std::string_view message) { throw InternalStop(std::string(message)); }

}  // namespace vesk
