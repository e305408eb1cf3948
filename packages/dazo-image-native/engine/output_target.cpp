// What an output path can hold: the saver its suffix selects, the options it takes, and the
// largest image it can be given.
#include "output_target.h"

#include <vips/vips.h>

#include <array>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "vips_image_handle.h"

namespace dazo::image {
namespace {

struct SideLimit {
  std::string_view saver;
  std::string_view type;
  std::int64_t max_side;
};

// Savers whose file type (or encoder) stores fewer pixels a side than libvips' own int limit.
constexpr std::array<SideLimit, 3> kSideLimits{{
    {"webpsave", "WebP", 16383},
    {"jpegsave", "JPEG", 65500},
    {"gifsave", "GIF", 65535},
}};

bool ends_with_bracket(const std::string& path) { return !path.empty() && path.back() == ']'; }

}  // namespace

OutputTarget find_output_target(const std::string& path, const std::string& option_text) {
  const std::string no_type = path + ": the name's suffix names no image type";
  // libvips would read a trailing "[...]" as save options: such a name has no suffix of its own.
  if (ends_with_bracket(path)) throw std::runtime_error(no_type);
  const char* class_name = vips_foreign_find_save(path.c_str());
  if (class_name == nullptr) {
    vips_error_clear();
    throw std::runtime_error(no_type);
  }
  const char* nickname = vips_nickname_find(g_type_from_name(class_name));
  if (nickname == nullptr) throw std::runtime_error(no_type);

  OutputTarget target{path, nickname, std::numeric_limits<int>::max()};
  for (const SideLimit& limit : kSideLimits) {
    if (target.saver == limit.saver) target.max_side = limit.max_side;
  }
  if (!option_text.empty()) {
    VipsOperation* saver = vips_operation_new(nickname);
    if (saver == nullptr) throw std::runtime_error("cannot write " + path + ": " + vips_error_message("no saver"));
    const int status = vips_object_set_from_string(VIPS_OBJECT(saver), option_text.c_str());
    g_object_unref(saver);
    if (status != 0) {
      vips_error_clear();
      throw std::runtime_error("cannot write " + path + ": its suffix's saver (" + target.saver +
                               ") does not take the requested format's options " + option_text);
    }
  }
  return target;
}

void check_output_size(const OutputTarget& target, std::int64_t width, std::int64_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width * height > kMaxOutputPixels) {
    throw std::runtime_error("cannot write " + target.path + ": " + size + " pixels is more than the " +
                             std::to_string(kMaxOutputPixels) + " a conversion may write");
  }
  if (width > target.max_side || height > target.max_side) {
    std::string_view type = target.saver;
    for (const SideLimit& limit : kSideLimits) {
      if (target.saver == limit.saver) type = limit.type;
    }
    throw std::runtime_error("cannot write " + target.path + ": " + size + " pixels has a side longer than the " +
                             std::to_string(target.max_side) + " pixels " + std::string(type) + " can store");
  }
}

}  // namespace dazo::image
