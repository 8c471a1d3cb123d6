// Any bytes through the xbin decoder: see decoder_fuzz.h for what is checked.
#include "decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::Run(data, size, [](std::span<const uint8_t> d) { return ansi::DecodeXBin(d); });
}
