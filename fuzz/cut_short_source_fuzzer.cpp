// Fuzz entry for telling an image file cut short from the structure its bytes declare: any bytes
// give a verdict, without a crash, a walk that does not end, or a read past the end that the walk
// did not check for (the reader stops it; the walk must never need it). A WebP cut after its image
// comes back as a whole file, which is not cut again.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cut_short_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (dazo::image::walk_structure(bytes) == dazo::image::StructureWalk::kReadPastEnd) std::abort();
  if (const std::optional<std::string> whole = dazo::image::webp_cut_to_whole_chunks(bytes)) {
    if (dazo::image::cut_short(bytes) || whole->size() > size + 1) std::abort();
    if (dazo::image::webp_cut_to_whole_chunks(*whole).has_value()) std::abort();
    if (dazo::image::walk_structure(*whole) != dazo::image::StructureWalk::kNotCutShort) std::abort();
  }
  return 0;
}
