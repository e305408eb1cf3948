// Blend tables of the separable modes, built from the colour library's blend_rgb.
#include "render/channel_blend.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kestro::render_detail {

namespace {

constexpr int kModeCount = 28;

// Separable modes treat each channel alike, so a grey source over a grey backdrop gives
// the channel result in every channel. Tables are built on first use under a mutex and
// then read through an atomic pointer, which costs one load per lookup.
const ChannelBlendTable& table_for(BlendMode mode) {
  static std::atomic<const ChannelBlendTable*> tables[kModeCount];
  static std::unique_ptr<ChannelBlendTable> owned[kModeCount];
  static std::mutex building;
  const auto index = static_cast<std::size_t>(mode);
  if (const ChannelBlendTable* table = tables[index].load(std::memory_order_acquire)) return *table;
  const std::lock_guard<std::mutex> lock(building);
  if (const ChannelBlendTable* table = tables[index].load(std::memory_order_acquire)) return *table;
  owned[index] = std::make_unique<ChannelBlendTable>();
  ChannelBlendTable* table = owned[index].get();
  for (int s = 0; s < 256; ++s) {
    for (int b = 0; b < 256; ++b) {
      const auto sv = static_cast<std::uint8_t>(s);
      const auto bv = static_cast<std::uint8_t>(b);
      (*table)[static_cast<std::size_t>(s << 8 | b)] =
          blend_rgb({sv, sv, sv}, {bv, bv, bv}, mode)[0];
    }
  }
  tables[index].store(table, std::memory_order_release);
  return *table;
}

}  // namespace

ChannelBlend::ChannelBlend(BlendMode mode) : mode_(mode) {
  if (blend_mode_gives_source(mode)) {
    kind_ = ChannelBlendKind::source;
  } else if (blend_mode_is_whole_colour(mode)) {
    kind_ = ChannelBlendKind::whole_rgb;
  } else {
    kind_ = ChannelBlendKind::table;
    table_ = &table_for(mode);
  }
}

}  // namespace kestro::render_detail
