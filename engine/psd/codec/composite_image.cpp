// Reading and writing the merged composite of the image data section.
#include "psd/codec/composite_image.h"

#include <stdexcept>

#include "psd/codec/channel_data.h"
#include "psd/codec/composite_writing.h"
#include "psd/codec/detail/packbits_rows.h"
#include "model/parallel_jobs.h"
#include "psd/codec/plane_writing.h"

namespace kestro::psd {

namespace {

// Being noreturn, it can stand as the last statement of the readers below in place of a return
// value.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The shift that turns samples into bytes: 100 samples take 200 bytes at depth 16 and 400 at depth
// 32. Every other depth counts as one byte a sample.
unsigned depth_shift(std::uint16_t depth) { return depth == 32 ? 2 : (depth == 16 ? 1 : 0); }

// Reads planes first_plane .. channels - 1 of a section with one row table for all planes.
std::vector<std::vector<std::uint8_t>> read_packbits_planes(BigEndianReader& reader,
                                                            const Header& header,
                                                            std::uint16_t first_plane,
                                                            std::size_t* damaged_rows) {
  // `first_plane` must not exceed header.channels, or the reserve below would wrap to a huge size;
  // read_flat_image_channels_from checks this before calling.
  const std::uint64_t height = header.height;
  const std::vector<std::uint32_t> counts =
      read_row_byte_counts(reader, std::uint64_t{header.channels} * height, header.is_psb);
  std::uint64_t skipped = 0;
  // The table covers every plane, including those passed over. With 4 channels of 100 rows and
  // first_plane 3, counts 0 to 299 are summed to find where plane 3 starts, and counts 300 to 399
  // describe it. Checking after each addition stops at the first row that runs past the data.
  for (std::uint64_t i = 0; i < std::uint64_t{first_plane} * height; ++i) {
    skipped += counts[static_cast<std::size_t>(i)];
    if (skipped > reader.remaining()) {
      fail("PSD composite channel data is truncated");
    }
  }
  reader.skip(static_cast<std::size_t>(skipped));
  const std::size_t row_bytes = std::size_t{header.width} << depth_shift(header.depth);
  const std::uint16_t colour = composite_color_channel_count(header.color_mode);
  std::vector<std::vector<std::uint8_t>> planes;
  planes.reserve(header.channels - first_plane);
  for (std::uint16_t p = first_plane; p < header.channels; ++p) {
    const std::span<const std::uint32_t> plane_counts(counts.data() + std::size_t{p} * height,
                                                      static_cast<std::size_t>(height));
    // Planes lie one after another, so each read leaves the reader at the start of the next. The
    // last argument tells colour planes from the extra ones behind them.
    planes.push_back(convert_channel_to_8bit(
        read_rle_channel_from_counts(reader, plane_counts, row_bytes, damaged_rows), header.depth,
        p < colour));
  }
  return planes;
}

// Expects the reader at the start of `first_plane`, and reads on from there to the last plane. Raw
// rows cannot be damaged the way PackBits rows can, so no count is taken.
std::vector<std::vector<std::uint8_t>> read_raw_planes(BigEndianReader& reader,
                                                       const Header& header,
                                                       std::uint16_t first_plane) {
  const std::uint16_t colour = composite_color_channel_count(header.color_mode);
  std::vector<std::vector<std::uint8_t>> planes;
  planes.reserve(header.channels - first_plane);
  for (std::uint16_t p = first_plane; p < header.channels; ++p) {
    ChannelDecodeInfo info;
    info.depth = header.depth;
    info.color_channel = p < colour;
    planes.push_back(read_channel_data(reader, 0, static_cast<int>(header.width),
                                       static_cast<int>(header.height), header.is_psb, info,
                                       nullptr));
  }
  return planes;
}

void check_rgb8(const PixelBuffer& pixels) {
  if (pixels.format() != PixelFormat::rgb8()) {
    fail("PSD composite export requires RGB8 pixels");
  }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> read_flat_image_channels(BigEndianReader& reader,
                                                                const Header& header,
                                                                std::uint16_t compression,
                                                                std::size_t* damaged_rows) {
  // Only raw (0) and PackBits (1) are accepted for the composite; the ZIP methods that layer
  // channels may use are refused here.
  if (compression == 1) {
    return read_packbits_planes(reader, header, 0, damaged_rows);
  }
  if (compression == 0) {
    return read_raw_planes(reader, header, 0);
  }
  fail("Unsupported PSD composite compression");
}

std::vector<std::vector<std::uint8_t>> read_flat_image_channels_from(BigEndianReader& reader,
                                                                     const Header& header,
                                                                     std::uint16_t compression,
                                                                     std::uint16_t first_plane,
                                                                     std::size_t* damaged_rows) {
  // An index equal to the channel count is allowed and yields no planes, with the reader moved
  // past all of them.
  if (first_plane > header.channels) {
    fail("Invalid PSD saved channel index");
  }
  if (compression == 1) {
    return read_packbits_planes(reader, header, first_plane, damaged_rows);
  }
  if (compression == 0) {
    // Raw planes have equal sizes, so the start is computed: 100 × 50 samples at depth 16 make
    // 10,000 bytes a plane, and first_plane 3 skips 30,000.
    const std::uint64_t plane_bytes = (std::uint64_t{header.width} << depth_shift(header.depth)) *
                                      header.height;
    const std::uint64_t skipped = plane_bytes * first_plane;
    // Dividing back shows whether the product wrapped round. A plane of 0 bytes is left out of
    // that test to avoid dividing by zero.
    if ((plane_bytes != 0 && skipped / plane_bytes != first_plane) || skipped > reader.remaining()) {
      fail("PSD composite channel data is truncated");
    }
    reader.skip(static_cast<std::size_t>(skipped));
    return read_raw_planes(reader, header, first_plane);
  }
  fail("Unsupported PSD composite compression");
}

void write_rgb8_image_data(BigEndianWriter& writer, const PixelBuffer& pixels, bool psb) {
  write_rgb8_composite(writer, pixels, nullptr, {}, psb, 0);
}

void write_rgb8_image_data_with_extra_channels(BigEndianWriter& writer, const PixelBuffer& pixels,
                                               std::span<const std::span<const std::uint8_t>> extra,
                                               bool psb) {
  write_rgb8_composite(writer, pixels, nullptr, extra, psb, 0);
}

// First half of writing a composite: it describes the planes, measures their packed rows and
// settles compression and size, so that the caller can reserve the exact space before
// write_measured_composite fills it. The result points into `pixels`, `matte` and `extra`, which
// must stay alive and unchanged until then, or the measured sizes no longer fit the rows.
MeasuredComposite measure_rgb8_composite(const PixelBuffer& pixels, const std::uint8_t* matte,
                                         std::span<const std::span<const std::uint8_t>> extra,
                                         bool psb, std::size_t workers) {
  check_rgb8(pixels);
  const std::size_t width = std::size_t(pixels.width());
  const std::size_t height = std::size_t(pixels.height());
  const std::size_t count = width * height;
  for (const std::span<const std::uint8_t> plane : extra) {
    if (plane.size() != count) {
      fail("PSD saved channel dimensions do not match the document");
    }
  }
  MeasuredComposite composite;
  composite.planes.resize(3 + extra.size());
  for (std::size_t p = 0; p < composite.planes.size(); ++p) {
    PlaneSource& source = composite.planes[p].source;
    source.width = pixels.width();
    source.height = pixels.height();
    // The three colour planes are views into the interleaved pixels: plane 1 starts at byte 1 and
    // takes every third byte. Nothing is copied. The matte is given to these three only; the extra
    // planes go out as they are.
    if (p < 3) {
      source.first = pixels.data().data() + p;
      source.step = 3;
      source.row_stride = width * 3;
      source.matte = matte;
    } else {
      source.first = extra[p - 3].data();
      source.row_stride = width;
    }
    composite.planes[p].even_rows = true;
  }
  // Work is counted in blocks of up to 64 rows for each plane: 100 rows make 2 blocks, so 5 planes
  // make 10.
  composite.workers = parallel_workers(workers, composite.planes.size() * ((height + 63) / 64),
                                       plane_work_bytes(composite.planes));
  // Must come before the sums below, which depend on the packed row lengths found here.
  measure_packbits_rows(composite.planes, psb, composite.workers);
  std::uint64_t packed = 0;
  std::uint64_t raw = 0;
  for (const StoredPlane& plane : composite.planes) {
    packed += plane.packed_size(psb);
    raw += plane.raw_size();
  }
  // The section has one compression field, so the totals of all planes decide together. A tie goes
  // to raw. The 2 added to the size is that field.
  composite.packbits = packed < raw;
  composite.size = 2 + (composite.packbits ? packed : raw);
  return composite;
}

// Layout: u16 compression; PackBits: the row table of every row of every plane (plane by
// plane), then the rows in the same order, each split to even length; raw: the planes.
void write_measured_composite(std::uint8_t* out, const MeasuredComposite& composite, bool psb) {
  out[0] = 0;
  out[1] = composite.packbits ? 1 : 0;
  out += 2;
  const std::size_t planes = composite.planes.size();
  const std::size_t height = planes == 0 ? 0 : std::size_t(composite.planes[0].source.height);
  std::vector<PlanePlace> places(planes);
  const std::size_t table_bytes = height * (psb ? 4 : 2);
  std::uint8_t* rows = out + (composite.packbits ? table_bytes * planes : 0);
  // All positions are fixed before any row is written, so planes can be filled in any order. With
  // 3 planes of 100 rows in a PSB, each table takes 400 bytes and the rows start at 1,200; if
  // plane 0 packs to 5,000 bytes, plane 1 has its table at 400 and its rows at 6,200.
  for (std::size_t p = 0; p < planes; ++p) {
    places[p].packbits = composite.packbits;
    places[p].table = out + p * table_bytes;
    places[p].rows = rows;
    rows += composite.packbits ? composite.planes[p].packed_rows : composite.planes[p].raw_size();
  }
  write_planes(composite.planes, places, psb, composite.workers);
}

void write_rgb8_composite(BigEndianWriter& writer, const PixelBuffer& pixels,
                          const std::uint8_t* matte,
                          std::span<const std::span<const std::uint8_t>> extra, bool psb,
                          std::size_t workers) {
  // Measuring comes first because it yields the size to extend by, and because pixels of the wrong
  // format or planes of the wrong size then throw before the writer has grown.
  const MeasuredComposite composite = measure_rgb8_composite(pixels, matte, extra, psb, workers);
  write_measured_composite(writer.extend(static_cast<std::size_t>(composite.size)), composite, psb);
}

}  // namespace kestro::psd
