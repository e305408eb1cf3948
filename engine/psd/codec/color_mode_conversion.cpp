// Gray and CMYK to RGB conversion of planes, shared out among the engine's workers for large
// images.
#include "psd/codec/color_mode_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "model/environment.h"
#include "model/parallel_jobs.h"
#include "psd/codec/image_resource_section.h"

namespace kestro::psd {

namespace {

// Bounds the two work buffers of convert_cmyk_range to 65,536 × 4 and 65,536 × 3 bytes, 458,752 in
// all for each running range, however large the image is.
constexpr std::size_t kBatchPixels = 65536;
constexpr std::size_t kParallelThreshold = 4'194'304;
constexpr int kMaxWorkers = 16;

// The engine's worker count, capped at the task limit of a conversion.
int engine_conversion_workers() {
  // The cap goes in before the fan-out limit is applied, so a machine with 64 hardware threads
  // asks for 16.
  return max_blocking_fanout_workers(std::min(hardware_worker_threads(), kMaxWorkers));
}

// The target's bytes, checked to hold `pixels` pixels of at least three 8-bit channels.
std::span<std::uint8_t> checked_target(PixelBuffer& target, std::size_t pixels,
                                       std::size_t& stride) {
  // Callers step by `stride` but write only bytes 0 to 2 of each pixel, so a fourth channel keeps
  // what it held. The byte size is divided by the stride, not `pixels` multiplied by it, so that a
  // huge `pixels` cannot wrap round and pass.
  const PixelFormat format = target.format();
  stride = format.channels;
  if (format.depth != BitDepth::u8 || stride < 3 ||
      pixels > std::size_t(target.width()) * std::size_t(target.height()) ||
      target.byte_size() / stride < pixels) {
    throw std::invalid_argument("PSD colour conversion target is too small");
  }
  return target.data();
}

struct CmykPlanes {
  const std::uint8_t* c;
  const std::uint8_t* m;
  const std::uint8_t* y;
  const std::uint8_t* k;
};

// Converts pixels `begin` up to but not including `end`. It writes only those pixels and has its
// own buffers, which lets several threads run it at once on separate ranges of one target.
void convert_cmyk_range(std::uint8_t* out, std::size_t stride, const CmykPlanes& planes,
                        std::size_t begin, std::size_t end, const CmykToRgbTransform* transform) {
  if (transform == nullptr) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint8_t* pixel = out + i * stride;
      const unsigned k = planes.k[i];
      // Ink is stored inverted, so a plain product darkens: c = 200 with k = 128 gives 25,600 /
      // 255 = 100. The division truncates, unlike the rounding in rgb_from_cmyk_ink_fractions.
      pixel[0] = static_cast<std::uint8_t>(planes.c[i] * k / 255);
      pixel[1] = static_cast<std::uint8_t>(planes.m[i] * k / 255);
      pixel[2] = static_cast<std::uint8_t>(planes.y[i] * k / 255);
    }
    return;
  }
  // A range shorter than a batch gets buffers of just its own size; an empty one allocates nothing
  // and skips the loop.
  const std::size_t batch = std::min(kBatchPixels, end - begin);
  std::vector<std::uint8_t> cmyk(batch * 4);
  std::vector<std::uint8_t> rgb(batch * 3);
  for (std::size_t start = begin; start < end; start += kBatchPixels) {
    const std::size_t n = std::min(kBatchPixels, end - start);
    // The transform takes interleaved pixels, so the four planes are woven together here and its
    // packed RGB is spread out to the target's stride below.
    for (std::size_t i = 0; i < n; ++i) {
      cmyk[4 * i] = planes.c[start + i];
      cmyk[4 * i + 1] = planes.m[start + i];
      cmyk[4 * i + 2] = planes.y[start + i];
      cmyk[4 * i + 3] = planes.k[start + i];
    }
    transform->convert(cmyk.data(), rgb.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* pixel = out + (start + i) * stride;
      pixel[0] = rgb[3 * i];
      pixel[1] = rgb[3 * i + 1];
      pixel[2] = rgb[3 * i + 2];
    }
  }
}

// Clamped while still a long, since narrowing first would wrap 256 to 0.
std::uint8_t round_channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// NaN counts as no ink.
double clamp_fraction(double value) { return value > 0.0 ? std::min(value, 1.0) : 0.0; }

}  // namespace

void convert_gray_plane_to_rgb(PixelBuffer& target, const std::uint8_t* gray, std::size_t pixels,
                               const GrayToRgbTransform* transform) {
  std::size_t stride = 0;
  const std::span<std::uint8_t> out = checked_target(target, pixels, stride);
  // Three bytes for each gray level, so level 200 is found at entries 600 to 602. The transform
  // thus runs on 256 values whatever the image size.
  std::array<std::uint8_t, 256 * 3> table{};
  if (transform != nullptr) {
    std::array<std::uint8_t, 256> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
      levels[i] = static_cast<std::uint8_t>(i);
    }
    transform->convert(levels.data(), table.data(), levels.size());
  } else {
    for (std::size_t i = 0; i < 256; ++i) {
      table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = static_cast<std::uint8_t>(i);
    }
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint8_t* pixel = out.data() + i * stride;
    const std::uint8_t* rgb = &table[3 * std::size_t{gray[i]}];
    pixel[0] = rgb[0];
    pixel[1] = rgb[1];
    pixel[2] = rgb[2];
  }
}

void convert_cmyk_planes_to_rgb(PixelBuffer& target, const std::uint8_t* c, const std::uint8_t* m,
                                const std::uint8_t* y, const std::uint8_t* k, std::size_t pixels,
                                const CmykToRgbTransform* transform) {
  convert_cmyk_planes_to_rgb_with_workers(target, c, m, y, k, pixels, transform,
                                          std::min(engine_conversion_workers(), kMaxWorkers));
}

void convert_cmyk_planes_to_rgb_with_workers(PixelBuffer& target, const std::uint8_t* c,
                                             const std::uint8_t* m, const std::uint8_t* y,
                                             const std::uint8_t* k, std::size_t pixels,
                                             const CmykToRgbTransform* transform, int workers) {
  std::size_t stride = 0;
  // Taken once on this thread, before the chunks are shared out: the buffer is made unique here.
  std::uint8_t* out = checked_target(target, pixels, stride).data();
  const CmykPlanes planes{c, m, y, k};
  workers = std::min(workers, kMaxWorkers);
  // Without a transform the whole plane is converted on the calling thread, whatever its size.
  if (transform == nullptr || pixels < kParallelThreshold || workers < 2) {
    convert_cmyk_range(out, stride, planes, 0, pixels, transform);
    return;
  }
  // Both divisions round up. With 4,194,305 pixels and 4 workers a chunk is 1,048,577 pixels, and
  // the fourth starts at 3,145,731 and holds the remaining 1,048,574. The threshold above keeps
  // `chunk` from being 0.
  const std::size_t chunk = (pixels + std::size_t(workers) - 1) / std::size_t(workers);
  const std::size_t chunks = (pixels + chunk - 1) / chunk;
  // Chunks do not overlap, so the writes need no lock, but all of them call convert on the same
  // transform, which must allow that.
  run_parallel_jobs(chunks, std::size_t(workers), [&](std::size_t index) {
    const std::size_t start = index * chunk;
    convert_cmyk_range(out, stride, planes, start, std::min(start + chunk, pixels), transform);
  });
}

// With c = 0.5, m = 0, y = 1 and k = 0.2, `white` is 0.8 and the result is 102, 204, 0. Here 1
// means full ink, the reverse of the stored planes.
RgbColor rgb_from_cmyk_ink_fractions(double c, double m, double y, double k) {
  const double white = 1.0 - clamp_fraction(k);
  return {round_channel(255.0 * (1.0 - clamp_fraction(c)) * white),
          round_channel(255.0 * (1.0 - clamp_fraction(m)) * white),
          round_channel(255.0 * (1.0 - clamp_fraction(y)) * white)};
}

// The result points into this object, so it must not outlive it or be used after the optionals are
// reassigned. An empty optional stays a null pointer, which makes the plane conversions use their
// formula.
CmykColorConverter DocumentColorTransforms::converter() const {
  CmykColorConverter result;
  if (cmyk) result.cmyk = &*cmyk;
  if (gray) result.gray = &*gray;
  return result;
}

DocumentColorTransforms document_color_transforms(std::span<const std::uint8_t> image_resources,
                                                  std::string_view color_mode_name) {
  DocumentColorTransforms transforms;
  // The names must match exactly; for any other mode the resources are not even searched.
  if (color_mode_name != "CMYK" && color_mode_name != "Grayscale") return transforms;
  const std::optional<std::vector<std::uint8_t>> profile =
      find_image_resource_payload(image_resources, 1039);
  if (!profile) return transforms;
  if (color_mode_name == "CMYK") {
    transforms.cmyk = CmykToRgbTransform::from_icc_profile(*profile);
  } else {
    transforms.gray = GrayToRgbTransform::from_icc_profile(*profile);
  }
  return transforms;
}

}  // namespace kestro::psd
