// The document-level 'FEid'/'FXid' blocks: rendered smart-filter results and filter masks of
// placed layers, read into records and written back byte for byte unless edited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/smart_filter_effects_store.h"

namespace kestro KESTRO_API {
namespace psd {

// Never raises: a payload that does not walk becomes an opaque block (written back as
// read); a record that is not fully understood stays raw with fully_parsed false.
SmartFilterEffectsBlock parse_filter_effects_block(std::string key,
                                                   std::shared_ptr<const std::vector<std::uint8_t>> payload,
                                                   bool long_length, std::size_t ordinal);
SmartFilterEffectsBlock parse_filter_effects_block(std::string_view key,
                                                   std::span<const std::uint8_t> payload,
                                                   bool long_length, std::size_t ordinal);

// The payload as read while the block is unedited; otherwise regenerated from the records.
// Raises std::runtime_error "PSD filter-effects block cannot be regenerated", "PSD
// filter-effects record has no raw body", "PSD filter-effects record cannot be rekeyed
// safely" and "PSD filter-effects record id does not match its raw body".
std::vector<std::uint8_t> serialize_filter_effects_block(const SmartFilterEffectsBlock& block);

// The record's raw body, empty when it has none or its range does not fit.
std::span<const std::uint8_t> raw_filter_effects_record_body(const SmartFilterEffectsRecord& record);

}  // namespace psd
}  // namespace kestro
