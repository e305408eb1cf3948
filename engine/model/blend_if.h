// Blend If sliders and the 40-byte blending-ranges payload that stores them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// Levels 0..255. The pixel fades in between the two black values and out between the two
// white values.
struct BlendIfThresholds {
  std::uint8_t black_low = 0;
  std::uint8_t black_high = 0;
  std::uint8_t white_low = 255;
  std::uint8_t white_high = 255;

  friend bool operator==(const BlendIfThresholds&, const BlendIfThresholds&) = default;
};

// Source: this layer; underlying: the composite beneath it. Payload order.
struct LayerBlendIf {
  BlendIfThresholds gray_source;
  BlendIfThresholds gray_underlying;
  BlendIfThresholds red_source;
  BlendIfThresholds red_underlying;
  BlendIfThresholds green_source;
  BlendIfThresholds green_underlying;
  BlendIfThresholds blue_source;
  BlendIfThresholds blue_underlying;

  friend bool operator==(const LayerBlendIf&, const LayerBlendIf&) = default;
};

enum class BlendIfPayloadStatus : std::uint8_t { absent = 0, decoded = 1, unsupported = 2 };

struct DecodedBlendIf {
  LayerBlendIf sliders;
  BlendIfPayloadStatus status = BlendIfPayloadStatus::absent;
};

// The 8-byte channel entry made of two identity ranges; the payload's fifth entry must
// hold it.
inline constexpr std::array<std::uint8_t, 8> kIdentityBlendIfEntry{0, 0, 255, 255,
                                                                    0, 0, 255, 255};
inline constexpr std::size_t kBlendIfPayloadSize = 40;

// black_low <= black_high <= white_low <= white_high.
bool blend_if_thresholds_are_valid(const BlendIfThresholds& thresholds);
bool blend_if_is_identity(const LayerBlendIf& sliders);

// Payload (all single bytes): eight quadruples in LayerBlendIf order at offsets 0..31,
// then the identity entry at 32..39. Never fails: an empty payload is `absent`; a payload
// of another length, a different fifth entry or an unordered quadruple decodes to the
// identity with status `unsupported`.
DecodedBlendIf decode_layer_blend_if(std::span<const std::uint8_t> payload);

// Identity sliders over an empty base give an empty payload. Otherwise 40 bytes: the base
// when it is a valid-shaped 40-byte payload, else five identity entries, with bytes 0..31
// overwritten. Throws std::invalid_argument "Blend If thresholds must remain ordered".
std::vector<std::uint8_t> encode_layer_blend_if(const LayerBlendIf& sliders,
                                                std::span<const std::uint8_t> base);

// False for an empty payload; true when it is unsupported or its sliders are not the
// identity.
bool blend_if_payload_has_non_identity_or_unsupported(std::span<const std::uint8_t> payload);

}  // namespace kestro
