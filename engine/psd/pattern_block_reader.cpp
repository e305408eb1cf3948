// Reading pattern blocks ('Patt', 'Pat2', 'Pat3') into RGBA8 pattern tiles.
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "psd/big_endian_reader.h"
#include "psd/descriptor_reader.h"
#include "psd/packbits.h"
#include "psd/pattern_blocks.h"

namespace kestro::psd {
namespace {

// Walks the length-prefixed records of a pattern block and turns the usable ones into RGBA8 tiles.
// For each record parse_patterns_block reads the header, name and id, charges the pixel budget,
// lets read_array_list decode the planes through read_plane, and has build_tile merge them. One
// reader moves through these steps by reference, so the fields must be read in file order; after
// each record it is placed anew from the record's length. Damage is raised through fail, whereas
// pattern_ids_in_block walks the same records without pixels and swallows exceptions.
constexpr std::int64_t kMaxPatternSide = 30000;
constexpr std::int64_t kMaxPatternPixels = 67'108'864;
constexpr std::uint32_t kMaxPatternChannels = 64;
// The fixed fields read_plane takes before the samples: 4 for the depth, 16 for the rectangle, 2
// for the second depth and 1 for the compression.
constexpr std::uint32_t kArrayHeaderBytes = 23;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// A reader over the payload placed at an absolute offset (at most the payload's end).
BigEndianReader reader_at(std::span<const std::uint8_t> payload, std::uint64_t offset) {
  BigEndianReader reader(payload);
  // The offset is clamped while still 64 bits wide, so the cast cannot cut it and the last record
  // may lack its padding.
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
    // The rectangle may start anywhere relative to the tile, even at negative coordinates. With
    // left = 10, tile x = 12 reads column 2 and x = 9 yields outside.
    const std::int64_t px = x - left;
    const std::int64_t py = y - top;
    if (px < 0 || py < 0 || px >= width || py >= height) {
      return outside;
    }
    return samples[static_cast<std::size_t>(py * width + px)];
  }
};

// The result must not exceed 4, the size of RecordPlanes::colour, because read_array_list uses it
// as the bound for indexing that array.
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

void reduce_16_bit(std::vector<std::uint8_t>& samples) {
  // Photoshop's 16-bit range is 0..32768.
  const std::size_t count = samples.size() / 2;
  // Works in place: sample i is written only after bytes 2i and 2i + 1 were read, and i never runs
  // ahead of them.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = (std::uint32_t{samples[2 * i]} << 8) | samples[2 * i + 1];
    // Adding 16384 rounds to nearest, so 16384 becomes 128 and 32768 becomes 255. The min keeps
    // values above 32768 from wrapping in the byte.
    samples[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + 16384) >> 15));
  }
  samples.resize(count);
}

// Array after its length field (A bytes):
//   u32 depth | i32 top, left, bottom, right | u16 depth | u8 compression | data
//   data: raw rows, or (PackBits) u16 byte count per row and the packed rows
Plane read_plane(BigEndianReader array) {
  const std::uint32_t depth_field = array.read_u32();
  Plane plane;
  plane.top = read_i32(array);
  plane.left = read_i32(array);
  const std::int64_t bottom = read_i32(array);
  const std::int64_t right = read_i32(array);
  // The edges are held in 64 bits, so the difference of two extreme 32-bit values cannot overflow,
  // and reversed edges turn up as a size below 1.
  plane.width = right - plane.left;
  plane.height = bottom - plane.top;
  const std::uint16_t depth = array.read_u16();
  const std::uint8_t compression = array.read_u8();
  if (plane.width < 1 || plane.width > kMaxPatternSide || plane.height < 1 ||
      plane.height > kMaxPatternSide) {
    fail("PSD pattern channel rectangle is invalid");
  }
  if (plane.width * plane.height > kMaxPatternPixels) {
    fail("PSD pattern channel has too many pixels");
  }
  if ((depth_field != 8 && depth_field != 16) || (depth != 8 && depth != 16)) {
    fail("PSD pattern channel depth is unsupported");
  }
  const auto rows = static_cast<std::size_t>(plane.height);
  // The second depth field alone sets the row size, in bytes: 100 samples of 16 bits make rows of
  // 200 bytes.
  const auto row_size = static_cast<std::size_t>(plane.width) * (depth / 8);
  if (compression == 1) {
    // The whole table of row sizes comes before the first packed row, so its length is checked
    // before counts is allocated.
    if (array.remaining() < 2 * rows) {
      fail("PSD pattern RLE table is truncated");
    }
    std::vector<std::uint16_t> counts(rows);
    for (std::uint16_t& count : counts) {
      count = array.read_u16();
    }
    plane.samples.reserve(rows * row_size);
    for (const std::uint16_t count : counts) {
      if (count > array.remaining()) {
        fail("PSD pattern RLE row is truncated");
      }
      // The strict decoder throws unless a row gives exactly row_size bytes, which keeps samples
      // at the full size that Plane::at indexes without a check.
      const std::vector<std::uint8_t> row = decode_packbits(array.read_span(count), row_size, nullptr);
      plane.samples.insert(plane.samples.end(), row.begin(), row.end());
    }
  } else if (compression == 0) {
    if (array.remaining() < rows * row_size) {
      fail("PSD pattern channel data is truncated");
    }
    plane.samples = array.read_bytes(rows * row_size);
  } else {
    fail("PSD pattern compression mode is unsupported");
  }
  if (depth == 16) {
    reduce_16_bit(plane.samples);
  }
  return plane;
}

// An empty optional means the array was not written; build_tile then uses its fallback value for
// that channel.
struct RecordPlanes {
  std::array<std::optional<Plane>, 4> colour;
  std::optional<Plane> transparency;
};

// Virtual-memory array list: u32 version 3 | u32 length V | 16-byte rectangle | u32 count
// C | arrays 0 .. C + 1, each u32 written flag, u32 length A, then A bytes.
RecordPlanes read_array_list(std::span<const std::uint8_t> payload, BigEndianReader& reader,
                             std::uint64_t record_end, std::uint32_t mode) {
  // The name, id and colour table are read without regard to record_end, so the reader may already
  // be past it. Testing that first keeps the unsigned subtractions here and below from wrapping.
  if (reader.position() > record_end || record_end - reader.position() < 8) {
    fail("PSD pattern VMA header is truncated");
  }
  const std::uint32_t version = reader.read_u32();
  const std::uint32_t length = reader.read_u32();
  // The 20 bytes are the rectangle and the channel count, which length includes; version and
  // length themselves lie before the counted part.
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
  // With 24 channels the loop visits arrays 0 to 25, and number 25 is the transparency. A list
  // that ends early is accepted as long as it ends between arrays.
  for (std::uint32_t number = 0; number <= channels + 1 && reader.position() < list_end;
       ++number) {
    if (list_end - reader.position() < 4) {
      fail("PSD pattern channel list is truncated");
    }
    // An array that is not written has no length field, so nothing but the flag is consumed, and
    // its number still counts.
    if (reader.read_u32() == 0) {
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
    // Taking the span moves the reader past the array even when its number is of no use here, and
    // read_plane gets a reader that cannot leave the array.
    const std::span<const std::uint8_t> array = reader.read_span(array_length);
    if (number < colour_planes) {
      planes.colour[number] = read_plane(BigEndianReader(array));
    } else if (number == channels + 1) {
      planes.transparency = read_plane(BigEndianReader(array));
    }
  }
  reader = reader_at(payload, list_end);
  return planes;
}

PixelBuffer build_tile(int width, int height, std::uint32_t mode, const RecordPlanes& planes,
                       const std::vector<std::uint8_t>& colour_table,
                       const CmykToRgbTransform* cmyk) {
  PixelBuffer tile(width, height, PixelFormat::rgba8());
  // One row of CMYK samples and its converted RGB, reused for each row so that the transform is
  // called once per row instead of once per pixel.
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
          // A sample of at most 255 gives a last offset of 765, so the table must hold all 768
          // bytes; parse_patterns_block reads it for mode 2.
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
            // CMYK samples are inverted, 255 being no ink, so a missing plane or a position
            // outside its rectangle adds no ink.
            ink[static_cast<std::size_t>(x) * 4 + c] = sample(c, x, y, 255);
          }
          break;
        default:
          pixel[0] = pixel[1] = pixel[2] = sample(0, x, y, 0);
          break;
      }
      // Alpha is set here for CMYK as well; the copy after the conversion writes only the three
      // colour bytes and leaves it alone.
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
        // Without a transform each inverted ink is scaled by the inverted black: 128 with black
        // 128 gives 128 * 128 / 255 = 64.
        p[0] = static_cast<std::uint8_t>(i[0] * i[3] / 255);
        p[1] = static_cast<std::uint8_t>(i[1] * i[3] / 255);
        p[2] = static_cast<std::uint8_t>(i[2] * i[3] / 255);
      }
    }
    for (int x = 0; x < width; ++x) {
      std::copy_n(&rgb[static_cast<std::size_t>(x) * 3], 3, out + static_cast<std::size_t>(x) * 4);
    }
  }
  return tile;
}

std::string read_pattern_id(BigEndianReader& reader) {
  const std::uint8_t length = reader.read_u8();
  const std::span<const std::uint8_t> bytes = reader.read_span(length);
  std::string id(bytes.begin(), bytes.end());
  // Trailing zero bytes are dropped, so an id of nothing but zeros becomes empty and both callers
  // pass over it.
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
                                                  std::uint64_t& pixel_budget) {
  std::vector<PatternResource> patterns;
  BigEndianReader reader(payload);
  while (reader.remaining() >= 16) {
    const std::uint32_t length = reader.read_u32();
    // The 16 bytes are version, mode, height, width and the name's length field, the least a
    // record can hold.
    if (length < 16 || length > reader.remaining()) {
      fail("PSD pattern length is invalid");
    }
    const std::uint64_t record_end = reader.position() + length;
    const std::uint32_t version = reader.read_u32();
    const std::uint32_t mode = reader.read_u32();
    const std::uint16_t height = reader.read_u16();
    const std::uint16_t width = reader.read_u16();
    std::string name = read_descriptor_unicode_string(reader);
    std::string id = read_pattern_id(reader);
    // A record that fails this test is skipped, not reported; its name and id have been read by
    // then, so damage in those still throws.
    const bool used = version == 1 && mode_is_read(mode) && width > 0 && height > 0 &&
                      width <= kMaxPatternSide && height <= kMaxPatternSide &&
                      std::int64_t{width} * height <= kMaxPatternPixels && !id.empty();
    if (used) {
      const std::uint64_t pixels = std::uint64_t{width} * height;
      if (pixels > pixel_budget) {
        fail("PSD patterns exceed the pixel budget of the read");
      }
      // The budget is the caller's variable, so blocks that share it share one limit. It is
      // charged before decoding, even if the record then turns out to have no colour planes.
      pixel_budget -= pixels;
      std::vector<std::uint8_t> colour_table;
      if (mode == 2) {
        colour_table = reader.read_bytes(768);
      }
      const RecordPlanes planes = read_array_list(payload, reader, record_end, mode);
      const bool has_colour = std::any_of(planes.colour.begin(), planes.colour.end(),
                                          [](const auto& plane) { return plane.has_value(); });
      if (has_colour) {
        patterns.push_back(PatternResource{std::move(id), std::move(name),
                                           build_tile(width, height, mode, planes, colour_table,
                                                      cmyk),
                                           0});
      }
    }
    // Records are aligned to 4 bytes but length leaves the padding out: 18 needs 2 more bytes, 20
    // needs none. Going by record_end also passes whatever the steps above left unread.
    const std::uint64_t padding = (4 - length % 4) % 4;
    reader = reader_at(payload, record_end + padding);
  }
  return patterns;
}

std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* cmyk) {
  std::uint64_t budget = kMaxPatternPixelsPerRead;
  return parse_patterns_block(payload, cmyk, budget);
}

// Lists ids by structure alone, so records whose version, mode or size parse_patterns_block leaves
// out are listed here too.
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
      // Steps over version, mode, height and width to the name's count of two-byte units.
      reader.skip(12);
      const std::uint32_t units = reader.read_u32();
      // Halving what remains, rather than doubling units, keeps the test free of overflow.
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
