// Reading and writing image files by their literal paths.
//
// libvips reads a trailing "[...]" of a file name as options ("in.jpg[shrink=8]" loads in.jpg
// shrunk 8 times, "out.jpg[Q=1]" writes out.jpg at quality 1). Paths come from outside, so they
// must never carry options: only a path that ends in "]" is at risk, and it takes another road.
#include "image_files.h"

#include <vips/vips.h>

#include <stdexcept>

namespace dazo::image {
namespace {

// libvips would otherwise fill the missing part of a truncated file with grey and report success,
// so a damaged source would become a damaged output reported as converted.
constexpr VipsFailOn kFailOn = VIPS_FAIL_ON_TRUNCATED;

bool ends_with_bracket(const std::string& path) { return !path.empty() && path.back() == ']'; }

}  // namespace

VipsImageHandle load_image(const std::string& path) {
  if (!ends_with_bracket(path)) {
    VipsImage* image = vips_image_new_from_file(path.c_str(), "fail_on", kFailOn, nullptr);
    return checked_image(image, 0, "load failed");
  }
  // A source opens the literal file name; the loader is chosen from the file's content.
  VipsSource* source = vips_source_new_from_file(path.c_str());
  if (source == nullptr) throw std::runtime_error(vips_error_message("load failed"));
  VipsImage* image = vips_image_new_from_source(source, "", "fail_on", kFailOn, nullptr);
  g_object_unref(source);
  return checked_image(image, 0, "load failed");
}

void save_image(const VipsImageHandle& image, const std::string& path, const std::string& option_text) {
  if (ends_with_bracket(path)) throw std::runtime_error("\"" + path + "\" is not a known file format");
  // option_text holds no "[" of its own, so libvips splits the name at its first character and
  // the path stays whole.
  const std::string save_name = path + option_text;
  if (vips_image_write_to_file(image.get(), save_name.c_str(), nullptr) != 0) {
    throw std::runtime_error(vips_error_message("write failed"));
  }
}

}  // namespace dazo::image
