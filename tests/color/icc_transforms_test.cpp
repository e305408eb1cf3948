// Tests of the ICC colour converters, with profiles built by Little CMS in the test.
#include "color/icc_transforms.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <random>
#include <thread>
#include <vector>

namespace kestro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serialises a profile and closes it, so the caller must not use the handle afterwards. The first
// call, with a null buffer, reports the size and the second fills the buffer. EXPECT is used
// because ASSERT cannot return from a function with a result.
Bytes save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  Bytes bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  cmsCloseProfile(profile);
  return bytes;
}

// Must run before save(), which closes the handle. Little CMS stores its own copy of the tag, so
// the text is freed here.
void describe(cmsHPROFILE profile, const char* description) {
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
}

// Ink in 0..1 (0 none) to Lab: each ink darkens and tints, black ink darkens all.
cmsInt32Number sample_cmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0;
  const double m = in[1] / 65535.0;
  const double y = in[2] / 65535.0;
  const double k = in[3] / 65535.0;
  cmsCIELab lab;
  // The ink factors sum to 0.8, so lightness stays between 0 and 100: no ink gives 100, full cyan,
  // magenta and yellow without black give 20, and full black gives 0.
  lab.L = 100.0 * (1.0 - k) * (1.0 - 0.3 * c - 0.4 * m - 0.1 * y);
  // The factor 1 - k also pulls both colour axes to zero, which keeps full black neutral whatever
  // the other inks are.
  lab.a = (60.0 * m - 40.0 * c) * (1.0 - k);
  lab.b = (70.0 * y - 50.0 * c) * (1.0 - k);
  cmsFloat2LabEncoded(out, &lab);
  // A false result would stop the sampling of the table.
  return TRUE;
}

// Builds a one-way CMYK profile: the device-to-Lab table is written, but no table back. A null
// description leaves that tag out altogether.
Bytes cmyk_profile(const char* description) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  // A version 4 profile matches the version 4 Lab encoding that cmsFloat2LabEncoded writes in the
  // sampler.
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // Five grid points for each of four inks make 625 nodes with three outputs each. The null table
  // leaves the nodes to be filled by the sampler on the next line; inks between grid points are
  // interpolated.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, sample_cmyk, nullptr, 0);
  // The A-to-B form needs curves on both sides of the table; identity curves do.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  // The pipeline takes ownership of the stages inserted into it, so freeing the pipeline below
  // also frees the table and both curve sets.
  cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // The tag is stored as a copy, which is why the pipeline can be freed before the profile is
  // saved.
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  if (description != nullptr) {
    describe(profile, description);
  }
  return save(profile);
}

Bytes gray_profile(const char* description) {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  // The profile holds its own copy of the curve, so this one is released at once.
  cmsFreeToneCurve(gamma);
  describe(profile, description);
  return save(profile);
}

// A valid RGB profile, used as the wrong colour space for both the CMYK and the grey converter.
Bytes srgb_profile() { return save(cmsCreate_sRGBProfile()); }

TEST(IccTransforms, CmykProfileConvertsInvertedInk) {
  const Bytes profile = cmyk_profile("Test CMYK");
  const std::optional<CmykToRgbTransform> cmyk = CmykToRgbTransform::from_icc_profile(profile);
  ASSERT_TRUE(cmyk.has_value());
  EXPECT_EQ(cmyk->profile_description(), "Test CMYK");
  const RgbColor paper = cmyk->convert_single(255, 255, 255, 255);  // no ink
  EXPECT_GE(std::min({paper.r, paper.g, paper.b}), 245);
  const RgbColor black = cmyk->convert_single(0, 0, 0, 0);  // full ink
  EXPECT_LE(std::max({black.r, black.g, black.b}), 40);
  // Bytes are inverted, so the third byte at 0 means full yellow ink. The sampler gives L = 90 and
  // b = 70 for it, hence a red well above blue.
  const RgbColor yellow = cmyk->convert_single(255, 255, 0, 255);
  EXPECT_GT(yellow.r, yellow.b + 60);

  std::vector<std::uint8_t> in;
  for (int i = 0; i < 64; ++i) {
    for (int c = 0; c < 4; ++c) {
      // Since 37 is odd, the 64 pixels differ in their first byte, and the offset of 91 makes the
      // four inks of a pixel differ too.
      in.push_back(static_cast<std::uint8_t>((i * 37 + c * 91) % 256));
    }
  }
  std::vector<std::uint8_t> out(64 * 3);
  cmyk->convert(in.data(), out.data(), 64);
  for (std::size_t i = 0; i < 64; ++i) {
    // The bulk and single-pixel calls must agree exactly, not just within a tolerance.
    const RgbColor one = cmyk->convert_single(in[i * 4], in[i * 4 + 1], in[i * 4 + 2], in[i * 4 + 3]);
    EXPECT_EQ((RgbColor{out[i * 3], out[i * 3 + 1], out[i * 3 + 2]}), one) << i;
  }
}

TEST(IccTransforms, GrayProfileConvertsLevels) {
  const Bytes profile = gray_profile("Test Gray");
  const std::optional<GrayToRgbTransform> gray = GrayToRgbTransform::from_icc_profile(profile);
  ASSERT_TRUE(gray.has_value());
  EXPECT_EQ(gray->profile_description(), "Test Gray");
  std::vector<std::uint8_t> levels(256);
  for (int i = 0; i < 256; ++i) {
    levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
  std::vector<std::uint8_t> rgb(256 * 3);
  gray->convert(levels.data(), rgb.data(), 256);
  for (std::size_t i = 0; i < 256; ++i) {
    // Red and green may differ by one level through rounding.
    EXPECT_LE(std::abs(rgb[i * 3] - rgb[i * 3 + 1]), 1) << i;  // neutral
    if (i > 0) {
      // A lighter grey level must never come out darker; the green channel stands for the pixel.
      EXPECT_LE(rgb[(i - 1) * 3 + 1], rgb[i * 3 + 1]) << i;
    }
    const RgbColor one = gray->convert_single(static_cast<std::uint8_t>(i));
    EXPECT_EQ((RgbColor{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}), one);
  }
  EXPECT_LE(rgb[1], 5);
  EXPECT_GE(rgb[255 * 3 + 1], 250);
}

TEST(IccTransforms, ProfileWithoutDescriptionStillConverts) {
  // The profile bytes are a temporary that dies at the end of this statement, so the converter
  // must not depend on them when it is used below.
  const std::optional<CmykToRgbTransform> cmyk =
      CmykToRgbTransform::from_icc_profile(cmyk_profile(nullptr));
  ASSERT_TRUE(cmyk.has_value());
  EXPECT_EQ(cmyk->profile_description(), "");
  EXPECT_GE(cmyk->convert_single(255, 255, 255, 255).g, 245);
}

TEST(IccTransforms, UnusableProfilesGiveNoConverter) {
  const Bytes cmyk = cmyk_profile("Test CMYK");
  const Bytes gray = gray_profile("Test Gray");
  const Bytes srgb = srgb_profile();
  EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(gray).has_value());
  EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(srgb).has_value());
  EXPECT_FALSE(GrayToRgbTransform::from_icc_profile(cmyk).has_value());
  EXPECT_FALSE(GrayToRgbTransform::from_icc_profile(srgb).has_value());
  EXPECT_FALSE(CmykToRgbTransform::from_icc_profile({}).has_value());
  EXPECT_FALSE(GrayToRgbTransform::from_icc_profile({}).has_value());
  // 200 bytes hold the complete 128-byte header but cut off the colour table, whose 625 nodes
  // alone need far more.
  EXPECT_FALSE(
      CmykToRgbTransform::from_icc_profile(Bytes(cmyk.begin(), cmyk.begin() + 200)).has_value());
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 random(5);
  for (int i = 0; i < 200; ++i) {
    Bytes garbage(1 + random() % 600);
    for (auto& b : garbage) {
      b = static_cast<std::uint8_t>(random());
    }
    // 132 bytes are the 128-byte header plus the tag count. The copied header is genuine, so
    // rejection has to come from the random tag count and what follows it.
    if (i % 2 == 0 && garbage.size() >= 132) {
      // A plausible header: size, "acsp" and the CMYK colour space.
      std::copy(cmyk.begin(), cmyk.begin() + 128, garbage.begin());
    }
    EXPECT_FALSE(CmykToRgbTransform::from_icc_profile(garbage).has_value());
    EXPECT_FALSE(GrayToRgbTransform::from_icc_profile(garbage).has_value());
  }
}

TEST(IccTransforms, LabConvertsToSrgb) {
  const std::optional<LabToRgbTransform> lab = LabToRgbTransform::create();
  ASSERT_TRUE(lab.has_value());
  // Three 16-bit values for each pixel: L from 0 to 0xFFFF, then a and b with 0x8080 as zero. One
  // unit of a is 257 steps, so 0xC080 is 0x4000 / 257, about +64.
  const std::uint16_t in[] = {0xFFFF, 0x8080, 0x8080,   // white
                              0x0000, 0x8080, 0x8080,   // black
                              0x8000, 0xC080, 0x8080};  // mid lightness, a = +64: reddish
  std::uint8_t out[9] = {};
  lab->convert(in, out, 3);
  EXPECT_GE(std::min({out[0], out[1], out[2]}), 250);
  EXPECT_LE(std::max({out[3], out[4], out[5]}), 5);
  EXPECT_GT(out[6], out[7] + 60);
}

TEST(IccTransforms, MovesTransferTheLittleCmsState) {
  std::optional<CmykToRgbTransform> first = CmykToRgbTransform::from_icc_profile(cmyk_profile("A"));
  std::optional<CmykToRgbTransform> second = CmykToRgbTransform::from_icc_profile(cmyk_profile("B"));
  ASSERT_TRUE(first && second);
  // The optional still holds a value after this, a moved-from converter that is destroyed by the
  // reset further down.
  CmykToRgbTransform moved(std::move(*first));
  EXPECT_EQ(moved.profile_description(), "A");
  moved = std::move(*second);  // frees A's state (the leak checker would see it otherwise)
  EXPECT_EQ(moved.profile_description(), "B");
  // Destroying the moved-from converters must not free the state that now belongs to the target;
  // the conversion below would otherwise use released memory.
  first.reset();
  second.reset();
  EXPECT_GE(moved.convert_single(255, 255, 255, 255).r, 245);

  std::optional<LabToRgbTransform> lab = LabToRgbTransform::create();
  ASSERT_TRUE(lab);
  LabToRgbTransform lab_moved(std::move(*lab));
  // The same rule for the Lab converter: the source goes away before the target is used.
  lab.reset();
  const std::uint16_t white[] = {0xFFFF, 0x8080, 0x8080};
  std::uint8_t out[3] = {};
  lab_moved.convert(white, out, 1);
  EXPECT_GE(out[1], 250);
}

TEST(IccTransforms, ThreadsShareOneConverter) {
  const std::optional<CmykToRgbTransform> cmyk =
      CmykToRgbTransform::from_icc_profile(cmyk_profile("Shared"));
  ASSERT_TRUE(cmyk.has_value());
  // 16384 pixels, handled below as 64 rows of 256.
  constexpr std::size_t kPixels = 1 << 14;
  std::vector<std::uint8_t> in(kPixels * 4);
  std::mt19937 random(11);
  for (auto& b : in) {
    b = static_cast<std::uint8_t>(random());
  }
  std::vector<std::uint8_t> serial(kPixels * 3);
  cmyk->convert(in.data(), serial.data(), kPixels);
  // A separate output buffer for each of the eight threads, so the converter and the read-only
  // input are all they share.
  std::vector<std::vector<std::uint8_t>> results(8, std::vector<std::uint8_t>(kPixels * 3));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run; the buffers are captured by reference and outlive the joins.
    threads.emplace_back([&, t] {
      // Each thread converts every row in its own order, one call per 256 pixels.
      for (std::size_t run = 0; run < kPixels / 256; ++run) {
        // The stride 2t + 1 is odd and so shares no factor with 64, which means each thread visits
        // every row exactly once. For t = 1 the order is 0, 3, 6 and so on to 63, then 2.
        const std::size_t r = (run * (2 * t + 1)) % (kPixels / 256);
        cmyk->convert(in.data() + r * 256 * 4, results[t].data() + r * 256 * 3, 256);
      }
    });
  }
  for (std::thread& thread : threads) {
    // Joining comes first, since the buffers may be read only once the writers have finished.
    thread.join();
  }
  for (const auto& result : results) {
    // Comparing with the single-threaded result shows up any state the calls disturb in one
    // another.
    EXPECT_EQ(result, serial);
  }
}

}  // namespace
}  // namespace kestro
