// Image resource blocks: reading the section, editing a list, and the resolution and grid
// resources.
#include "psd/image_resources.h"

#include <algorithm>
#include <stdexcept>

#include "psd/big_endian_reader.h"
#include "psd/detail/image_resource_list.h"
#include "psd/psd_strings.h"

namespace kestro::psd {

namespace {

// Splits an image-resource section into blocks, edits lists of blocks by id, and decodes two kinds
// of payload into settings. The payload lookup goes through read_image_resources, while the two
// decoders take a bare payload and know nothing of sections or ids. Nothing is shared between
// calls. Input that can't be decoded gives an empty optional, not an exception.
constexpr std::int32_t kDefaultGridCycle = 576;
constexpr double kDefaultResolution = 300.0;

}  // namespace

std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section) {
  std::vector<ImageResource> list;
  BigEndianReader reader(section);
  try {
    while (reader.remaining() > 0) {
      // The smallest block takes 12 bytes: 4 for the signature, 2 for the id, 2 for an empty
      // padded name and 4 for the size.
      if (reader.remaining() < 12) {
        return std::nullopt;
      }
      ImageResource resource;
      resource.signature = read_signature(reader);
      const std::string signature = key_string(resource.signature);
      if (signature != "8BIM" && signature != "8B64") {
        return std::nullopt;
      }
      resource.id = reader.read_u16();
      // A name that runs past the section makes the section malformed like any other
      // damage, rather than failing the read.
      resource.name = read_pascal_string(reader, 2);
      const std::uint32_t size = reader.read_u32();
      if (size > reader.remaining()) {
        return std::nullopt;
      }
      resource.data = reader.read_bytes(size);
      // The stored size leaves out the pad byte, so a payload of 5 takes up 6 bytes. The pad is
      // required even after the last block, and its value is not checked.
      if (size % 2 != 0) {
        if (reader.remaining() == 0) {
          return std::nullopt;
        }
        reader.skip(1);
      }
      list.push_back(std::move(resource));
    }
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  // An empty section gives an empty list, which is distinct from the nullopt of a malformed one.
  return list;
}

void upsert_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                           std::vector<std::uint8_t> data) {
  const auto first = std::find_if(list.begin(), list.end(),
                                  [id](const ImageResource& resource) { return resource.id == id; });
  if (first == list.end()) {
    list.push_back({{'8', 'B', 'I', 'M'}, id, {}, std::move(data)});
    return;
  }
  first->signature = {'8', 'B', 'I', 'M'};
  first->name.clear();
  first->data = std::move(data);
  // The search starts after the entry just updated, so that one survives, and the remaining blocks
  // keep their order.
  list.erase(std::remove_if(first + 1, list.end(),
                            [id](const ImageResource& resource) { return resource.id == id; }),
             list.end());
}

void remove_image_resource(std::vector<ImageResource>& list, std::uint16_t id) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [id](const ImageResource& resource) { return resource.id == id; }),
             list.end());
}

std::optional<std::vector<std::uint8_t>> find_image_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id) {
  std::optional<std::vector<ImageResource>> list = read_image_resources(section);
  // The whole section is parsed before the search, so damage in a block after the wanted one also
  // gives nothing.
  if (!list) {
    return std::nullopt;
  }
  for (ImageResource& resource : *list) {
    if (resource.id == id) {
      return std::move(resource.data);
    }
  }
  return std::nullopt;
}

// 0x00480000 gives 72.0. The result is exact, since a double holds any 32-bit integer and the
// divisor is a power of two.
double fixed_16_16_to_double(std::uint32_t value) { return static_cast<double>(value) / 65536.0; }

// Resolution, 16 bytes:
//   0  u32 horizontal resolution, 16.16   4  u16 horizontal unit   6  u16 width unit
//   8  u32 vertical resolution, 16.16    12  u16 vertical unit    14  u16 height unit
std::optional<DocumentPrintSettings> print_settings_from_resolution_resource(
    std::span<const std::uint8_t> payload) {
  // The reads below take exactly 16 bytes, so this one check covers them all. Bytes after that are
  // ignored.
  if (payload.size() < 16) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  const auto resolution = [](std::uint32_t fixed) {
    const double value = fixed_16_16_to_double(fixed);
    return value == 0.0 ? kDefaultResolution : value;
  };
  DocumentPrintSettings settings;
  settings.horizontal_resolution = resolution(reader.read_u32());
  settings.horizontal_resolution_unit = reader.read_u16();
  settings.width_unit = reader.read_u16();
  settings.vertical_resolution = resolution(reader.read_u32());
  settings.vertical_resolution_unit = reader.read_u16();
  settings.height_unit = reader.read_u16();
  return settings;
}

// Grid and guides:
//   u32 version 1, i32 horizontal cycle, i32 vertical cycle, u32 guide count,
//   per guide: i32 position, u8 direction (1 horizontal)
std::optional<GridAndGuides> grid_guides_from_resource(std::span<const std::uint8_t> payload) {
  if (payload.size() < 16) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  try {
    if (reader.read_u32() != 1) {
      return std::nullopt;
    }
    GridAndGuides result;
    const auto cycle = [](std::int32_t value) { return value <= 0 ? kDefaultGridCycle : value; };
    result.grid.horizontal = cycle(read_i32(reader));
    result.grid.vertical = cycle(read_i32(reader));
    const std::uint32_t count = reader.read_u32();
    // A guide takes 5 bytes, so 23 remaining bytes allow at most 4. Dividing avoids an overflow
    // from multiplying the count, and the check keeps a damaged count from driving the reserve
    // below.
    if (count > reader.remaining() / 5) {
      return std::nullopt;
    }
    result.guides.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      DocumentGuide guide;
      guide.position = std::max(read_i32(reader), 0);
      // A direction byte other than 1 is accepted and stored as 0.
      guide.orientation = reader.read_u8() == 1 ? 1 : 0;
      result.guides.push_back(guide);
    }
    return result;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
