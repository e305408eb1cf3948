// One conversion from source file to output file.
#include "pipeline.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "colour_conversion.h"
#include "cut_short_source.h"
#include "image_files.h"
#include "image_steps.h"
#include "incomplete_source.h"
#include "output_target.h"
#include "save_options.h"
#include "shape_mask.h"
#include "source_file.h"
#include "source_limits.h"
#include "source_reads.h"
#include "vips_image_handle.h"
#include "vips_warnings.h"

namespace dazo::image {
namespace {

constexpr int kMaxDpi = 2400;
constexpr double kMillimetresPerInch = 25.4;

// Metadata items dropped with the resolution change when metadata is stripped. The saver strips
// the rest: libvips rebuilds EXIF from its per-tag fields on save, so without its strip option
// tags such as Artist or GPS would survive these removals.
constexpr std::array<const char*, 5> kStrippedMetadata{
    "exif-data", "xmp-data", "iptc-data", "photoshop-data", "icc-profile-data"};

bool all_finite(const double* values, int count) {
  return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

const char* step_name(int type) {
  switch (type) {
    case DAZO_IMAGE_OPERATION_CROP:
      return "crop";
    case DAZO_IMAGE_OPERATION_RESIZE:
      return "resize";
    case DAZO_IMAGE_OPERATION_CONVERT:
      return "convert";
    case DAZO_IMAGE_OPERATION_CROP_RESIZE:
      return "crop and resize";
    default:
      return "render-crop";
  }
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

// Stripped WebP and JPEG files need their bytes changed after libvips has encoded them.
SavedBytesFixes saved_bytes_fixes(const DazoImageOperation& operation, const OutputTarget& target) {
  SavedBytesFixes fixes;
  if (operation.strip_metadata == 0) return fixes;
  fixes.drop_webp_metadata = target.saver == "webpsave";
  if (target.saver == "jpegsave" && operation.dpi >= 1) fixes.jpeg_dpi = std::min(operation.dpi, kMaxDpi);
  return fixes;
}

// Runs one step of the conversion; a failure's text is prefixed with what could not be done
// ("cannot resize in.jpg: ..."), so every message names the file and the step. A source found
// incomplete is reported as such whichever step found it.
template <class Step>
auto in_step(const std::string& what, Step&& step) {
  try {
    return step();
  } catch (const IncompleteSource&) {
    throw;
  } catch (const std::exception& error) {
    throw std::runtime_error(what + ": " + error.what());
  }
}

// Why a step reads the source's pixels out of order, so that it is decoded whole into memory
// first: render-crop's affine transform, and turning the image upside down or on its side for
// its orientation tag. nullptr when the pixels are streamed.
const char* out_of_order_reason(const VipsImageHandle& image, const DazoImageOperation& operation) {
  if (operation.type == DAZO_IMAGE_OPERATION_RENDER_CROP) return "render-crop decodes its source whole";
  if (operation.auto_rotate != 0 && orientation_of(image) >= 3) {
    return "a source turned by its orientation tag is decoded whole";
  }
  return nullptr;
}

// The source's header. A file cut inside it (or, for WebP and GIF, which libvips reads whole
// here, anywhere) fails here, in the words of whichever loader took it: a file that ends before
// its own structure does, or that changed since it was opened, gets the one text of a source
// lacking data. A WebP cut after its image is read without the part cut off, as libvips reads a
// PNG cut in the chunks after its image data.
VipsImageHandle load_header(const SourceFile& file) {
  const std::string& source = file.path();
  try {
    return load_image(file);
  } catch (const std::exception&) {
    if (file.changed()) throw IncompleteSource(source);
    if (std::optional<std::string> whole = file_webp_cut_to_whole_chunks(source)) {
      return load_image_bytes(std::move(*whole));
    }
    if (file_cut_short(source)) throw IncompleteSource(source);
    std::error_code error;
    if (std::filesystem::is_regular_file(source, error) && std::filesystem::file_size(source, error) == 0) {
      throw std::runtime_error("the file is empty");
    }
    throw;
  }
}

// Streams the pixels unless a step reads them out of order. Only the header has been read when
// the choice is made, so a source too large to hold whole, by this choice or its loader's, is
// refused before any pixel is decoded. Every read of the file passes `reads`.
VipsImageHandle open_source(const SourceFile& file, const DazoImageOperation& operation, SourceReads& reads,
                            const ConversionSeams& seams) {
  VipsImageHandle image = reads.watched(load_header(file));
  if (seams.header_read) seams.header_read();
  const char* out_of_order = out_of_order_reason(image, operation);
  const std::string held = out_of_order != nullptr ? out_of_order : whole_decode_by_loader(image);
  if (!held.empty()) check_held_source_size(image.width(), image.height(), held);
  if (out_of_order != nullptr) image = decoded_in_memory(image);
  return image;
}

// A failed read that libvips let pass leaves blank or half-decoded pixels behind.
void require_complete_reads(const SourceReads& reads, const std::string& source) {
  if (reads.failed()) throw IncompleteSource(source);
}

// Pixels read from a file that changed meanwhile may mix its old and new contents, or lack the
// part cut off.
void require_unchanged(const SourceFile& file) {
  if (file.changed()) throw IncompleteSource(file.path());
}

PipelineResult run(const DazoImageOperation& operation, SourceReads& reads, SourceFile& file,
                   const ConversionSeams& seams) {
  const std::string source = operation.source_path;
  const std::string output_path = operation.output_path;
  const std::string option_text = save_option_text(operation);
  // The output's file type and options are checked before anything is read or created.
  const OutputTarget target = find_output_target(output_path, option_text);
  in_step("cannot create the folder of " + output_path, [&] {
    const std::filesystem::path parent = std::filesystem::path(output_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
  });

  // Counts what the loaders warn about on this thread, up to the release of the source below.
  const VipsWarningCount warnings;
  VipsImageHandle image = in_step("cannot read " + source, [&] {
    file.open(source);
    if (seams.source_opened) seams.source_opened();
    VipsImageHandle opened = open_source(file, operation, reads, seams);
    require_complete_reads(reads, source);
    return opened;
  });
  const std::string loader = loader_of(image);
  if (operation.auto_rotate != 0) {
    image = in_step("cannot rotate " + source, [&] {
      VipsImage* out = nullptr;
      const int status = vips_autorot(image.get(), &out, nullptr);
      return checked_image(out, status, "autorot failed");
    });
  }

  if (operation.type < DAZO_IMAGE_OPERATION_CROP || operation.type > DAZO_IMAGE_OPERATION_RENDER_CROP) {
    return failure(DAZO_IMAGE_ERROR_UNSUPPORTED_OPERATION,
                   "unsupported operation type: " + std::to_string(operation.type));
  }
  image = in_step("cannot " + std::string(step_name(operation.type)) + " " + source,
                  [&] { return apply_type(std::move(image), operation); });
  // Nothing has been decoded yet: a request too large for the output fails here, at once.
  check_output_size(target, image.width(), image.height());

  // Render-crop cuts its own shape inside the affine step.
  if (operation.type != DAZO_IMAGE_OPERATION_RENDER_CROP && operation.clip != 0 && operation.shape != 0) {
    image = in_step("cannot cut " + source + " to its shape", [&] {
      return with_alpha_mask(image, mask_from_svg(image.width(), image.height(), operation.shape, operation.shape_param));
    });
  }
  // Before the flatten, whose background colour is sRGB.
  image = in_step("cannot convert the colours of " + source,
                  [&] { return with_srgb_colours(image, operation.strip_metadata != 0); });
  if (operation.format != DAZO_IMAGE_FORMAT_PNG && operation.keep_alpha == 0 && vips_image_hasalpha(image.get())) {
    image = in_step("cannot flatten " + source, [&] { return flatten(image, operation); });
  }
  if (operation.dpi >= 1) {
    image = in_step("cannot set the resolution of " + output_path, [&] { return set_resolution(image, operation); });
  }

  const int width = image.width();
  const int height = image.height();
  // The source is released before the new file replaces the output, so that its loader has
  // reported everything it worked around, and every read of it is done.
  in_step("cannot write " + output_path + " from " + source, [&] {
    save_image(std::move(image), output_path, option_text, saved_bytes_fixes(operation, target), [&] {
      if (seams.output_encoded) seams.output_encoded();
      require_unchanged(file);
      require_complete_reads(reads, source);
      require_jpeg_rows(source, loader, warnings.count(), reads.rows_read());
    });
  });
  return PipelineResult{true, DAZO_IMAGE_ERROR_NONE, width, height, {}};
}

}  // namespace

PipelineResult process_with_vips(const DazoImageOperation& operation, const ConversionSeams& seams) {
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
  const ConversionErrorScope errors;
  // Whichever step noticed first (on whichever libvips thread), a failed read of the source's
  // pixels, or a source that changed while it converted, gives one text.
  SourceReads reads;
  SourceFile file;
  try {
    return run(operation, reads, file, seams);
  } catch (const std::exception& error) {
    const bool incomplete = reads.failed() || file.changed();
    const std::string message = incomplete ? IncompleteSource(operation.source_path).what() : error.what();
    return failure(DAZO_IMAGE_ERROR_PROCESSING_FAILED, message);
  } catch (...) {
    return failure(DAZO_IMAGE_ERROR_PROCESSING_FAILED, "unknown native image processing error");
  }
}

}  // namespace dazo::image
