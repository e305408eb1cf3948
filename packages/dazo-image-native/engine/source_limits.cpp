// How much of a source a conversion may hold decoded in memory at once.
#include "source_limits.h"

#include <vips/vips.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "image_files.h"

namespace dazo::image {
namespace {

// Loaders (by the start of their nickname, which the source and buffer variants share) that
// decode a whole frame into memory before handing out its first row.
constexpr std::array<std::string_view, 3> kWholeFrameLoaders{"gifload", "heifload", "magickload"};
constexpr std::string_view kSourceLoaderSuffix = "_source";

bool int_item_set(const VipsImageHandle& image, const char* name) {
  int value = 0;
  if (vips_image_get_typeof(image.get(), name) == 0) return false;
  if (vips_image_get_int(image.get(), name, &value) != 0) {
    vips_error_clear();
    return false;
  }
  return value != 0;
}

}  // namespace

std::string whole_decode_by_loader(const VipsImageHandle& image) {
  // libvips marks interlaced PNG and progressive JPEG files, which its loaders decode whole.
  if (int_item_set(image, "interlaced")) return "an interlaced or progressive file is decoded whole";
  std::string loader = loader_of(image);
  // Named as the loader of the file, whether libvips read the file by name or as a source.
  if (loader.ends_with(kSourceLoaderSuffix)) loader.resize(loader.size() - kSourceLoaderSuffix.size());
  for (const std::string_view whole : kWholeFrameLoaders) {
    if (loader.starts_with(whole)) return "its loader, " + loader + ", decodes it whole";
  }
  return {};
}

void check_held_source_size(std::int64_t width, std::int64_t height, const std::string& reason) {
  if (width * height <= kMaxHeldSourcePixels) return;
  throw std::runtime_error(std::to_string(width) + " x " + std::to_string(height) + " pixels is more than the " +
                           std::to_string(kMaxHeldSourcePixels) + " a conversion may hold in memory (" + reason +
                           ")");
}

}  // namespace dazo::image
