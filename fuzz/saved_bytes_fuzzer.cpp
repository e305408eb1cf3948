// Fuzz entry for the changes made to saved WebP and JPEG bytes: any bytes either change or raise
// the functions' own error, and a WebP without metadata stays the same when stripped again.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "jpeg_density.h"
#include "webp_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const std::string stripped = dazo::image::webp_without_metadata(bytes);
    if (dazo::image::webp_without_metadata(stripped) != stripped) std::abort();
  } catch (const std::runtime_error&) {
  }
  try {
    const std::string dense = dazo::image::jpeg_with_density(bytes, 300);
    if (dense.size() < size) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
