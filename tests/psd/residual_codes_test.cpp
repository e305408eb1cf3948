// Rice codes of byte differences: blocks coded as worked out by hand, escapes for large
// values, and any bytes decoding to themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "psd/detail/residual_codes.h"

namespace kestro::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const Bytes& bytes) {
  Bytes out(bytes.size() * 5 + 256);
  out.resize(encode_residuals(bytes, out));
  return out;
}

TEST(ResidualCodes, BlocksAreCodedAsWorkedOutByHand) {
  struct Case {
    const char* name;
    Bytes bytes;
    Bytes codes;
  };
  Bytes zeros_then_low(64, 0);
  zeros_then_low[63] = 0x80;
  const Case cases[] = {
      // Folded 0, 2, 1, 4; k = 0 and k = 1 both take 11 bits, the smaller k is kept:
      // 000 | 0 | 110 | 10 | 11110, padded: 0000 1101 0111 1000.
      {"small differences", {0, 1, 255, 2}, {0x0D, 0x78}},
      // -128 folds to 255: k = 7 takes 9 bits (k = 6: 10): 111 | 10 | 1111111.
      {"one large difference", {0x80}, {0xF7, 0xF0}},
      // k = 0 with 255 escaped takes 3 + 63 + 16 bits, k = 1 3 + 126 + 16, k = 2 more: 000,
      // 63 zeros, then 8 ones and the 8 bits of 255.
      {"an escape among zeros", zeros_then_low, {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.bytes), c.codes);
    Bytes back(c.bytes.size());
    ASSERT_TRUE(decode_residuals(c.codes, back));
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(ResidualCodes, AnyBytesDecodeToThemselves) {
  std::mt19937 random(3);
  for (const std::size_t size : {1, 63, 64, 65, 1000, 4099}) {
    SCOPED_TRACE(size);
    for (const int spread : {0, 3, 40, 256}) {
      Bytes bytes(size);
      for (std::uint8_t& b : bytes) b = std::uint8_t(spread == 0 ? 0 : int(random() % spread) - spread / 2);
      const Bytes codes = encoded(bytes);
      ASSERT_FALSE(codes.empty());
      Bytes back(size);
      ASSERT_TRUE(decode_residuals(codes, back));
      EXPECT_EQ(back, bytes);
      // Cut short, the codes no longer reach the last byte.
      if (codes.size() > 1) {
        EXPECT_FALSE(decode_residuals({codes.data(), codes.size() - 1}, back));
      }
    }
  }
}

TEST(ResidualCodes, CodesThatDoNotFitTheOutputAreRefused) {
  const Bytes noise = {0x80, 0x7F, 0x81, 0x90, 0x70};
  Bytes out(3);
  EXPECT_EQ(encode_residuals(noise, out), 0u);
}

}  // namespace
}  // namespace kestro::psd
