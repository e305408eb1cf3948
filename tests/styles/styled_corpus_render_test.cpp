// Real Photoshop files with layer styles: our render against the composite Photoshop stored
// in each (PSNR over white, printed per file), and the same bytes from one worker and from
// sixteen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "compositor/compositor.h"
#include "psd/document/document_io.h"
#include "support/pixel_bytes.h"
#include "support/styled_corpus_files.h"

namespace kestro {
namespace {

Document read_corpus_file(const char* name, bool keep_merged_composite) {
  psd::ReadOptions options;
  options.keep_merged_composite = keep_merged_composite;
  return psd::DocumentIo::read_file(std::filesystem::path(DAZO_CORPUS_DIR) / name, options);
}

void expect_same_bytes_on_sixteen_workers(const Document& document, const PixelBuffer& one,
                                          const std::vector<std::uint8_t>& one_coverage) {
  std::vector<std::uint8_t> coverage;
  const PixelBuffer many = render_detail::flatten_rgb8_with_workers(document, &coverage, 16);
  EXPECT_TRUE(kestro::test::stored_bytes(many) == kestro::test::stored_bytes(one));
  EXPECT_TRUE(coverage == one_coverage);
}

// PSNR of the RGB channels with our render laid over white by its coverage, the way the
// corpus manifest measures other renderers.
double psnr_over_white(const PixelBuffer& ours, const std::vector<std::uint8_t>& coverage,
                       const PixelBuffer& stored) {
  const std::span<const std::uint8_t> a = ours.const_bytes();
  const std::span<const std::uint8_t> b = stored.const_bytes();
  const std::size_t count = std::size_t(ours.width()) * std::size_t(ours.height());
  double error = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double alpha = coverage.empty() ? 1.0 : coverage[i] / 255.0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double value = std::round(a[i * 3 + c] * alpha + 255.0 * (1.0 - alpha));
      const double diff = value - b[i * 3 + c];
      error += diff * diff;
    }
  }
  const double mse = error / double(count * 3);
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(StyledCorpusRender, MatchesTheStoredCompositeOnAnyWorkerCount) {
  for (const test::StyledFile& file : test::kStyledFiles) {
    SCOPED_TRACE(file.path);
    const Document document = read_corpus_file(file.path, true);
    ASSERT_TRUE(document.metadata().saved_composite.has_value());
    std::vector<std::uint8_t> coverage;
    const PixelBuffer one = render_detail::flatten_rgb8_with_workers(document, &coverage, 1);
    const double psnr = psnr_over_white(one, coverage, *document.metadata().saved_composite);
    std::printf("PSNR %6.2f dB %s%s%s\n", psnr, file.path, *file.shortfall ? ": " : "",
                file.shortfall);
    EXPECT_GE(psnr, file.floor);
    expect_same_bytes_on_sixteen_workers(document, one, coverage);
  }
}

}  // namespace
}  // namespace kestro
