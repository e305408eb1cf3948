// One conversion from source file to output file.
#include "pipeline.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "image_files.h"
#include "image_steps.h"
#include "save_options.h"
#include "shape_mask.h"
#include "vips_image_handle.h"

namespace dazo::image {
namespace {

constexpr int kMaxDpi = 2400;
constexpr double kMillimetresPerInch = 25.4;

// Metadata dropped item by item when a resolution is set and metadata is stripped.
constexpr std::array<const char*, 5> kStrippedMetadata{
    "exif-data", "xmp-data", "iptc-data", "photoshop-data", "icc-profile-data"};

bool all_finite(const double* values, int count) {
  return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

VipsImageHandle apply_type(VipsImageHandle image, const DazoImageOperation& operation) {
  switch (operation.type) {
    case DAZO_IMAGE_OPERATION_CROP:
      return apply_crop(image, operation.rect);
    case DAZO_IMAGE_OPERATION_RESIZE:
      return apply_resize(image, operation.target_width, operation.target_height);
    case DAZO_IMAGE_OPERATION_CONVERT:
      return image;
    case DAZO_IMAGE_OPERATION_CROP_RESIZE:
      return apply_resize(apply_crop(image, operation.rect), operation.target_width, operation.target_height);
    default:
      return apply_render_crop(image, operation);
  }
}

VipsImageHandle flatten(const VipsImageHandle& image, const DazoImageOperation& operation) {
  const double background[3] = {
      static_cast<double>(std::clamp(operation.background_r, 0, 255)),
      static_cast<double>(std::clamp(operation.background_g, 0, 255)),
      static_cast<double>(std::clamp(operation.background_b, 0, 255)),
  };
  VipsArrayDouble* colour = vips_array_double_new(background, 3);
  VipsImage* out = nullptr;
  const int status = vips_flatten(image.get(), &out, "background", colour, nullptr);
  vips_area_unref(VIPS_AREA(colour));
  return checked_image(out, status, "flatten failed");
}

VipsImageHandle set_resolution(const VipsImageHandle& image, const DazoImageOperation& operation) {
  const double pixels_per_mm = std::min(operation.dpi, kMaxDpi) / kMillimetresPerInch;
  VipsImage* out = nullptr;
  const int status = vips_copy(image.get(), &out, "xres", pixels_per_mm, "yres", pixels_per_mm, nullptr);
  VipsImageHandle copy = checked_image(out, status, "set dpi failed");
  // The copy is this call's own image, so its metadata may be changed.
  if (operation.strip_metadata != 0) {
    for (const char* name : kStrippedMetadata) vips_image_remove(copy.get(), name);
  }
  vips_image_set_int(copy.get(), "resolution-unit", 1);
  return copy;
}

PipelineResult run(const DazoImageOperation& operation) {
  const std::string output_path = operation.output_path;
  const std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);

  VipsImageHandle image = load_image(operation.source_path);
  if (operation.auto_rotate != 0) {
    VipsImage* out = nullptr;
    const int status = vips_autorot(image.get(), &out, nullptr);
    image = checked_image(out, status, "autorot failed");
  }

  if (operation.type < DAZO_IMAGE_OPERATION_CROP || operation.type > DAZO_IMAGE_OPERATION_RENDER_CROP) {
    return failure(DAZO_IMAGE_ERROR_UNSUPPORTED_OPERATION,
                   "unsupported operation type: " + std::to_string(operation.type));
  }
  image = apply_type(std::move(image), operation);

  // Render-crop cuts its own shape inside the affine step.
  if (operation.type != DAZO_IMAGE_OPERATION_RENDER_CROP && operation.clip != 0 && operation.shape != 0) {
    image = with_alpha_mask(image, mask_from_svg(image.width(), image.height(), operation.shape,
                                                 operation.shape_param));
  }
  if (operation.format != DAZO_IMAGE_FORMAT_PNG && operation.keep_alpha == 0 && vips_image_hasalpha(image.get())) {
    image = flatten(image, operation);
  }
  if (operation.dpi >= 1) image = set_resolution(image, operation);

  save_image(image, output_path, save_option_text(operation));
  return PipelineResult{true, DAZO_IMAGE_ERROR_NONE, image.width(), image.height(), {}};
}

}  // namespace

PipelineResult process_with_vips(const DazoImageOperation& operation) {
  if (operation.source_path == nullptr || operation.output_path == nullptr) {
    return failure(DAZO_IMAGE_ERROR_INVALID_ARGUMENT, "source_path and output_path are required");
  }
  if (operation.source_path[0] == '\0' || operation.output_path[0] == '\0') {
    return failure(DAZO_IMAGE_ERROR_INVALID_ARGUMENT, "source_path and output_path cannot be empty");
  }
  if (!std::isfinite(operation.quality)) {
    return failure(DAZO_IMAGE_ERROR_INVALID_ARGUMENT, "quality must be finite");
  }
  if (operation.type == DAZO_IMAGE_OPERATION_RENDER_CROP && !all_finite(operation.render_transform, 6)) {
    return failure(DAZO_IMAGE_ERROR_INVALID_ARGUMENT, "render_transform values must be finite");
  }
  try {
    return run(operation);
  } catch (const std::exception& error) {
    return failure(DAZO_IMAGE_ERROR_PROCESSING_FAILED, error.what());
  } catch (...) {
    return failure(DAZO_IMAGE_ERROR_PROCESSING_FAILED, "unknown native image processing error");
  }
}

}  // namespace dazo::image
