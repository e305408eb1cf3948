// Reading pattern blocks ('Patt', 'Pat2', 'Pat3') into RGBA8 pattern tiles.
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/packbits.h"
#include "psd/layer_styles/pattern_blocks.h"

namespace kestro::psd {
namespace {

// Decodes pattern records into RGBA8 tiles and can also list just their ids. For each usable
// record parse_patterns_block reads the head, lets read_array_list decode the stored channel
// arrays into planes through read_plane, and has build_tile combine these into pixels. A byte
// budget passed by reference runs through these steps: the tile's share stays spent, while the
// planes' share is returned once the tile exists. Damage raises an exception here, whereas
// pattern_ids_in_block swallows it and returns what it has.
constexpr std::int64_t kMaxPatternSide = 30000;
// Equal to 8192 x 8192. The side limit alone would still admit 30000 x 30000, or 900 million
// pixels.
constexpr std::int64_t kMaxPatternPixels = 67'108'864;
constexpr std::uint32_t kMaxPatternChannels = 64;
// The fields before the samples: 4 bytes of depth, 16 of rectangle, 2 of depth and 1 of
// compression.
constexpr std::uint32_t kArrayHeaderBytes = 23;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// A reader over the payload placed at an absolute offset (at most the payload's end).
BigEndianReader reader_at(std::span<const std::uint8_t> payload, std::uint64_t offset) {
  BigEndianReader reader(payload);
  // Capping the offset lets the final record lack its padding: the reader then stands at the end,
  // and the caller's loop stops.
  reader.skip(static_cast<std::size_t>(std::min<std::uint64_t>(offset, payload.size())));
  return reader;
}

// One decoded array: 8-bit samples over its own rectangle.
struct Plane {
  std::int64_t top = 0;
  std::int64_t left = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> samples;

  // The sample at tile position (x, y), or `outside` beyond the rectangle.
  std::uint8_t at(std::int64_t x, std::int64_t y, std::uint8_t outside) const {
    const std::int64_t px = x - left;
    const std::int64_t py = y - top;
    if (px < 0 || py < 0 || px >= width || py >= height) {
      return outside;
    }
    // Samples lie row by row without gaps, so with a width of 5 the sample at px 2, py 3 has index
    // 17.
    return samples[static_cast<std::size_t>(py * width + px)];
  }
};

std::size_t colour_plane_count(std::uint32_t mode) {
  switch (mode) {
    case 3: return 3;
    case 4: return 4;
    default: return 1;  // grayscale, indexed, multichannel
  }
}

bool mode_is_read(std::uint32_t mode) {
  return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7;
}

// One stored sample as a byte: 8-bit samples as they are; 16-bit ones map Photoshop's range
// 0..32768 onto 0..255.
std::uint8_t sample_byte(const std::uint8_t* row, std::int64_t x, bool sixteen) {
  if (!sixteen) {
    return row[x];
  }
  const std::uint32_t v = (std::uint32_t{row[2 * x]} << 8) | row[2 * x + 1];
  // Adding 16384, half of 32768, rounds to nearest: 16384 gives 128 and 32768 gives 255. Values
  // above 32768 would pass 255, hence the cap before the cast.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + 16384) >> 15));
}

void take_from_budget(std::uint64_t bytes, std::uint64_t& budget) {
  // Compared before subtracting because the budget is unsigned and would wrap to a huge value. A
  // refused request leaves it unchanged.
  if (bytes > budget) {
    fail("PSD patterns exceed the memory budget of the read");
  }
  budget -= bytes;
}

// Array after its length field (A bytes):
//   u32 depth | i32 top, left, bottom, right | u16 depth | u8 compression | data
//   data: raw rows, or (PackBits) u16 byte count per row and the packed rows
// Every row is decoded and checked, but only the part of the plane inside the tile
// (tile_width x tile_height at 0, 0) is kept: a plane may be far larger than its tile, and
// nothing outside the tile is ever sampled. What is kept, and one decoded row, is taken from
// `budget` before it is allocated; the row goes back afterwards.
Plane read_plane(BigEndianReader array, std::int64_t tile_width, std::int64_t tile_height,
                 std::uint64_t& budget) {
  const std::uint32_t depth_field = array.read_u32();
  const std::int64_t top = read_i32(array);
  const std::int64_t left = read_i32(array);
  const std::int64_t bottom = read_i32(array);
  const std::int64_t right = read_i32(array);
  // Computed in 64 bits, so extreme 32-bit edges cannot overflow. The range check on both sides
  // then keeps the product below it small.
  const std::int64_t width = right - left;
  const std::int64_t height = bottom - top;
  const std::uint16_t depth = array.read_u16();
  const std::uint8_t compression = array.read_u8();
  if (width < 1 || width > kMaxPatternSide || height < 1 || height > kMaxPatternSide) {
    fail("PSD pattern channel rectangle is invalid");
  }
  if (width * height > kMaxPatternPixels) {
    fail("PSD pattern channel has too many pixels");
  }
  if ((depth_field != 8 && depth_field != 16) || (depth != 8 && depth != 16)) {
    fail("PSD pattern channel depth is unsupported");
  }
  if (compression > 1) {
    fail("PSD pattern compression mode is unsupported");
  }
  const auto rows = static_cast<std::size_t>(height);
  // Only the second depth field decides the sample size; the first is merely checked for a
  // supported value.
  const auto row_size = static_cast<std::size_t>(width) * (depth / 8);

  // The kept columns and rows, in plane coordinates.
  const std::int64_t x0 = std::clamp<std::int64_t>(-left, 0, width);
  // Using x0 as the lower bound keeps the width from going negative: a plane wholly outside the
  // tile ends up empty, and its samples all read as the outside value.
  const std::int64_t x1 = std::clamp<std::int64_t>(tile_width - left, x0, width);
  const std::int64_t y0 = std::clamp<std::int64_t>(-top, 0, height);
  const std::int64_t y1 = std::clamp<std::int64_t>(tile_height - top, y0, height);
  Plane plane;
  plane.left = left + x0;
  plane.top = top + y0;
  plane.width = x1 - x0;
  plane.height = y1 - y0;
  const auto kept = static_cast<std::uint64_t>(plane.width * plane.height);
  take_from_budget(kept, budget);
  take_from_budget(row_size, budget);
  plane.samples.reserve(kept);
  // Samples are appended, not placed by index, so rows must arrive in increasing y with none left
  // out.
  const auto keep_row = [&](std::size_t y, const std::uint8_t* row) {
    if (static_cast<std::int64_t>(y) < y0 || static_cast<std::int64_t>(y) >= y1) {
      return;
    }
    for (std::int64_t x = x0; x < x1; ++x) {
      plane.samples.push_back(sample_byte(row, x, depth == 16));
    }
  };

  if (compression == 1) {
    // Checked before the table is allocated: two bytes for each row.
    if (array.remaining() < 2 * rows) {
      fail("PSD pattern RLE table is truncated");
    }
    std::vector<std::uint16_t> counts(rows);
    for (std::uint16_t& count : counts) {
      count = array.read_u16();
    }
    for (std::size_t y = 0; y < rows; ++y) {
      // The packed length is tested against what is left of this array, since the table's counts
      // come from the file.
      if (counts[y] > array.remaining()) {
        fail("PSD pattern RLE row is truncated");
      }
      const std::vector<std::uint8_t> row = decode_packbits(array.read_span(counts[y]), row_size, nullptr);
      keep_row(y, row.data());
    }
  } else {
    if (array.remaining() < rows * row_size) {
      fail("PSD pattern channel data is truncated");
    }
    // Rows outside the tile are consumed too, because the next row starts where this one ends.
    for (std::size_t y = 0; y < rows; ++y) {
      keep_row(y, array.read_span(row_size).data());
    }
  }
  // Returns only the row's share. The kept samples stay charged until the caller has built the
  // tile.
  budget += row_size;
  return plane;
}

// An empty optional means that no plane was stored for that channel; build_tile then uses the same
// fallback value as for positions outside a plane.
struct RecordPlanes {
  std::array<std::optional<Plane>, 4> colour;
  std::optional<Plane> transparency;
};

// Virtual-memory array list: u32 version 3 | u32 length V | 16-byte rectangle | u32 count
// C | arrays 0 .. C + 1, each u32 written flag, u32 length A, then A bytes.
RecordPlanes read_array_list(std::span<const std::uint8_t> payload, BigEndianReader& reader,
                             std::uint64_t record_end, std::uint32_t mode, int tile_width,
                             int tile_height, std::uint64_t& budget) {
  // The first comparison protects the second: the positions are unsigned, so subtracting past the
  // record's end would wrap to a large number.
  if (reader.position() > record_end || record_end - reader.position() < 8) {
    fail("PSD pattern VMA header is truncated");
  }
  const std::uint32_t version = reader.read_u32();
  const std::uint32_t length = reader.read_u32();
  // A length of at least 20 covers the rectangle and the count read below.
  if (version != 3 || length < 20 || length > record_end - reader.position() ||
      length > reader.remaining()) {
    fail("PSD pattern VMA header is invalid");
  }
  const std::uint64_t list_end = reader.position() + length;
  reader.skip(16);
  const std::uint32_t channels = reader.read_u32();
  if (channels > kMaxPatternChannels) {
    fail("PSD pattern channel count is invalid");
  }
  const std::size_t colour_planes = colour_plane_count(mode);
  RecordPlanes planes;
  // There are two more slots than the count says. With 3 channels and three colour planes, slots 0
  // to 2 are colour, slot 3 is passed over and slot 4 is transparency. A list that ends early
  // leaves the remaining planes empty.
  for (std::uint32_t number = 0; number <= channels + 1 && reader.position() < list_end;
       ++number) {
    if (list_end - reader.position() < 4) {
      fail("PSD pattern channel list is truncated");
    }
    if (reader.read_u32() == 0) {
      // An unwritten slot consists of its flag alone, so no length may be read for it.
      continue;
    }
    if (list_end - reader.position() < 4) {
      fail("PSD pattern channel length is truncated");
    }
    const std::uint32_t array_length = reader.read_u32();
    if (array_length == 0) {
      continue;
    }
    if (array_length < kArrayHeaderBytes || array_length > reader.remaining() ||
        array_length > list_end - reader.position()) {
      fail("PSD pattern channel is truncated");
    }
    // Consumes the array whether or not its slot is used, and confines read_plane to these bytes.
    const std::span<const std::uint8_t> array = reader.read_span(array_length);
    if (number < colour_planes) {
      planes.colour[number] = read_plane(BigEndianReader(array), tile_width, tile_height, budget);
    } else if (number == channels + 1) {
      planes.transparency = read_plane(BigEndianReader(array), tile_width, tile_height, budget);
    }
  }
  // Moves the caller's reader to the declared end of the list, whatever the loop left unread.
  reader = reader_at(payload, list_end);
  return planes;
}

PixelBuffer build_tile(int width, int height, std::uint32_t mode, const RecordPlanes& planes,
                       const std::vector<std::uint8_t>& colour_table,
                       const CmykToRgbTransform* cmyk) {
  PixelBuffer tile(width, height, PixelFormat::rgba8());
  // One row of ink and one of converted colour, reused for every row, so that the transform can
  // take a whole row in one call. Only mode 4 fills them.
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(width) * 4);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  const auto sample = [&](std::size_t index, int x, int y, std::uint8_t outside) {
    const std::optional<Plane>& plane = planes.colour[index];
    return plane ? plane->at(x, y, outside) : outside;
  };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = tile.row(y).data();
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = out + static_cast<std::size_t>(x) * 4;
      switch (mode) {
        case 2: {
          // The table holds three bytes per entry, so the highest index, 255, reads bytes 765 to
          // 767, the last of the 768.
          const std::size_t entry = sample(0, x, y, 0) * std::size_t{3};
          std::copy_n(colour_table.begin() + static_cast<std::ptrdiff_t>(entry), 3, pixel);
          break;
        }
        case 3:
          pixel[0] = sample(0, x, y, 0);
          pixel[1] = sample(1, x, y, 0);
          pixel[2] = sample(2, x, y, 0);
          break;
        case 4:
          for (std::size_t c = 0; c < 4; ++c) {
            // Ink is stored inverted, so 255 is no ink: a missing plane or a position outside it
            // adds nothing, where 0 would add full ink.
            ink[static_cast<std::size_t>(x) * 4 + c] = sample(c, x, y, 255);
          }
          break;
        default:
          pixel[0] = pixel[1] = pixel[2] = sample(0, x, y, 0);
          break;
      }
      // Without a transparency plane, or outside its rectangle, the pixel is opaque.
      pixel[3] = planes.transparency ? planes.transparency->at(x, y, 255) : 255;
    }
    if (mode != 4) {
      continue;
    }
    if (cmyk != nullptr) {
      cmyk->convert(ink.data(), rgb.data(), static_cast<std::size_t>(width));
    } else {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* i = &ink[static_cast<std::size_t>(x) * 4];
        std::uint8_t* p = &rgb[static_cast<std::size_t>(x) * 3];
        // Without a transform each inverted ink is multiplied by inverted black: 255 and 255 give
        // 255, 128 and 128 give 64, and full black (0) gives 0.
        p[0] = static_cast<std::uint8_t>(i[0] * i[3] / 255);
        p[1] = static_cast<std::uint8_t>(i[1] * i[3] / 255);
        p[2] = static_cast<std::uint8_t>(i[2] * i[3] / 255);
      }
    }
    for (int x = 0; x < width; ++x) {
      // Copies three bytes per pixel, leaving the alpha set in the first pass untouched.
      std::copy_n(&rgb[static_cast<std::size_t>(x) * 3], 3, out + static_cast<std::size_t>(x) * 4);
    }
  }
  return tile;
}

std::string read_pattern_id(BigEndianReader& reader) {
  const std::uint8_t length = reader.read_u8();
  const std::span<const std::uint8_t> bytes = reader.read_span(length);
  std::string id(bytes.begin(), bytes.end());
  // Removes trailing NULs only, so an id made up entirely of NULs becomes empty.
  while (!id.empty() && id.back() == '\0') {
    id.pop_back();
  }
  return id;
}

}  // namespace

// Record: u32 length L | u32 version | u32 mode | u16 height | u16 width | Unicode name |
// u8 id length, id | 768-byte colour table (indexed) | array list | padding to 4 (not in L)
std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk,
                                                  std::uint64_t& byte_budget) {
  std::vector<PatternResource> patterns;
  BigEndianReader reader(payload);
  // Fewer than 16 bytes at the end are ignored and not treated as damage.
  while (reader.remaining() >= 16) {
    const std::uint32_t length = reader.read_u32();
    if (length < 16 || length > reader.remaining()) {
      fail("PSD pattern length is invalid");
    }
    // An offset from the start of the payload, which is where reader_at counts from.
    const std::uint64_t record_end = reader.position() + length;
    const std::uint32_t version = reader.read_u32();
    const std::uint32_t mode = reader.read_u32();
    const std::uint16_t height = reader.read_u16();
    const std::uint16_t width = reader.read_u16();
    std::string name = read_descriptor_unicode_string(reader);
    std::string id = read_pattern_id(reader);
    // A record that fails these tests is skipped without an error, though its name and id have
    // already been read and must be well formed.
    const bool used = version == 1 && mode_is_read(mode) && width > 0 && height > 0 &&
                      width <= kMaxPatternSide && height <= kMaxPatternSide &&
                      std::int64_t{width} * height <= kMaxPatternPixels && !id.empty();
    if (used) {
      // The tile stays with the document; the planes live until it is built.
      take_from_budget(std::uint64_t{width} * height * 4, byte_budget);
      const std::uint64_t without_planes = byte_budget;
      std::vector<std::uint8_t> colour_table;
      if (mode == 2) {
        // The table lies between the id and the array list, so it must be read before
        // read_array_list starts.
        colour_table = reader.read_bytes(768);
      }
      const RecordPlanes planes =
          read_array_list(payload, reader, record_end, mode, width, height, byte_budget);
      const bool has_colour = std::any_of(planes.colour.begin(), planes.colour.end(),
                                          [](const auto& plane) { return plane.has_value(); });
      if (has_colour) {
        patterns.push_back(PatternResource{std::move(id), std::move(name),
                                           build_tile(width, height, mode, planes, colour_table,
                                                      cmyk),
                                           0});
      }
      // Gives back what the planes took, as they are released at the end of this block.
      byte_budget = without_planes;
    }
    // A length of 18 needs 2 bytes of padding; the outer remainder turns 4 into 0 for lengths such
    // as 20.
    const std::uint64_t padding = (4 - length % 4) % 4;
    // Goes to the next record by its declared length, so it does not matter how much of this one
    // was read, if any.
    reader = reader_at(payload, record_end + padding);
  }
  return patterns;
}

std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk) {
  // Each call starts with a full budget. To hold several blocks to one common limit, use the
  // overload above and pass it the same budget variable.
  std::uint64_t budget = kMaxPatternBytesPerRead;
  return parse_patterns_block(payload, cmyk, budget);
}

std::vector<std::string> pattern_ids_in_block(std::span<const std::uint8_t> payload) {
  std::vector<std::string> ids;
  try {
    BigEndianReader reader(payload);
    while (reader.remaining() > 15) {
      const std::uint32_t length = reader.read_u32();
      if (length < 16 || length > reader.remaining()) {
        break;
      }
      const std::uint64_t record_end = reader.position() + length;
      // Passes over version, mode, height and width (4 + 4 + 2 + 2 bytes) without testing them, so
      // the list can include ids of records that parse_patterns_block skips.
      reader.skip(12);
      const std::uint32_t units = reader.read_u32();
      // Divides what is left instead of doubling the count, which avoids overflow for a huge
      // stored value.
      if (reader.remaining() / 2 < units) {
        break;
      }
      reader.skip(std::size_t{units} * 2);
      std::string id = read_pattern_id(reader);
      if (!id.empty()) {
        ids.push_back(std::move(id));
      }
      reader = reader_at(payload, record_end + (4 - length % 4) % 4);
    }
  } catch (const std::exception&) {
    // The ids found before the damage are the answer.
  }
  return ids;
}

}  // namespace kestro::psd
