// Measuring and writing stored planes row by row, in bands of rows spread over workers.
#include "psd/codec/plane_writing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "psd/codec/detail/packbits_rows.h"
#include "model/parallel_jobs.h"

namespace kestro::psd {

namespace {

// Rows per job: enough to keep a thread busy for a while, few enough to share a plane.
constexpr std::size_t kBandRows = 64;

// A run of consecutive rows of one plane, handled by one job. Bands never share a row, so jobs can
// store results for their rows without locking.
struct Band {
  std::size_t plane;
  std::size_t first_row;
  std::size_t rows;
};

// Cuts planes in order, each from the top down: a height of 150 gives rows 0-63, 64-127 and
// 128-149. write_planes depends on this order when it adds up offsets. A height of zero or less
// gives no band.
std::vector<Band> bands_of(const std::vector<StoredPlane>& planes) {
  std::vector<Band> bands;
  for (std::size_t p = 0; p < planes.size(); ++p) {
    const std::size_t height = std::size_t(std::max(planes[p].source.height, 0));
    for (std::size_t y = 0; y < height; y += kBandRows) {
      bands.push_back({p, y, std::min(kBandRows, height - y)});
    }
  }
  return bands;
}

// Row y of the plane: in place when the samples are contiguous, else gathered into
// `scratch` (width bytes).
const std::uint8_t* source_row(const PlaneSource& source, std::size_t y, std::uint8_t* scratch) {
  const std::size_t width = std::size_t(source.width);
  // With neither source set, the row is constant and the matte is not applied.
  if (source.first == nullptr && source.buffer == nullptr) {
    // A plane without columns fills nothing; its scratch row may have no storage at all.
    if (width != 0) std::memset(scratch, source.fill, width);
    return scratch;
  }
  const std::uint8_t* in = source.buffer != nullptr
                               ? source.buffer->row(static_cast<int>(y)).data() + source.offset
                               : source.first + y * source.row_stride;
  // Nothing to gather or blend, so the caller gets a pointer into the source itself and `scratch`
  // stays untouched. Callers must use the returned pointer, not assume the row is in `scratch`.
  if (source.step == 1 && source.matte == nullptr) {
    return in;
  }
  // Picks one channel out of interleaved pixels: with a step of 4, sample 2 comes from in[8].
  for (std::size_t x = 0; x < width; ++x) scratch[x] = in[x * source.step];
  if (source.matte != nullptr) {
    // The matte is packed at `width` bytes per row, whatever the stride and step of the samples.
    const std::uint8_t* alpha = source.matte + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      const int a = alpha[x];
      if (a != 255) {
        // Blends towards white, with 127 added so that the division rounds to nearest. A sample of
        // 100 under alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255.
        scratch[x] = static_cast<std::uint8_t>((scratch[x] * a + 255 * (255 - a) + 127) / 255);
      }
    }
  }
  return scratch;
}

// Stores the count big-endian at a position that depends on the row number alone, so jobs may fill
// the table in any order. A count of 300 is stored as the bytes 1 and 44.
void store_count(std::uint8_t* table, std::size_t row, std::uint32_t count, bool psb) {
  if (psb) {
    std::uint8_t* p = table + row * 4;
    p[0] = static_cast<std::uint8_t>(count >> 24);
    p[1] = static_cast<std::uint8_t>(count >> 16);
    p[2] = static_cast<std::uint8_t>(count >> 8);
    p[3] = static_cast<std::uint8_t>(count);
  } else {
    std::uint8_t* p = table + row * 2;
    p[0] = static_cast<std::uint8_t>(count >> 8);
    p[1] = static_cast<std::uint8_t>(count);
  }
}

// Encodes one row into `out` (room for packbits_row_bound + 1 bytes); its size.
std::size_t encode_row(const StoredPlane& plane, const std::uint8_t* row, std::uint8_t* out) {
  const std::size_t width = std::size_t(plane.source.width);
  std::size_t size = encode_packbits_row_to({row, width}, out);
  // The split lengthens the row, which is why `out` needs one byte beyond the bound. Measuring and
  // writing both come through here, so they agree on every size; a change to only one of the
  // passes would shift the rows that follow.
  if (plane.even_rows && size % 2 != 0) {
    size = split_first_long_literal_in_place(out, size);
  }
  return size;
}

}  // namespace

// Adds up raw sizes, so it can be called before anything is measured.
std::uint64_t plane_work_bytes(const std::vector<StoredPlane>& planes) {
  std::uint64_t total = 0;
  for (const StoredPlane& plane : planes) total += plane.raw_size();
  return total;
}

void measure_packbits_rows(std::vector<StoredPlane>& planes, bool psb, std::size_t workers) {
  for (StoredPlane& plane : planes) {
    // Sized before the jobs start, so each job assigns to existing elements and the vector never
    // grows under them. It also discards sizes from an earlier measurement.
    plane.row_sizes.assign(std::size_t(std::max(plane.source.height, 0)), 0);
  }
  const std::vector<Band> bands = bands_of(planes);
  run_parallel_jobs(bands.size(), workers, [&](std::size_t b) {
    const Band& band = bands[b];
    StoredPlane& plane = planes[band.plane];
    const std::size_t width = std::size_t(plane.source.width);
    // Both buffers belong to this job. The encoded bytes are overwritten by each next row, as only
    // their size is kept.
    std::vector<std::uint8_t> scratch(width);
    std::vector<std::uint8_t> encoded(packbits_row_bound(width) + 1);
    for (std::size_t y = band.first_row; y < band.first_row + band.rows; ++y) {
      const std::uint8_t* row = source_row(plane.source, y, scratch.data());
      plane.row_sizes[y] = static_cast<std::uint32_t>(encode_row(plane, row, encoded.data()));
    }
  });
  const std::uint64_t limit = psb ? 0xFFFFFFFFULL : 0xFFFFULL;
  for (StoredPlane& plane : planes) {
    // Reset first, so that measuring the same planes again does not add to the old sum. Summing
    // here, after the jobs, spares them a shared counter.
    plane.packed_rows = 0;
    for (const std::uint32_t size : plane.row_sizes) {
      if (size > limit) {
        throw std::runtime_error("PSD PackBits row is too large");
      }
      plane.packed_rows += size;
    }
  }
}

// Works out every band's start first, then lets the jobs write independently. places[i] belongs to
// planes[i], and a plane placed as PackBits must already have been measured, with the same `psb`,
// since its row_sizes decide where rows go.
void write_planes(const std::vector<StoredPlane>& planes, const std::vector<PlanePlace>& places,
                  bool psb, std::size_t workers) {
  // Where each band's first row goes, from the measured sizes.
  const std::vector<Band> bands = bands_of(planes);
  std::vector<std::uint64_t> band_offsets(bands.size());
  std::uint64_t offset = 0;
  // No plane has this index, so the first band always counts as the start of a new plane.
  std::size_t last_plane = planes.size();
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const Band& band = bands[b];
    // Offsets are relative to each plane's own `rows` pointer, so they restart with each plane.
    if (band.plane != last_plane) {
      offset = 0;
      last_plane = band.plane;
    }
    // Recorded before this band's bytes are added: a raw plane 10 wide and 150 high gets band
    // offsets 0, 640 and 1280.
    band_offsets[b] = offset;
    const StoredPlane& plane = planes[band.plane];
    if (places[band.plane].packbits) {
      for (std::size_t y = band.first_row; y < band.first_row + band.rows; ++y) {
        offset += plane.row_sizes[y];
      }
    } else {
      offset += std::uint64_t(band.rows) * std::uint64_t(plane.source.width);
    }
  }
  run_parallel_jobs(bands.size(), workers, [&](std::size_t b) {
    const Band& band = bands[b];
    const StoredPlane& plane = planes[band.plane];
    const PlanePlace& place = places[band.plane];
    const std::size_t width = std::size_t(plane.source.width);
    std::vector<std::uint8_t> scratch(width);
    std::uint8_t* out = place.rows + band_offsets[b];
    if (!place.packbits) {
      for (std::size_t y = band.first_row; y < band.first_row + band.rows; ++y, out += width) {
        // This may point straight into the source. When that is already the destination, the copy
        // is skipped, as memcpy must not be given overlapping ranges.
        const std::uint8_t* row = source_row(plane.source, y, scratch.data());
        // A row without columns copies nothing (and may have no storage to copy from).
        if (width != 0 && row != out) std::memcpy(out, row, width);
      }
      return;
    }
    // The encoder writes exactly the bytes it measured, so each row goes straight to its
    // place.
    for (std::size_t y = band.first_row; y < band.first_row + band.rows; ++y) {
      const std::uint8_t* row = source_row(plane.source, y, scratch.data());
      const std::size_t size = plane.row_sizes[y];
      // `y` counts from the top of the plane, not of the band, so it indexes the table directly.
      store_count(place.table, y, static_cast<std::uint32_t>(size), psb);
      encode_row(plane, row, out);
      out += size;
    }
  });
}

// Measures first, then picks the smaller form and writes it once at its final size. A 10 x 4 plane
// of one value packs to 8 table bytes plus four 2-byte rows, 16 against 40 raw, and is stored
// packed with compression 1. A 4 x 4 one ties at 16 and stays raw with compression 0 (both without
// `psb`).
EncodedChannel encode_channel_from(std::uint16_t id, const PlaneSource& source, bool psb) {
  EncodedChannel channel;
  channel.id = id;
  channel.width = source.width;
  channel.height = source.height;
  std::vector<StoredPlane> planes(1);
  planes[0].source = source;
  measure_packbits_rows(planes, psb, 1);
  const StoredPlane& plane = planes[0];
  const bool packbits = plane.packed_size(psb) < plane.raw_size();
  channel.compression = packbits ? 1 : 0;
  channel.data.resize(static_cast<std::size_t>(packbits ? plane.packed_size(psb) : plane.raw_size()));
  PlanePlace place;
  place.packbits = packbits;
  // Taken after the resize, which may move the storage. For raw data both pointers are the start
  // of the buffer and the table is not used.
  place.table = channel.data.data();
  place.rows = channel.data.data() + (packbits ? std::size_t(plane.source.height) * (psb ? 4 : 2) : 0);
  write_planes(planes, {place}, psb, 1);
  return channel;
}

}  // namespace kestro::psd
