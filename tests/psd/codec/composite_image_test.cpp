// Tests of the merged composite: reading all planes or the saved ones, writing RGB8 with and
// without extra planes, and the corpus against ImageMagick.
#include "psd/codec/composite_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <memory>

#include "psd/codec/packbits.h"
#include "psd/codec/sections.h"
#include "psd/corpus_files.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::error_of;
using test::u16be;

// Reads and writes the flat composite that ends a document. Sections from packbits_section hold
// one value per plane, so a plane taken from the wrong place shows at once; they serve the tests
// of partial reads, errors and truncation. The corpus test takes the files that the manifest
// marks, decodes each one and compares its colour planes with ImageMagick's samples. A reader must
// pass the header, colour mode data, resources and layer section, in that order, before the
// compression code and the planes.
Header rgb_image_header(std::uint16_t channels, std::uint32_t width, std::uint32_t height) {
  // The header takes height before width, the reverse of the parameters here. The 8 is the depth
  // and the 3 is the RGB colour mode.
  return Header{false, channels, height, width, 8, 3};
}

// A code-1 section body of single-value planes, one row table for all of them.
Bytes packbits_section(const std::vector<std::uint8_t>& plane_values, std::size_t width,
                       std::size_t height) {
  Bytes table;
  Bytes rows;
  for (const std::uint8_t value : plane_values) {
    for (std::size_t y = 0; y < height; ++y) {
      const Bytes row = encode_packbits_row(Bytes(width, value));
      table = concat({table, u16be(std::uint16_t(row.size()))});
      rows = concat({rows, row});
    }
  }
  return concat({table, rows});
}

TEST(CompositeImage, ReadsAllPlanesOrFromAPlaneOn) {
  const Header header = rgb_image_header(5, 4, 3);
  const Bytes packed = packbits_section({1, 2, 3, 4, 5}, 4, 3);
  BigEndianReader reader(packed);
  const auto planes = read_flat_image_channels(reader, header, 1, nullptr);
  ASSERT_EQ(planes.size(), 5U);
  EXPECT_EQ(planes[4], Bytes(12, 5));
  EXPECT_EQ(reader.remaining(), 0U);
  BigEndianReader from(packed);
  // Planes 0 to 2 are passed over and only the last two come back, so the first one returned holds
  // the value 4.
  const auto saved = read_flat_image_channels_from(from, header, 1, 3, nullptr);
  ASSERT_EQ(saved.size(), 2U);
  EXPECT_EQ(saved[0], Bytes(12, 4));

  Bytes raw;
  for (std::uint8_t p = 1; p <= 5; ++p) {
    raw = concat({raw, Bytes(12, p)});
  }
  BigEndianReader raw_reader(raw);
  // Raw planes are 12 bytes each, so plane 4 starts at byte 48.
  EXPECT_EQ(read_flat_image_channels_from(raw_reader, header, 0, 4, nullptr).at(0), Bytes(12, 5));
  BigEndianReader end_reader(raw);
  // A first index equal to the channel count is valid and gives no planes; one more, 6, is an
  // error in the cases below.
  EXPECT_TRUE(read_flat_image_channels_from(end_reader, header, 0, 5, nullptr).empty());

  struct Case {
    const char* name;
    Bytes bytes;
    std::uint16_t compression, first;
    const char* error;
  };
  Bytes short_skip = packed;
  // The table takes 5 * 3 * 2 = 30 bytes and one packed row 2, while starting at plane 3 means
  // passing over nine rows.
  short_skip.resize(5 * 3 * 2 + 2);  // the table and one row
  // In the raw skip case two planes of 12 bytes must be passed over, but only 20 bytes are there.
  const Case cases[] = {
      {"index", raw, 0, 6, "Invalid PSD saved channel index"},
      {"compression", raw, 2, 0, "Unsupported PSD composite compression"},
      {"raw skip", Bytes(20, 0), 0, 2, "PSD composite channel data is truncated"},
      {"packbits skip", short_skip, 1, 3, "PSD composite channel data is truncated"},
  };
  for (const Case& c : cases) {
    BigEndianReader r(c.bytes);
    EXPECT_EQ(error_of([&] { read_flat_image_channels_from(r, header, c.compression, c.first, nullptr); }),
              c.error)
        << c.name;
  }
}

TEST(CompositeImage, WritesRawOrEvenPackBits) {
  PixelBuffer tiny(1, 1, PixelFormat::rgb8());
  tiny.data()[0] = 7;
  BigEndianWriter raw;
  write_rgb8_image_data(raw, tiny, false);
  // Two bytes of compression code 0, then one byte per plane: red 7, green 0, blue 0. PackBits
  // would need four bytes per plane here, a row length and a packet.
  EXPECT_EQ(raw.bytes(), (Bytes{0, 0, 7, 0, 0}));

  PixelBuffer flat(64, 64, PixelFormat::rgb8());
  flat.clear(200);
  const Bytes alpha(64 * 64, 9);
  const std::span<const std::uint8_t> extra[] = {alpha};
  for (const bool with_extra : {false, true}) {
    BigEndianWriter writer;
    if (with_extra) {
      write_rgb8_image_data_with_extra_channels(writer, flat, extra, false);
    } else {
      write_rgb8_image_data(writer, flat, false);
    }
    BigEndianReader reader(writer.bytes());
    ASSERT_EQ(reader.read_u16(), 1);
    const std::uint16_t planes = with_extra ? 4 : 3;
    // This copy walks the row table while the original reader stays at its start, ready for the
    // decoding below.
    BigEndianReader counts = reader;
    for (int i = 0; i < planes * 64; ++i) {
      // Every row of every plane, the extra one included, must be packed to an even number of
      // bytes.
      EXPECT_EQ(counts.read_u16() % 2, 0);
    }
    const auto decoded = read_flat_image_channels(reader, rgb_image_header(planes, 64, 64), 1, nullptr);
    EXPECT_EQ(decoded[0], Bytes(4096, 200));
    // Extra planes follow blue, so the last plane is the alpha when one was written and blue
    // otherwise.
    EXPECT_EQ(decoded.back(), with_extra ? alpha : Bytes(4096, 200));
  }

  BigEndianWriter refused;
  const Bytes short_plane(64 * 64 - 1, 0);
  const std::span<const std::uint8_t> bad[] = {short_plane};
  EXPECT_EQ(error_of([&] { write_rgb8_image_data_with_extra_channels(refused, flat, bad, false); }),
            "PSD saved channel dimensions do not match the document");
  // The length check must come before the first write: a refused composite leaves nothing in the
  // writer, not even the compression code.
  EXPECT_TRUE(refused.bytes().empty());
  EXPECT_EQ(error_of([&] { write_rgb8_image_data(refused, PixelBuffer(2, 2, PixelFormat::rgba8()), false); }),
            "PSD composite export requires RGB8 pixels");
}

TEST(CompositeImage, EveryTruncationOfASmallFileFailsCleanly) {
  const Bytes section = packbits_section({1, 2, 3, 4}, 5, 3);
  BigEndianWriter file;
  write_header(file, rgb_image_header(4, 5, 3));
  write_length_prefixed_block(file, {});
  // One complete image resource of 12 bytes: the signature, a two-byte id, an empty name padded to
  // two bytes and a four-byte length of zero.
  write_length_prefixed_block(file, Bytes{'8', 'B', 'I', 'M', 3, 0xED, 0, 0, 0, 0, 0, 0});
  write_length_prefixed_block(file, {});
  file.write_u16(1);
  file.write_bytes(section);
  const Bytes& whole = file.bytes();
  // The loop includes the full length, so the last pass reads the whole file, the one prefix that
  // may succeed.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    BigEndianReader reader(std::span<const std::uint8_t>(whole).first(length));
    try {
      const Header header = read_header(reader);
      skip_length_block(reader, "color mode data");
      skip_length_block(reader, "image resources");
      skip_length_block(reader, "layer and mask information");
      const std::uint16_t compression = reader.read_u16();
      std::size_t damaged = 0;
      const auto planes = read_flat_image_channels(reader, header, compression, &damaged);
      // Getting here with a shorter prefix fails the test: a cut in the last row must throw and
      // not merely be counted as damage.
      EXPECT_EQ(length, whole.size());
      EXPECT_EQ(planes[3], Bytes(15, 4));
    } catch (const std::runtime_error&) {
      EXPECT_LT(length, whole.size());
    }
  }
}

// ImageMagick's reading of the composite as 16-bit samples with alpha: R, G, B, A (gray
// files come as equal R, G, B) or C, M, Y, K, A.
std::optional<std::vector<std::uint16_t>> imagemagick_composite(const std::filesystem::path& path,
                                                                const Header& header) {
  const char* map = header.color_mode == 4 ? "cmyka" : "rgba";
  // The [0] picks the first image, which for these files is the merged composite and not a layer.
  // Error text is discarded, and the samples arrive on standard output.
  const std::string command = "/usr/bin/convert '" + path.string() + "[0]' -depth 16 " + map +
                              ":- 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return std::nullopt;
  }
  Bytes out;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    out.insert(out.end(), buffer, buffer + got);
  }
  // release gives up ownership so that the pipe is closed once, here, where the exit status can be
  // read. A failed command counts as no result even if it printed some samples.
  if (pclose(pipe.release()) != 0 || out.empty()) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> values;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    // Raw 16-bit samples come in the host's order.
    values.push_back(static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8)));
  }
  return values;
}

int srgb_byte(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  // The sRGB curve has a straight part near black and a power curve above it: linear 0.5 becomes
  // about 0.735, which is byte 188.
  const double v = c <= 0.0031308 ? c * 12.92 : std::pow(c, 1.0 / 2.4) * 1.055 - 0.055;
  return static_cast<int>(std::lround(v * 255.0));
}

// The corpus files whose MANIFEST.jsonl record says a real merged composite is stored.
std::set<std::string> files_with_stored_composite() {
  std::set<std::string> paths;
  std::ifstream manifest(test::corpus_dir() / "MANIFEST.jsonl");
  for (std::string line; std::getline(manifest, line);) {
    // Records are searched as text, one per line, so the spacing after the colon must match
    // exactly.
    const std::size_t key = line.find("\"path\": \"");
    if (key == std::string::npos || line.find("\"has_merged\": true") == std::string::npos) {
      continue;
    }
    // The search text is 9 characters long, so start is the first character of the path, which
    // runs to the next quote.
    const std::size_t start = key + 9;
    paths.insert(line.substr(start, line.find('"', start) - start));
  }
  return paths;
}

TEST(CompositeImage, CorpusCompositesMatchImageMagick) {
  std::size_t compared = 0;
  const std::set<std::string> stored = files_with_stored_composite();
  for (const auto& path : test::corpus_files()) {
    // The manifest lists paths relative to the corpus directory, so each path is made relative
    // before the lookup.
    if (stored.count(std::filesystem::relative(path, test::corpus_dir()).string()) == 0) {
      continue;
    }
    const Bytes file = test::load_file(path);
    BigEndianReader reader(file);
    Header header;
    bool supported = false;
    std::vector<std::vector<std::uint8_t>> planes;
    const std::string error = error_of([&] {
      header = read_header(reader);
      // Called only for its check: it throws for a format that is not supported, and the result is
      // not used.
      format_from_header(header);
      // Set between the two kinds of failure: an error before this point means an unsupported
      // file, which is skipped, and one after it a damaged file, which is still compared.
      supported = true;
      skip_length_block(reader, "color mode data");
      skip_length_block(reader, "image resources");
      reader.skip(header.is_psb ? read_section_length_u64(reader, "layer and mask information")
                                : read_section_length(reader, "layer and mask information"));
      const std::uint16_t compression = reader.read_u16();
      planes = read_flat_image_channels(reader, header, compression, nullptr);
    });
    if (!supported) {
      continue;
    }
    const auto magick = imagemagick_composite(path, header);
    if (!error.empty()) {
      // A supported file the engine cannot decode is a damaged one: ImageMagick must not
      // find a whole composite in it either.
      const std::size_t expected =
          std::size_t(header.width) * header.height * composite_color_channel_count(header.color_mode);
      EXPECT_TRUE(!magick || magick->size() != expected) << path << ": " << error;
      continue;
    }
    ASSERT_TRUE(magick.has_value()) << path;
    const std::size_t pixels = std::size_t(header.width) * header.height;
    const std::size_t colour = composite_color_channel_count(header.color_mode);
    // The stride counts alpha too: five samples per pixel for CMYK and four for the rest. The
    // inner loop compares just the colour samples and steps over the others.
    const std::size_t stride = header.color_mode == 4 ? 5 : 4;
    ASSERT_EQ(magick->size(), pixels * stride) << path;
    int worst = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      // ImageMagick takes the white matte out of an RGB composite with transparency; the
      // file stores the colour blended with white.
      const double alpha =
          header.color_mode == 3 ? (*magick)[i * stride + stride - 1] / 65535.0 : 1.0;
      for (std::size_t c = 0; c < colour; ++c) {
        double value = (*magick)[i * stride + c] / 65535.0;
        if (header.color_mode == 4) {
          value = 1.0 - value;  // ImageMagick counts ink; the file stores 1 for none
        }
        // Blends with white again: a value of 0.2 at alpha 0.5 becomes 0.2 * 0.5 + 0.5 = 0.6, byte
        // 153. An alpha of 1, used for all modes but RGB, leaves the value as it is.
        value = value * alpha + (1.0 - alpha);
        // Samples of 32 bits are linear light, so the expected byte goes through the sRGB curve,
        // while other depths are only scaled.
        const int expected = header.depth == 32 ? srgb_byte(value)
                                                : static_cast<int>(std::lround(value * 255.0));
        worst = std::max(worst, std::abs(int(planes[c][i]) - expected));
      }
    }
    // One level of difference is allowed, for rounding on the two sides.
    EXPECT_LE(worst, 1) << path;
    ++compared;
  }
  // Many files are skipped on the way, so this minimum keeps the test from passing with little
  // compared.
  EXPECT_GT(compared, 200U);
}

}  // namespace
}  // namespace kestro::psd
