// The geometric steps of a conversion: crop, resize and render-crop through an affine transform.
#include "image_steps.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shape_mask.h"

namespace dazo::image {
namespace {

bool is_empty(const VipsImageHandle& image) { return !image || image.width() < 1 || image.height() < 1; }

// The image with an alpha band, opaque where it had none: an existing alpha is kept as it is. A
// constant band rather than a drawn full-size mask, which on a camera photo costs a second of
// drawing and hundreds of megabytes for the same 255s.
VipsImageHandle with_opaque_alpha(const VipsImageHandle& image) {
  if (vips_image_hasalpha(image.get()) && image.bands() >= 2) return image.share();
  const double opaque = vips_image_get_format(image.get()) == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
  VipsImage* out = nullptr;
  const int status = vips_bandjoin_const1(image.get(), &out, opaque, nullptr);
  return checked_image(out, status, "alpha join failed");
}

}  // namespace

VipsImageHandle apply_crop(const VipsImageHandle& image, const DazoImageRect& rect) {
  if (rect.width < 1 || rect.height < 1 || is_empty(image)) return image.share();
  const int width = image.width();
  const int height = image.height();
  // Clamped into the image, a rectangle beside it would become its last row or column.
  if (rect.left >= width || rect.top >= height || std::int64_t{rect.left} + rect.width <= 0 ||
      std::int64_t{rect.top} + rect.height <= 0) {
    throw std::runtime_error("the crop rectangle (left " + std::to_string(rect.left) + ", top " +
                             std::to_string(rect.top) + ", " + std::to_string(rect.width) + " x " +
                             std::to_string(rect.height) + ") lies outside the " + std::to_string(width) + " x " +
                             std::to_string(height) + " image");
  }
  const int left = std::clamp(rect.left, 0, width - 1);
  const int top = std::clamp(rect.top, 0, height - 1);
  const int crop_width = std::min(rect.width, width - left);
  const int crop_height = std::min(rect.height, height - top);
  VipsImage* out = nullptr;
  const int status = vips_crop(image.get(), &out, left, top, crop_width, crop_height, nullptr);
  return checked_image(out, status, "crop failed");
}

VipsImageHandle apply_resize(const VipsImageHandle& image, int target_width, int target_height) {
  if ((target_width < 1 && target_height < 1) || is_empty(image)) return image.share();
  double hscale = 0;
  double vscale = 0;
  if (target_width < 1 || target_height < 1) {
    hscale = vscale = target_width >= 1 ? static_cast<double>(target_width) / image.width()
                                        : static_cast<double>(target_height) / image.height();
  } else {
    hscale = static_cast<double>(target_width) / image.width();
    vscale = static_cast<double>(target_height) / image.height();
  }
  VipsImage* out = nullptr;
  int status = 0;
  {
    const std::lock_guard lock(orc_code_mutex());
    if (std::fabs(hscale - vscale) < 1e-6) {
      status = vips_resize(image.get(), &out, hscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    } else {
      status = vips_resize(image.get(), &out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    }
  }
  return checked_image(out, status, "resize failed");
}

VipsImageHandle apply_render_crop(const VipsImageHandle& image, const DazoImageOperation& operation) {
  if (operation.render_width <= 0 || operation.render_height <= 0) {
    throw std::runtime_error("render_width and render_height are required");
  }
  // An image without alpha is opaque wherever it has pixels, so its colours are premultiplied as
  // they are: the affine step interpolates them at their own precision rather than converting
  // every source pixel to floats and back (a third less time and memory on a camera photo), and
  // only the output's colours are divided by the interpolated alpha afterwards, which changes just
  // the edges where the picture meets the transparent background.
  const bool opaque_source = !(vips_image_hasalpha(image.get()) && image.bands() >= 2);
  const VipsImageHandle opaque = with_opaque_alpha(image);

  const double* m = operation.render_transform;
  VipsArrayInt* area = vips_array_int_newv(4, 0, 0, operation.render_width, operation.render_height);
  // One transparent black value per band: libvips refuses a background whose length is neither 1
  // nor the band count, and a grey or CMYK source does not have the four bands of RGBA.
  const std::vector<double> zeros(static_cast<std::size_t>(std::max(opaque.bands(), 1)), 0.0);
  VipsArrayDouble* background = vips_array_double_new(zeros.data(), static_cast<int>(zeros.size()));
  VipsInterpolate* interpolate = vips_interpolate_new("bicubic");
  VipsImage* out = nullptr;
  const int status = vips_affine(opaque.get(), &out, m[0], m[1], m[2], m[3], "odx", m[4], "ody", m[5], "oarea",
                                 area, "background", background, "interpolate", interpolate, "premultiplied",
                                 opaque_source ? TRUE : FALSE, nullptr);
  vips_area_unref(VIPS_AREA(area));
  vips_area_unref(VIPS_AREA(background));
  g_object_unref(interpolate);
  VipsImageHandle result = checked_image(out, status, "render crop affine failed");
  if (opaque_source) {
    const VipsBandFormat format = vips_image_get_format(opaque.get());
    const double max_alpha = format == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    int unpremultiplied = vips_unpremultiply(result.get(), &out, "max_alpha", max_alpha, nullptr);
    const VipsImageHandle straight = checked_image(out, unpremultiplied, "render crop affine failed");
    unpremultiplied = vips_cast(straight.get(), &out, format, nullptr);
    result = checked_image(out, unpremultiplied, "render crop affine failed");
  }

  if (operation.clip != 0 && operation.shape != 0) {
    result = with_alpha_mask(result, mask_from_svg(operation.render_width, operation.render_height,
                                                   operation.shape, operation.shape_param));
  }
  return result;
}

}  // namespace dazo::image
