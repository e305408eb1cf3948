// Fuzz entry for telling an image file cut short from the structure its bytes declare: any bytes
// give a verdict, without a crash, a read outside them or a walk that does not end.
#include <cstdint>
#include <string_view>

#include "cut_short_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dazo::image::cut_short(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
