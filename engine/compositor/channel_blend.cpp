// Blend tables of the separable modes, built from the colour library's blend_rgb.
#include "compositor/channel_blend.h"

#include <memory>
#include <mutex>

namespace kestro::render_detail {

namespace {

constexpr int kModeCount = 28;

bool blends_whole_colour(BlendMode mode) {
  switch (mode) {
    case BlendMode::saturation:
    case BlendMode::luminosity:
    case BlendMode::hue:
    case BlendMode::color:
    case BlendMode::darkerColor:
    case BlendMode::lighterColor:
      return true;
    default:
      return false;
  }
}

bool blends_to_source(BlendMode mode) {
  const auto value = static_cast<std::int32_t>(mode);
  return mode == BlendMode::passThrough || mode == BlendMode::normal ||
         mode == BlendMode::dissolve || value < 0 || value >= kModeCount;
}

// Separable modes treat each channel alike, so a grey source over a grey backdrop gives
// the channel result in every channel.
const ChannelBlendTable& table_for(BlendMode mode) {
  static std::once_flag once[kModeCount];
  static std::unique_ptr<ChannelBlendTable> tables[kModeCount];
  const auto index = static_cast<std::size_t>(mode);
  std::call_once(once[index], [&] {
    auto table = std::make_unique<ChannelBlendTable>();
    for (int s = 0; s < 256; ++s) {
      for (int b = 0; b < 256; ++b) {
        const auto sv = static_cast<std::uint8_t>(s);
        const auto bv = static_cast<std::uint8_t>(b);
        (*table)[static_cast<std::size_t>(s << 8 | b)] = blend_rgb({sv, sv, sv}, {bv, bv, bv}, mode)[0];
      }
    }
    tables[index] = std::move(table);
  });
  return *tables[index];
}

}  // namespace

ChannelBlend::ChannelBlend(BlendMode mode) : mode_(mode) {
  if (blends_to_source(mode)) {
    kind_ = ChannelBlendKind::source;
  } else if (blends_whole_colour(mode)) {
    kind_ = ChannelBlendKind::whole_rgb;
  } else {
    kind_ = ChannelBlendKind::table;
    table_ = &table_for(mode);
  }
}

}  // namespace kestro::render_detail
