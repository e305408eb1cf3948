// Decoding and encoding of the Blend If blending-ranges payload.
#include "model/blend_if.h"

#include <algorithm>
#include <stdexcept>

namespace kestro {
namespace {

// Converts between the Blend If sliders and their byte payload, whose first 32 bytes are eight
// quadruples of thresholds. quadruples fixes the order that decoding and encoding share, and both
// apply the same ordering check. A payload is decoded only if it has the expected size and an
// identity entry at offset 32.
constexpr BlendIfThresholds kIdentityThresholds{};

std::array<BlendIfThresholds*, 8> quadruples(LayerBlendIf& s) {
  return {&s.gray_source,  &s.gray_underlying,  &s.red_source,  &s.red_underlying,
          &s.green_source, &s.green_underlying, &s.blue_source, &s.blue_underlying};
}

std::array<const BlendIfThresholds*, 8> quadruples(const LayerBlendIf& s) {
  return {&s.gray_source,  &s.gray_underlying,  &s.red_source,  &s.red_underlying,
          &s.green_source, &s.green_underlying, &s.blue_source, &s.blue_underlying};
}

// The size is tested first, so the comparison at offset 32 never reads past a shorter payload.
bool ends_with_identity_entry(std::span<const std::uint8_t> payload) {
  return payload.size() == kBlendIfPayloadSize &&
         std::equal(kIdentityBlendIfEntry.begin(), kIdentityBlendIfEntry.end(),
                    payload.begin() + 32);
}

}  // namespace

// Equal neighbours are allowed: 0, 50, 50, 255 passes, while 60, 40, 200, 255 fails.
bool blend_if_thresholds_are_valid(const BlendIfThresholds& t) {
  return t.black_low <= t.black_high && t.black_high <= t.white_low &&
         t.white_low <= t.white_high;
}

bool blend_if_is_identity(const LayerBlendIf& sliders) {
  const auto all = quadruples(sliders);
  return std::all_of(all.begin(), all.end(),
                     [](const BlendIfThresholds* t) { return *t == kIdentityThresholds; });
}

DecodedBlendIf decode_layer_blend_if(std::span<const std::uint8_t> payload) {
  DecodedBlendIf result;
  if (payload.empty()) return result;
  if (!ends_with_identity_entry(payload)) {
    result.status = BlendIfPayloadStatus::unsupported;
    return result;
  }
  std::size_t offset = 0;
  for (BlendIfThresholds* t : quadruples(result.sliders)) {
    *t = {payload[offset], payload[offset + 1], payload[offset + 2], payload[offset + 3]};
    offset += 4;
    if (!blend_if_thresholds_are_valid(*t)) {
      // Returns fresh sliders, so the quadruples already read do not reach the caller.
      return {LayerBlendIf{}, BlendIfPayloadStatus::unsupported};
    }
  }
  result.status = BlendIfPayloadStatus::decoded;
  return result;
}

std::vector<std::uint8_t> encode_layer_blend_if(const LayerBlendIf& sliders,
                                                std::span<const std::uint8_t> base) {
  // Identity sliders encode to nothing only when there was no payload before; with a base, a full
  // payload is written.
  if (base.empty() && blend_if_is_identity(sliders)) return {};
  const auto all = quadruples(sliders);
  if (!std::all_of(all.begin(), all.end(), [](const BlendIfThresholds* t) {
        return blend_if_thresholds_are_valid(*t);
      })) {
    throw std::invalid_argument("Blend If thresholds must remain ordered");
  }
  std::vector<std::uint8_t> out;
  if (ends_with_identity_entry(base)) {
    out.assign(base.begin(), base.end());
  } else {
    out.reserve(kBlendIfPayloadSize);
    // A base that decoding would not support is dropped and replaced by identity entries, which
    // also give the loop below its bytes to overwrite.
    for (int entry = 0; entry < 5; ++entry) {
      out.insert(out.end(), kIdentityBlendIfEntry.begin(), kIdentityBlendIfEntry.end());
    }
  }
  std::size_t offset = 0;
  for (const BlendIfThresholds* t : all) {
    out[offset] = t->black_low;
    out[offset + 1] = t->black_high;
    out[offset + 2] = t->white_low;
    out[offset + 3] = t->white_high;
    offset += 4;
  }
  return out;
}

bool blend_if_payload_has_non_identity_or_unsupported(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return false;
  const DecodedBlendIf decoded = decode_layer_blend_if(payload);
  // The status comes first because an unsupported payload yields default sliders, which say
  // nothing about its contents.
  return decoded.status == BlendIfPayloadStatus::unsupported ||
         !blend_if_is_identity(decoded.sliders);
}

}  // namespace kestro
