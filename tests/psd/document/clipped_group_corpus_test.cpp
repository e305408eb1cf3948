// A real file with a group clipped to the layer below it: our render against the composite
// stored in it, and the clipping of the group as psd-tools reads it from the file we write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>

#include "compositor/compositor.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"

namespace kestro::psd::test {
namespace {

const char* const kClippedGroupFile = "psd-tools/group-clipping/group-clipping.psd";

// PSNR of the RGB channels with the render laid over white by its coverage.
double clipped_group_psnr(const PixelBuffer& ours, const std::vector<std::uint8_t>& coverage,
                          const PixelBuffer& stored) {
  const std::span<const std::uint8_t> a = ours.data();
  const std::span<const std::uint8_t> b = stored.data();
  const std::size_t count = std::size_t(ours.width()) * std::size_t(ours.height());
  double error = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double alpha = coverage[i] / 255.0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double diff = std::round(a[i * 3 + c] * alpha + 255.0 * (1.0 - alpha)) - b[i * 3 + c];
      error += diff * diff;
    }
  }
  const double mse = error / double(count * 3);
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

const Layer* find_named(const std::vector<Layer>& layers, const std::string& name) {
  for (const Layer& layer : layers) {
    if (layer.name() == name) return &layer;
    if (const Layer* inner = find_named(layer.children(), name)) return inner;
  }
  return nullptr;
}

// psd-tools' clipping flag of every layer of a file, by name.
std::map<std::string, int> psd_tools_clipping(const std::filesystem::path& file) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from psd_tools import PSDImage; "
      "[print(int(l.clipping_layer), l.name) "
      "for l in PSDImage.open(sys.argv[1]).descendants()]\" '" +
      file.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::map<std::string, int> flags;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    std::istringstream line(buffer);
    int clipped = 0;
    std::string name;
    line >> clipped >> name;
    flags[name] = clipped;
  }
  return flags;
}

TEST(ClippedGroupCorpus, RendersAsStoredAndWritesItsClipping) {
  ReadOptions options;
  options.keep_merged_composite = true;
  const Document document = DocumentIo::read(load_file(corpus_dir() / kClippedGroupFile), options);
  const Layer* group = find_named(document.layers(), "clipping");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->kind(), LayerKind::group);
  EXPECT_TRUE(group->clipped());

  // The group's red child reaches beyond the base below the group; the stored composite
  // shows it cut to the base.
  ASSERT_TRUE(document.metadata().saved_composite.has_value());
  std::vector<std::uint8_t> coverage;
  const PixelBuffer ours = Compositor{}.flatten_rgb8(document, &coverage);
  const double psnr = clipped_group_psnr(ours, coverage, *document.metadata().saved_composite);
  std::printf("PSNR %6.2f dB %s\n", psnr, kClippedGroupFile);
  EXPECT_GE(psnr, 40.0);

  const std::filesystem::path written =
      std::filesystem::path(DAZO_BINARY_DIR) / "clipped_group_written.psd";
  const std::vector<std::uint8_t> bytes = DocumentIo::write_layered_rgb8(document, {false});
  std::ofstream(written, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const Document again = DocumentIo::read(bytes, {});
  ASSERT_NE(find_named(again.layers(), "clipping"), nullptr);
  EXPECT_TRUE(find_named(again.layers(), "clipping")->clipped());

  if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "psd-tools is not installed for /usr/bin/python3";
  }
  const std::map<std::string, int> expected = {
      {"bg", 0}, {"base", 0}, {"clipping", 1}, {"red", 0}, {"blue", 1}};
  EXPECT_EQ(psd_tools_clipping(written), expected);
}

}  // namespace
}  // namespace kestro::psd::test
