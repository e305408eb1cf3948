// Tests of gray and CMYK conversion to RGB, with and without profiles, split over workers,
// and the corpus's CMYK composites against Little CMS.
#include "psd/codec/color_mode_conversion.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>
#include <lcms2.h>


#include "psd/codec/composite_image.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/corpus_files.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::error_of;

// Converts CMYK and gray planes to RGB, first with a null transform and then with the profiles
// embedded in corpus files. corpus_cmyk_files reads each file's sections in stored order to
// collect its profile and planes. The comparison sends the same planes through CmykToRgbTransform
// and through Little CMS and limits the difference of each byte. Planes store ink inverted: 255 is
// no ink and 0 is full ink.
TEST(ColorModeConversion, WithoutProfilesUsesTheBasicFormulas) {
  PixelBuffer target(3, 1, PixelFormat::rgba8());
  // Fills the alpha bytes with 77 as well; finding them unchanged below shows that the conversion
  // writes colour only.
  target.clear(77);
  const Bytes c{255, 0, 255}, m{255, 255, 0}, y{255, 255, 255}, k{255, 255, 0};
  convert_cmyk_planes_to_rgb(target, c.data(), m.data(), y.data(), k.data(), 3, nullptr);
  // Pixel 1 has full cyan, which removes red alone. Pixel 2 has full magenta and full black, and
  // the black takes all three colours to 0.
  EXPECT_EQ(kestro::test::stored_bytes(target), (Bytes{255, 255, 255, 77, 0, 255, 255, 77, 0, 0, 0, 77}));

  const Bytes gray{0, 128, 255};
  PixelBuffer rgb(3, 1, PixelFormat::rgb8());
  convert_gray_plane_to_rgb(rgb, gray.data(), 3, nullptr);
  EXPECT_EQ(kestro::test::stored_bytes(rgb), (Bytes{0, 0, 0, 128, 128, 128, 255, 255, 255}));

  // Two ways to be too small: four pixels asked of a three-pixel target, then a format with a
  // single byte per pixel.
  EXPECT_EQ(error_of([&] { convert_gray_plane_to_rgb(rgb, gray.data(), 4, nullptr); }),
            "PSD colour conversion target is too small");
  PixelBuffer narrow(3, 1, PixelFormat::gray8());
  EXPECT_EQ(error_of([&] { convert_gray_plane_to_rgb(narrow, gray.data(), 3, nullptr); }),
            "PSD colour conversion target is too small");

  // These arguments count ink directly, so 0 is none, the reverse of the planes. Half cyan gives
  // 127.5, rounded up to 128, and fractions outside 0 to 1 are clamped.
  EXPECT_EQ(rgb_from_cmyk_ink_fractions(0.5, 0, 0, 0), (RgbColor{128, 255, 255}));
  EXPECT_EQ(rgb_from_cmyk_ink_fractions(2.0, -1.0, 0, 0), (RgbColor{0, 255, 255}));
  EXPECT_EQ(rgb_from_cmyk_ink_fractions(0, 0, 0, 1.0), (RgbColor{0, 0, 0}));
}

struct Profile {
  Bytes bytes;
  std::vector<std::vector<std::uint8_t>> planes;
  std::size_t pixels = 0;
};

// The CMYK files of the corpus that embed a profile, with their composite planes.
std::vector<Profile> corpus_cmyk_files() {
  std::vector<Profile> found;
  for (const auto& path : test::corpus_files()) {
    const Bytes file = test::load_file(path);
    BigEndianReader reader(file);
    Profile profile;
    const std::string error = error_of([&] {
      const Header header = read_header(reader);
      if (header.color_mode != 4) {
        // This leaves only the lambda. The profile is still empty then, so the check after it
        // drops the file.
        return;
      }
      skip_length_block(reader, "color mode data");
      const Bytes resources = read_length_block(reader, "image resources");
      // Resource 1039 holds the ICC profile; a file without one ends up with empty bytes and is
      // dropped too.
      profile.bytes = find_image_resource_payload(resources, 1039).value_or(Bytes{});
      reader.skip(header.is_psb ? read_section_length_u64(reader, "x") : read_section_length(reader, "x"));
      // The compression code is read as an argument, so the reader already stands at the image
      // data when the function body runs.
      profile.planes = read_flat_image_channels(reader, header, reader.read_u16(), nullptr);
      profile.pixels = std::size_t(header.width) * header.height;
    });
    if (error.empty() && !profile.bytes.empty() && profile.pixels > 0) {
      found.push_back(std::move(profile));
    }
  }
  return found;
}

TEST(ColorModeConversion, CorpusCmykMatchesLittleCms) {
  const std::vector<Profile> files = corpus_cmyk_files();
  // Without this minimum the test would pass on an empty list.
  ASSERT_GE(files.size(), 2U);
  for (const Profile& file : files) {
    const auto transform = CmykToRgbTransform::from_icc_profile(file.bytes);
    ASSERT_TRUE(transform.has_value());
    PixelBuffer ours(static_cast<int>(file.pixels), 1, PixelFormat::rgb8());
    convert_cmyk_planes_to_rgb(ours, file.planes[0].data(), file.planes[1].data(),
                               file.planes[2].data(), file.planes[3].data(), file.pixels, &*transform);

    cmsHPROFILE source = cmsOpenProfileFromMem(file.bytes.data(), cmsUInt32Number(file.bytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The reversed CMYK layout treats 255 as no ink, as the stored planes do, so their bytes can
    // be interleaved below without inverting them.
    cmsHTRANSFORM reference =
        cmsCreateTransform(source, TYPE_CMYK_8_REV, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(reference, nullptr);
    Bytes cmyk(file.pixels * 4);
    for (std::size_t i = 0; i < file.pixels; ++i) {
      for (std::size_t p = 0; p < 4; ++p) {
        cmyk[4 * i + p] = file.planes[p][i];
      }
    }
    Bytes expected(file.pixels * 3);
    cmsDoTransform(reference, cmyk.data(), expected.data(), cmsUInt32Number(file.pixels));
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      worst = std::max(worst, std::abs(int(ours.const_bytes()[i]) - int(expected[i])));
    }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace kestro::psd
