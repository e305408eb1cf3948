// Saved-channel resources (1006, 1045, 1053, 1007, 1077) and the import of saved channels.
#include "psd/image_resources/composite_channel_resources.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "model/document.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/psd_strings.h"

namespace kestro::psd {

namespace {

// Collects the names, identifiers and display records of saved channels from a resource section,
// then turns decoded planes into document channels carrying them. The result of
// parse_composite_channel_resources is passed to add_saved_composite_channels, which matches
// planes to entries by position. Missing entries are tolerated and replaced by defaults, whereas
// planes that disagree with the header or the document size throw. Channels are added one at a
// time, so those added before a throw stay in the document.
constexpr std::size_t kVersionedRecordSize = 13;
// Both record sizes reach past offset 12, the last byte the import reads, so it indexes records
// without checking their length.
constexpr std::size_t kUnversionedRecordSize = 14;

// 1006: length byte and name, back to back; stops at a name that runs past the end.
std::vector<std::string> pascal_names(std::span<const std::uint8_t> payload) {
  std::vector<std::string> names;
  BigEndianReader reader(payload);
  while (reader.remaining() > 0) {
    const std::size_t length = reader.read_u8();
    if (length > reader.remaining()) {
      break;
    }
    const std::span<const std::uint8_t> name = reader.read_span(length);
    // Empty names are kept, because dropping one would shift the names after it onto the wrong
    // planes.
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

// 1045: u32 unit count and the units, repeated; stops at a count that does not fit.
std::vector<std::string> unicode_names(std::span<const std::uint8_t> payload) {
  std::vector<std::string> names;
  BigEndianReader reader(payload);
  while (reader.remaining() >= 4) {
    const std::uint32_t count = reader.read_u32();
    // With 7 bytes left, at most 3 units fit. Halving the remainder avoids an overflow from
    // doubling the count.
    if (reader.remaining() / 2 < count) {
      break;
    }
    names.push_back(read_utf16_units_as_utf8(reader, count));
  }
  return names;
}

// 1053: u32 count, then the identifiers.
std::vector<std::uint32_t> identifiers(std::span<const std::uint8_t> payload) {
  // The payload must hold at least 4 bytes for the count; the caller checks this.
  BigEndianReader reader(payload);
  const std::uint32_t count = reader.read_u32();
  std::vector<std::uint32_t> ids;
  // Unlike the name lists, which keep what came before the damage, a count that does not fit gives
  // no identifiers at all.
  if (count == 0 || count > reader.remaining() / 4) {
    return ids;
  }
  ids.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ids.push_back(reader.read_u32());
  }
  return ids;
}

// 1077 (versioned: u32 1, then 13-byte records) or 1007 (14-byte records); nothing unless
// the records fill the payload exactly.
std::vector<std::vector<std::uint8_t>> parse_display_info_records(
    std::span<const std::uint8_t> payload, bool versioned) {
  std::size_t start = 0;
  std::size_t record = kUnversionedRecordSize;
  if (versioned) {
    BigEndianReader reader(payload);
    // The size test has to come first, so that the version is read only when its 4 bytes exist.
    if (payload.size() < 4 || reader.read_u32() != 1) {
      return {};
    }
    start = 4;
    record = kVersionedRecordSize;
  }
  const std::span<const std::uint8_t> body = payload.subspan(start);
  // A versioned payload of 30 bytes leaves a body of 26, which is two records; one of 31 gives
  // none.
  if (body.size() % record != 0) {
    return {};
  }
  std::vector<std::vector<std::uint8_t>> records;
  for (std::size_t pos = 0; pos < body.size(); pos += record) {
    records.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(pos),
                         body.begin() + static_cast<std::ptrdiff_t>(pos + record));
  }
  return records;
}

// Big-endian: bytes 0x01 0x2C give 300. The caller must make sure that offset + 1 lies within the
// record.
std::uint16_t record_u16(const std::vector<std::uint8_t>& record, std::size_t offset) {
  return static_cast<std::uint16_t>((record[offset] << 8) | record[offset + 1]);
}

// A file with merged transparency may or may not list the transparency channel in these
// resources; a list with exactly one entry per plane does not.
std::size_t resource_index(std::size_t plane, std::size_t extra, std::size_t list_size,
                           std::size_t planes) {
  // With 2 planes and 1 extra channel, a list of 3 is read at 1 and 2, a list of 2 at 0 and 1. The
  // index can lie past the end of a short list, so callers compare it with the size.
  return (extra == 0 || list_size == planes) ? plane : plane + extra;
}

}  // namespace

ParsedCompositeChannelResources parse_composite_channel_resources(
    std::span<const std::uint8_t> section) {
  ParsedCompositeChannelResources result;
  const std::optional<std::vector<ImageResource>> list = read_image_resources(section);
  if (!list) {
    return result;
  }
  // These point into the list's own data, so they are valid only while it lives. Both are kept
  // until the loop ends, so that 1077 is preferred over 1007 whichever comes first in the section.
  const std::vector<std::uint8_t>* versioned = nullptr;
  const std::vector<std::uint8_t>* unversioned = nullptr;
  for (const ImageResource& resource : *list) {
    switch (resource.id) {
      case 1006:
        // A repeated resource is used only if the earlier ones gave no names.
        if (result.alpha_names.empty()) {
          result.alpha_names = pascal_names(resource.data);
        }
        break;
      case 1045:
        if (result.unicode_alpha_names.empty() && resource.data.size() >= 4) {
          result.unicode_alpha_names = unicode_names(resource.data);
        }
        break;
      case 1053:
        if (result.alpha_identifiers.empty() && resource.data.size() >= 4) {
          result.alpha_identifiers = identifiers(resource.data);
        }
        break;
      case 1077:
        versioned = versioned != nullptr ? versioned : &resource.data;
        break;
      case 1007:
        unversioned = unversioned != nullptr ? unversioned : &resource.data;
        break;
      default:
        break;
    }
  }
  if (versioned != nullptr) {
    result.display_info_records = parse_display_info_records(*versioned, true);
  }
  // 1007 serves when 1077 is absent, malformed or without records.
  if (result.display_info_records.empty() && unversioned != nullptr) {
    result.display_info_records = parse_display_info_records(*unversioned, false);
  }
  return result;
}

void add_saved_composite_channels(Document& document,
                                  std::vector<std::vector<std::uint8_t>> planes,
                                  std::uint16_t leading_channels, const Header& header,
                                  const ParsedCompositeChannelResources& resources) {
  const std::uint16_t colour = composite_color_channel_count(header.color_mode);
  if (leading_channels < colour || header.channels < leading_channels) {
    throw std::runtime_error("Invalid PSD saved channel layout");
  }
  // With 6 channels in the header and 4 leading ones, exactly 2 planes must be passed. If 3 of the
  // leading ones are colour, extra below is 1.
  if (planes.size() != std::size_t(header.channels - leading_channels)) {
    throw std::runtime_error("PSD saved channel count does not match the composite data");
  }
  if (planes.empty()) {
    return;
  }
  const std::size_t plane_bytes = std::size_t(document.width()) * std::size_t(document.height());
  const std::size_t extra = leading_channels - colour;
  const int limit = document.maximum_saved_channel_count(false);
  // The clamp matters when the document already holds more than the limit: a negative difference
  // would turn into a huge unsigned room.
  const std::size_t room =
      std::size_t(std::max(0, limit - static_cast<int>(document.channels().size())));
  std::size_t identifier = 0;
  for (std::size_t j = 0; j < planes.size(); ++j) {
    if (planes[j].size() != plane_bytes) {
      throw std::runtime_error("PSD saved channel dimensions do not match the document");
    }
    if (j >= room) {
      // A valid Grayscale file may save more channels than an RGB document can hold.
      return;
    }
    // Each list gets its own index, since one may include the transparency entry while another
    // leaves it out.
    const std::size_t unicode_index =
        resource_index(j, extra, resources.unicode_alpha_names.size(), planes.size());
    const std::size_t pascal_index =
        resource_index(j, extra, resources.alpha_names.size(), planes.size());
    const std::size_t display_index =
        resource_index(j, extra, resources.display_info_records.size(), planes.size());

    std::string name;
    // An empty Unicode name falls through to the Pascal one, and an empty Pascal name to a
    // numbered default. The number counts the planes of this import, so an unnamed third plane
    // becomes "Alpha 3".
    if (unicode_index < resources.unicode_alpha_names.size() &&
        !resources.unicode_alpha_names[unicode_index].empty()) {
      name = resources.unicode_alpha_names[unicode_index];
    } else if (pascal_index < resources.alpha_names.size() &&
               !resources.alpha_names[pascal_index].empty()) {
      name = resources.alpha_names[pascal_index];
    } else {
      name = "Alpha " + std::to_string(j + 1);
    }

    DocumentChannelDisplayInfo info;
    const std::vector<std::uint8_t>* record = nullptr;
    if (display_index < resources.display_info_records.size()) {
      record = &resources.display_info_records[display_index];
      // Only a first field of 0 has its components converted; any other value gives plain red.
      if (record_u16(*record, 0) == 0) {
        const auto component = [&](std::size_t offset) {
          // Scales 16 bits to 8 with rounding: 65535 gives 255, 32768 gives 128, and 128 gives 0
          // while 129 gives 1.
          return static_cast<std::uint8_t>((record_u16(*record, offset) + 128u) / 257u);
        };
        info.color = {component(2), component(4), component(6)};
      } else {
        info.color = {255, 0, 0};
      }
      // The field is a percentage: 50 gives 0.5, and values above 100 are capped at 1.
      info.opacity = std::min(static_cast<float>(record_u16(*record, 10)) / 100.0f, 1.0f);
      const std::uint8_t kind = (*record)[12];
      // The stored kind and the mode are numbered differently: 0 becomes 1, 2 stays 2, and
      // anything else becomes 0. Only mode 2 makes a spot channel below.
      info.mode = kind == 0 ? 1 : (kind == 2 ? 2 : 0);
    }

    PixelBuffer pixels(document.width(), document.height(), PixelFormat::gray8());
    std::copy(planes[j].begin(), planes[j].end(), pixels.data().begin());
    // Swapping with an empty vector frees the plane at once, which clear() would not do, so memory
    // does not hold two copies of every plane.
    std::vector<std::uint8_t>().swap(planes[j]);
    const DocumentChannelKind kind =
        info.mode == 2 ? DocumentChannelKind::spot : DocumentChannelKind::alpha;
    DocumentChannel channel(document.allocate_channel_id(), std::move(name), kind,
                            std::move(pixels));
    // Identifiers are handed out to alpha channels alone, in order. For alpha, spot, alpha and
    // identifiers 7 and 9, the first channel gets 7 and the third gets 9.
    if (kind == DocumentChannelKind::alpha && identifier < resources.alpha_identifiers.size()) {
      channel.set_photoshop_identifier(resources.alpha_identifiers[identifier++]);
    }
    channel.set_display_info(info);
    // The whole record is handed over as well, since it has bytes that are not decoded above, such
    // as those at offsets 8 and 9.
    if (record != nullptr) {
      channel.set_raw_photoshop_display_info(*record);
    }
    document.add_channel(std::move(channel));
  }
}

}  // namespace kestro::psd
