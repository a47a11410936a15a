// Debug names of the simple token kinds.
#include "vesk_python_trivia/simple_token.h"

namespace vesk {
namespace {

constexpr std::string_view kDebugNames[] = {
#define VESK_SIMPLE_TOKEN_KIND(name) #name,
#include "vesk_python_trivia/simple_token_kinds.inc"
#undef VESK_SIMPLE_TOKEN_KIND
};
static_assert(std::size(kDebugNames) == kSimpleTokenKindCount);

}  // namespace

std::string_view debug_name(SimpleTokenKind kind) { return kDebugNames[static_cast<uint8_t>(kind)]; }

}  // namespace vesk
