// 32-bit and 16-bit CMYK corpus files: our render against the composite Photoshop stored,
// taken in the file's own terms by a decoder of this test's own: the stored floats through
// the sRGB curve, the stored inks through the file's profile with Little CMS. Our render is
// laid over white as the file's composite is: a 32-bit file's in linear light. Printed per
// file.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compositor/compositor.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"

namespace kestro::psd::test {
namespace {

struct DeepCorpusFile {
  const char* path;  // below the corpus folder
  double floor;      // dB our render reaches
  const char* shortfall;  // why the floor is below 40 dB, or empty
};

constexpr DeepCorpusFile kDeepFiles[] = {
    {"psd-tools/300dpi.psd", 60.0, ""},
    {"psd-tools/32bit.psd", 60.0, ""},
    {"psd-tools/32bit5x5.psb", 60.0, ""},
    {"psd-tools/32bit5x5.psd", 60.0, ""},
    {"psd-tools/colormodes/4x4_16bit_cmyk.psd", 55.0, ""},
    {"psd-tools/colormodes/4x4_32bit_grayscale.psd", 60.0, ""},
    {"psd-tools/colormodes/4x4_32bit_rgb.psd", 60.0, ""},
    {"psd-tools/gradient-fill.psd", 65.0, ""},
    {"psd-tools/transparentbg.psd", 45.0, ""},
    {"psd-tools/vector-mask-disabled.psd", 60.0, ""},
    {"psd-tools/vector-mask.psd", 57.5, ""},
    {"webtoon-psd/errors/image-depth-32.psd", 60.0, ""},
};

// The stored composite's planes, decoded from the file by this test: samples as doubles
// (floats as stored, 8- and 16-bit values as integers), one vector per channel.
struct StoredComposite {
  int width = 0, height = 0, depth = 0, mode = 0;
  std::vector<std::vector<double>> planes;
  std::vector<std::uint8_t> profile;
};

std::uint64_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | b.at(at + i);
  return v;
}

// Header (26 bytes), colour-mode data, image resources (the ICC profile is resource 1039),
// layer and mask section (a 64-bit length in PSB), then the compression and the planes,
// raw or PackBits with a table of row lengths (32-bit entries in PSB).
StoredComposite decode_stored_composite(const std::vector<std::uint8_t>& b) {
  StoredComposite out;
  const bool psb = big_endian(b, 4, 2) == 2;
  const std::size_t channels = big_endian(b, 12, 2);
  out.height = int(big_endian(b, 14, 4));
  out.width = int(big_endian(b, 18, 4));
  out.depth = int(big_endian(b, 22, 2));
  out.mode = int(big_endian(b, 24, 2));
  std::size_t p = 26;
  p += 4 + big_endian(b, p, 4);
  const std::size_t resources_end = p + 4 + big_endian(b, p, 4);
  for (std::size_t r = p + 4; r + 12 <= resources_end;) {
    const std::size_t id = big_endian(b, r + 4, 2);
    std::size_t name = 1 + b.at(r + 6);
    name += name % 2;
    const std::size_t size = big_endian(b, r + 6 + name, 4);
    const std::size_t data = r + 10 + name;
    if (id == 1039) out.profile.assign(b.begin() + long(data), b.begin() + long(data + size));
    r = data + size + size % 2;
  }
  p = resources_end;
  p += psb ? 8 + big_endian(b, p, 8) : 4 + big_endian(b, p, 4);
  const std::size_t compression = big_endian(b, p, 2);
  p += 2;
  const std::size_t bytes = std::size_t(out.depth / 8);
  const std::size_t row_bytes = std::size_t(out.width) * bytes;
  const std::size_t rows = channels * std::size_t(out.height);
  std::vector<std::uint8_t> raw;
  if (compression == 0) {
    raw.assign(b.begin() + long(p), b.begin() + long(p + rows * row_bytes));
  } else {
    const std::size_t entry = psb ? 4 : 2;
    std::size_t data = p + rows * entry;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::size_t end = data + big_endian(b, p + row * entry, entry);
      while (data < end) {
        const int n = static_cast<std::int8_t>(b.at(data++));
        if (n >= 0) {
          raw.insert(raw.end(), b.begin() + long(data), b.begin() + long(data + n + 1));
          data += std::size_t(n) + 1;
        } else if (n != -128) {
          raw.insert(raw.end(), std::size_t(1 - n), b.at(data++));
        }
      }
    }
  }
  const std::size_t pixels = std::size_t(out.width) * std::size_t(out.height);
  const std::size_t colours = out.mode == 4 ? 4 : out.mode == 1 ? 1 : 3;
  for (std::size_t c = 0; c < colours; ++c) {
    std::vector<double> plane(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint64_t v = big_endian(raw, (c * pixels + i) * bytes, bytes);
      if (out.depth == 32) {
        const auto bits = static_cast<std::uint32_t>(v);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        plane[i] = f;
      } else {
        plane[i] = double(v);
      }
    }
    out.planes.push_back(std::move(plane));
  }
  return out;
}

double encoded_with_srgb_curve(double linear) {
  if (!(linear > 0.0)) return 0.0;
  linear = std::min(linear, 1.0);
  const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return std::round(v * 255.0);
}

double linear_of_encoded_byte(double byte) {
  const double v = byte / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The stored composite as 8-bit RGB in the file's own terms.
std::optional<std::vector<double>> stored_rgb(const StoredComposite& stored) {
  const std::size_t pixels = std::size_t(stored.width) * std::size_t(stored.height);
  std::vector<double> rgb(pixels * 3);
  if (stored.depth == 32) {
    for (std::size_t i = 0; i < pixels; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        rgb[i * 3 + c] = encoded_with_srgb_curve(stored.planes[stored.mode == 1 ? 0 : c][i]);
      }
    }
    return rgb;
  }
  if (stored.mode != 4 || stored.depth != 16 || stored.profile.empty()) return std::nullopt;
  std::vector<std::uint16_t> inks(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      inks[i * 4 + c] = static_cast<std::uint16_t>(stored.planes[c][i]);
    }
  }
  std::vector<std::uint8_t> out(pixels * 3);
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(stored.profile.data(),
                                           cmsUInt32Number(stored.profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // Stored inks are inverted: 65535 is no ink.
  cmsHTRANSFORM transform =
      cmsCreateTransform(cmyk, TYPE_CMYK_16_REV, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION);
  if (transform != nullptr) {
    cmsDoTransform(transform, inks.data(), out.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(transform);
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(cmyk);
  if (transform == nullptr) return std::nullopt;
  return std::vector<double>(out.begin(), out.end());
}

// PSNR of our render laid over white by its coverage, as the file lays its composite over
// white: a 32-bit file in linear light, the others in encoded values.
double psnr_in_file_terms(const PixelBuffer& ours, const std::vector<std::uint8_t>& coverage,
                          const std::vector<double>& reference, bool linear_light) {
  const std::span<const std::uint8_t> a = ours.data();
  double error = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double alpha = coverage[i / 3] / 255.0;
    const double over_white =
        linear_light
            ? encoded_with_srgb_curve(linear_of_encoded_byte(a[i]) * alpha + (1.0 - alpha))
            : std::round(a[i] * alpha + 255.0 * (1.0 - alpha));
    const double diff = over_white - reference[i];
    error += diff * diff;
  }
  const double mse = error / double(reference.size());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(DeepCompositeCorpus, RenderMatchesTheStoredCompositeInTheFilesOwnTerms) {
  std::printf("%8s  %-48s %s\n", "PSNR", "file (32-bit and 16-bit CMYK, in the file's terms)",
              "shortfall");
  for (const DeepCorpusFile& file : kDeepFiles) {
    SCOPED_TRACE(file.path);
    const std::vector<std::uint8_t> bytes = load_file(corpus_dir() / file.path);
    const StoredComposite stored = decode_stored_composite(bytes);
    const std::optional<std::vector<double>> reference = stored_rgb(stored);
    ASSERT_TRUE(reference.has_value());
    const Document document = DocumentIo::read(bytes, ReadOptions{});
    ASSERT_EQ(document.width(), stored.width);
    ASSERT_EQ(document.height(), stored.height);
    std::vector<std::uint8_t> coverage;
    const PixelBuffer ours = Compositor{}.flatten_rgb8(document, &coverage);
    const double psnr = psnr_in_file_terms(ours, coverage, *reference, stored.depth == 32);
    std::printf("%5.2f dB  %-48s %s\n", psnr, file.path, file.shortfall);
    EXPECT_GE(psnr, file.floor);
  }
}

// Written as 8-bit data and read again, each file renders as the document did, the composite
// Photoshop stored still the reference: a 32-bit file's layers blend in linear light in the
// file the engine wrote too (vector-mask.psd differed in 486 pixels by up to 20 levels along
// the edges of its shapes when they blended as encoded bytes, 45.4 dB against the stored
// composite).
TEST(DeepCompositeCorpus, WrittenFileRendersAsTheDocumentDid) {
  std::printf("%8s  %-48s %s\n", "PSNR", "file written as 8-bit and read again", "pixels changed");
  for (const DeepCorpusFile& file : kDeepFiles) {
    SCOPED_TRACE(file.path);
    const std::vector<std::uint8_t> bytes = load_file(corpus_dir() / file.path);
    const StoredComposite stored = decode_stored_composite(bytes);
    const std::optional<std::vector<double>> reference = stored_rgb(stored);
    ASSERT_TRUE(reference.has_value());
    const Document document = DocumentIo::read(bytes, ReadOptions{});
    std::vector<std::uint8_t> coverage;
    const PixelBuffer ours = Compositor{}.flatten_rgb8(document, &coverage);
    const Document reopened = DocumentIo::read(DocumentIo::write_layered_rgb8(document, WriteOptions{}), ReadOptions{});
    std::vector<std::uint8_t> coverage_again;
    const PixelBuffer again = Compositor{}.flatten_rgb8(reopened, &coverage_again);
    ASSERT_EQ(again.byte_size(), ours.byte_size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
      const bool same = coverage[i] == coverage_again[i] && ours.data()[i * 3] == again.data()[i * 3] &&
                        ours.data()[i * 3 + 1] == again.data()[i * 3 + 1] &&
                        ours.data()[i * 3 + 2] == again.data()[i * 3 + 2];
      changed += same ? 0 : 1;
    }
    const double psnr = psnr_in_file_terms(again, coverage_again, *reference, stored.depth == 32);
    std::printf("%5.2f dB  %-48s %zu\n", psnr, file.path, changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_GE(psnr, file.floor);
  }
}

}  // namespace
}  // namespace kestro::psd::test
