// Tests of the Blend If payload codec.
#include "model/blend_if.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kestro {
namespace {

// Five entries of eight bytes, 40 in total. Each entry is two quadruples of 0, 0, 255, 255, the
// source range and then the underlying range.
std::vector<std::uint8_t> identity_payload() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), {0, 0, 255, 255, 0, 0, 255, 255});
  return bytes;
}

TEST(BlendIf, DecodesEveryQuadrupleInPayloadOrderAndEncodesBackUnchanged) {
  std::vector<std::uint8_t> payload = identity_payload();
  // Fills the first 32 bytes, which are the eight quadruples of the first four entries, and leaves
  // the fifth entry at identity. Quadruple i = 4 becomes 4, 5, 204, 205. The values are ordered
  // within a quadruple and differ between quadruples, so a swapped field would show.
  for (std::size_t i = 0; i < 32; i += 4) {
    payload[i] = std::uint8_t(i);
    payload[i + 1] = std::uint8_t(i + 1);
    payload[i + 2] = std::uint8_t(200 + i);
    payload[i + 3] = std::uint8_t(201 + i);
  }
  const DecodedBlendIf decoded = decode_layer_blend_if(payload);
  ASSERT_EQ(decoded.status, BlendIfPayloadStatus::decoded);
  EXPECT_EQ(decoded.sliders.gray_source, (BlendIfThresholds{0, 1, 200, 201}));
  EXPECT_EQ(decoded.sliders.gray_underlying, (BlendIfThresholds{4, 5, 204, 205}));
  // Blue underlying is the last of the eight quadruples, at bytes 28 to 31, so it proves the
  // decoder's offsets up to the end.
  EXPECT_EQ(decoded.sliders.blue_underlying, (BlendIfThresholds{28, 29, 228, 229}));
  EXPECT_EQ(encode_layer_blend_if(decoded.sliders, payload), payload);
  // With no base payload the encoder has to supply the fifth entry itself, and it writes identity
  // there, which is what the payload already held.
  EXPECT_EQ(encode_layer_blend_if(decoded.sliders, {}), payload);
}

// A payload that cannot be decoded gives identity sliders, never a partly filled set, and the
// status tells it apart from a real identity payload. The last query returns true for it as well,
// so callers asking whether a payload matters do not overlook it.
TEST(BlendIf, MalformedPayloadsDecodeToIdentityAsUnsupported) {
  std::vector<std::uint8_t> other_fifth = identity_payload();
  // Byte 33 lies in the fifth entry, bytes 32 to 39, which must be identity for the payload to
  // decode.
  other_fifth[33] = 1;
  std::vector<std::uint8_t> unordered = identity_payload();
  unordered[8] = 10;  // red source 10, 5, 200, 255
  unordered[9] = 5;
  unordered[10] = 200;
  unordered[0] = 30;  // a valid gray range is dropped too
  std::vector<std::uint8_t> shorter = identity_payload();
  // Keeps the four channel entries and cuts off the fifth: 32 bytes are too few even though the
  // part that maps to sliders is complete.
  shorter.resize(32);
  std::vector<std::uint8_t> longer = identity_payload();
  longer.push_back(0);
  const struct {
    const char* name;
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {"32 bytes", shorter},
      {"41 bytes", longer},
      {"fifth entry not identity", other_fifth},
      {"unordered quadruple", unordered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedBlendIf decoded = decode_layer_blend_if(c.payload);
    EXPECT_EQ(decoded.status, BlendIfPayloadStatus::unsupported);
    EXPECT_TRUE(blend_if_is_identity(decoded.sliders));
    EXPECT_TRUE(blend_if_payload_has_non_identity_or_unsupported(c.payload));
  }
}

// An empty payload is reported as absent, not as unsupported, and it counts as having no effect,
// just like an explicit identity payload.
TEST(BlendIf, AbsentAndIdentityPayloads) {
  EXPECT_EQ(decode_layer_blend_if({}).status, BlendIfPayloadStatus::absent);
  EXPECT_FALSE(blend_if_payload_has_non_identity_or_unsupported({}));
  EXPECT_EQ(decode_layer_blend_if(identity_payload()).status, BlendIfPayloadStatus::decoded);
  EXPECT_FALSE(blend_if_payload_has_non_identity_or_unsupported(identity_payload()));

  // Identity sliders do not create a payload where there was none, but they keep an existing
  // well-formed one. A layer without Blend If data therefore stays without it.
  EXPECT_TRUE(encode_layer_blend_if(LayerBlendIf{}, {}).empty());
  EXPECT_EQ(encode_layer_blend_if(LayerBlendIf{}, identity_payload()), identity_payload());
}

// A base that is not a well-formed payload is not patched. The 32 bytes of 9 leave no trace in the
// result, which equals the one built from an empty base.
TEST(BlendIf, EncodesOverABaseOfAnotherShapeAsFreshPayload) {
  LayerBlendIf sliders;
  sliders.gray_source = {30, 60, 200, 230};
  std::vector<std::uint8_t> expected = identity_payload();
  expected[0] = 30;
  expected[1] = 60;
  expected[2] = 200;
  expected[3] = 230;
  EXPECT_EQ(encode_layer_blend_if(sliders, {}), expected);
  EXPECT_EQ(encode_layer_blend_if(sliders, std::vector<std::uint8_t>(32, 9)), expected);
  EXPECT_TRUE(blend_if_payload_has_non_identity_or_unsupported(expected));
}

// Encoding throws on thresholds that go down, here 5 after 10, where decoding only reports a
// status.
TEST(BlendIf, RefusesUnorderedThresholds) {
  LayerBlendIf sliders;
  sliders.green_underlying = {10, 5, 200, 255};
  try {
    encode_layer_blend_if(sliders, {});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Blend If thresholds must remain ordered");
  }
  // Order is tested up to the last pair, 255 then 254. Equal neighbours are allowed, so a range
  // may shrink to the single value 7.
  EXPECT_FALSE(blend_if_thresholds_are_valid({0, 0, 255, 254}));
  EXPECT_TRUE(blend_if_thresholds_are_valid({7, 7, 7, 7}));
}

}  // namespace
}  // namespace kestro
