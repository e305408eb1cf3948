// Fuzz entry for the Curves preset reader: any bytes either read or raise the reader's
// own error, and whatever reads also writes and reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "psd/adjustments/curves_preset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestro::CurvesAdjustment curves;
  try {
    curves = kestro::acv::read(std::span<const std::uint8_t>(data, size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (!(kestro::acv::read(kestro::acv::write(curves)) == curves)) {
    std::abort();
  }
  return 0;
}
