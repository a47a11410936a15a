// NFKC normalisation through ICU's normaliser.
#include "vesk_unicode/nfkc.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>

#include "vesk_support/stop.h"

namespace vesk {
namespace {

// Normalises text with one ICU normaliser, fetched on first use and shared by later calls. Pure
// ASCII text never reaches it. A failure to load it or to normalise stops the program.
const icu::Normalizer2& nfkc_normalizer() {
  static const icu::Normalizer2* const normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) stop("NFKC normalisation data is not available");
    // ICU owns this instance, so it must not be deleted.
    return instance;
  }();
  return *normalizer;
}

}  // namespace

void append_nfkc(std::string_view text, std::string& out) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.append(text);
    return;
  }
  // The sink appends to `out`, so what the caller already had there stays in front.
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  nfkc_normalizer().normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                                  nullptr, status);
  if (U_FAILURE(status)) stop("NFKC normalisation failed");
}

}  // namespace vesk
