// Record-level helpers of the filter-effects blocks, shared with the record editing code.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/rect.h"
#include "model/smart_filter_effects_store.h"

namespace kestro::psd {

inline constexpr std::int64_t kMaxFilterEffectsSide = 300'000;
inline constexpr std::uint64_t kMaxFilterMaskPixels = 67'108'864;

// Parses the body at [offset, offset + length) of `source` as a record of `block`; stops
// quietly at the first thing it does not understand.
SmartFilterEffectsRecord parse_filter_effects_record(const SmartFilterEffectsBlock& block,
                                                     std::shared_ptr<const std::vector<std::uint8_t>> source,
                                                     std::uint64_t offset, std::uint64_t length);

// Decodes mask data (u16 compression, raw or PackBits with u32 row counts) of the given
// rectangle into the record; false without touching it on any fault.
bool decode_filter_mask(std::span<const std::uint8_t> data, const Rect& bounds,
                        SmartFilterEffectsRecord& record);

// The raw body, with the id replaced when the record's uuid differs from it.
std::vector<std::uint8_t> serialize_filter_effects_record_body(const SmartFilterEffectsRecord& record);

}  // namespace kestro::psd
