// The geometric steps of a conversion: crop, resize and render-crop through an affine transform.
#include "image_steps.h"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "shape_mask.h"

namespace dazo::image {
namespace {

bool is_empty(const VipsImageHandle& image) { return !image || image.width() < 1 || image.height() < 1; }

}  // namespace

VipsImageHandle apply_crop(const VipsImageHandle& image, const DazoImageRect& rect) {
  if (rect.width < 1 || rect.height < 1 || is_empty(image)) return image.share();
  const int width = image.width();
  const int height = image.height();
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
  const VipsImageHandle opaque = with_alpha_mask(image, mask_from_svg(image.width(), image.height(), 0, 0));

  const double* m = operation.render_transform;
  VipsArrayInt* area = vips_array_int_newv(4, 0, 0, operation.render_width, operation.render_height);
  // One transparent black value per band: libvips refuses a background whose length is neither 1
  // nor the band count, and a grey or CMYK source does not have the four bands of RGBA.
  const std::vector<double> zeros(static_cast<std::size_t>(std::max(opaque.bands(), 1)), 0.0);
  VipsArrayDouble* background = vips_array_double_new(zeros.data(), static_cast<int>(zeros.size()));
  VipsInterpolate* interpolate = vips_interpolate_new("bicubic");
  VipsImage* out = nullptr;
  const int status = vips_affine(opaque.get(), &out, m[0], m[1], m[2], m[3], "odx", m[4], "ody", m[5], "oarea",
                                 area, "background", background, "interpolate", interpolate, nullptr);
  vips_area_unref(VIPS_AREA(area));
  vips_area_unref(VIPS_AREA(background));
  g_object_unref(interpolate);
  VipsImageHandle result = checked_image(out, status, "render crop affine failed");

  if (operation.clip != 0 && operation.shape != 0) {
    result = with_alpha_mask(result, mask_from_svg(operation.render_width, operation.render_height,
                                                   operation.shape, operation.shape_param));
  }
  return result;
}

}  // namespace dazo::image
