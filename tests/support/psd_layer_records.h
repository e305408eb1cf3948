// A reading of a PSD file's layer records and merged image of the tests' own, independent of
// the engine's reader, and a copy of a file with one layer's pixels taken away the way other
// programs leave a layer they emptied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestro::test {

// One layer record, its tagged blocks and its channels, each decoded (raw or PackBits) to a
// plane of the record's size.
struct FileLayerRecord {
  std::string name;  // the Pascal name
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blocks;  // key, payload
  std::vector<std::pair<std::int16_t, std::vector<std::uint8_t>>> planes;

  const std::vector<std::uint8_t>* block(const std::string& key) const {
    for (const auto& [k, payload] : blocks) {
      if (k == key) return &payload;
    }
    return nullptr;
  }

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  const std::vector<std::uint8_t>* plane(std::int16_t id) const {
    for (const auto& [channel, bytes] : planes) {
      if (channel == id) return &bytes;
    }
    return nullptr;
  }
};

// The parts of an 8-bit PSD file (version 1) as they lie in it.
struct PsdFileParts {
  std::vector<std::uint8_t> head;      // header, colour-mode data and image resources
  std::vector<FileLayerRecord> records;
  std::vector<std::vector<std::uint8_t>> record_bytes;   // each record's fixed fields and extra data
  std::vector<std::vector<std::vector<std::uint8_t>>> channel_data;  // each channel's stored bytes
  std::int16_t count = 0;              // as stored (negative: merged transparency)
  std::vector<std::uint8_t> after_info;  // the rest of the layer and mask section
  std::vector<std::uint8_t> image_data;  // the image-data section
  int width = 0, height = 0, channels = 0;
};

namespace psd_file_detail {

class Cursor {
 public:
  explicit Cursor(const std::vector<std::uint8_t>& bytes, std::size_t at = 0, std::size_t end = SIZE_MAX)
      : bytes_(bytes), at_(at), end_(std::min(end, bytes.size())) {}
  std::uint64_t number(std::size_t size) {
    need(size);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | bytes_[at_++];
    return v;
  }
  std::vector<std::uint8_t> take(std::size_t size) {
    need(size);
    std::vector<std::uint8_t> out(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + size));
    at_ += size;
    return out;
  }
  std::size_t at() const { return at_; }

 private:
  void need(std::size_t size) const {
    if (size > end_ - at_) throw std::runtime_error("the file ends early");
  }
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_;
  std::size_t end_;
};

inline void put(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t size) {
  for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// PackBits rows of `width` bytes after a table of `rows` two-byte counts.
inline std::vector<std::uint8_t> unpacked(const std::vector<std::uint8_t>& stored, std::size_t at, int width,
                                          int rows) {
  Cursor table(stored, at);
  std::vector<std::size_t> counts;
  for (int y = 0; y < rows; ++y) counts.push_back(std::size_t(table.number(2)));
  std::vector<std::uint8_t> out;
  std::size_t p = table.at();
  for (int y = 0; y < rows; ++y) {
    Cursor row(stored, p, p + counts[std::size_t(y)]);
    const std::size_t start = out.size();
    while (row.at() < p + counts[std::size_t(y)]) {
      const int n = static_cast<std::int8_t>(row.number(1));
      if (n >= 0) {
        const std::vector<std::uint8_t> literal = row.take(std::size_t(n) + 1);
        out.insert(out.end(), literal.begin(), literal.end());
      } else if (n != -128) {
        out.insert(out.end(), std::size_t(1 - n), static_cast<std::uint8_t>(row.number(1)));
      }
    }
    if (out.size() - start != std::size_t(width)) throw std::runtime_error("a PackBits row of another width");
    p += counts[std::size_t(y)];
  }
  return out;
}

// A channel's stored bytes (compression first) as a plane of width x height.
inline std::vector<std::uint8_t> plane_of(const std::vector<std::uint8_t>& stored, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Cursor c(stored);
  const std::uint64_t compression = c.number(2);
  if (compression == 0) return c.take(std::size_t(width) * std::size_t(height));
  if (compression == 1) return unpacked(stored, 2, width, height);
  throw std::runtime_error("a channel compressed otherwise than raw or PackBits");
}

}  // namespace psd_file_detail

// Header (26 bytes), colour-mode data, image resources, the layer and mask section (layer
// info: count, records, channel data), the image data. Throws std::runtime_error for a file it
// cannot walk (a PSB, a depth other than 8).
inline PsdFileParts psd_file_parts(const std::vector<std::uint8_t>& file) {
  using psd_file_detail::Cursor;
  PsdFileParts parts;
  Cursor c(file);
  c.take(4);
  if (c.number(2) != 1) throw std::runtime_error("not a PSD file");
  c.take(6);
  parts.channels = int(c.number(2));
  parts.height = int(c.number(4));
  parts.width = int(c.number(4));
  if (c.number(2) != 8) throw std::runtime_error("not an 8-bit file");
  c.take(2);
  c.take(std::size_t(c.number(4)));
  c.take(std::size_t(c.number(4)));
  parts.head.assign(file.begin(), file.begin() + long(c.at()));
  const std::size_t section = std::size_t(c.number(4));
  const std::size_t section_end = c.at() + section;
  const std::size_t info = std::size_t(c.number(4));
  const std::size_t info_end = c.at() + info;
  parts.count = static_cast<std::int16_t>(c.number(2));
  const int count = parts.count < 0 ? -parts.count : parts.count;
  std::vector<std::vector<std::pair<std::int16_t, std::size_t>>> lengths;
  for (int i = 0; i < count; ++i) {
    const std::size_t start = c.at();
    FileLayerRecord record;
    record.top = static_cast<std::int32_t>(c.number(4));
    record.left = static_cast<std::int32_t>(c.number(4));
    record.bottom = static_cast<std::int32_t>(c.number(4));
    record.right = static_cast<std::int32_t>(c.number(4));
    const std::size_t channels = std::size_t(c.number(2));
    std::vector<std::pair<std::int16_t, std::size_t>> list;
    for (std::size_t k = 0; k < channels; ++k) {
      const auto id = static_cast<std::int16_t>(c.number(2));
      list.emplace_back(id, std::size_t(c.number(4)));
    }
    c.take(12);
    const std::size_t extra = std::size_t(c.number(4));
    Cursor e(file, c.at(), c.at() + extra);
    e.take(std::size_t(e.number(4)));  // mask data
    e.take(std::size_t(e.number(4)));  // blending ranges
    const std::size_t name_length = std::size_t(e.number(1));
    const std::vector<std::uint8_t> name = e.take(name_length);
    record.name.assign(name.begin(), name.end());
    e.take((4 - (name_length + 1) % 4) % 4);
    // Tagged blocks: signature, key, a 4-byte length, the payload.
    while (e.at() + 12 <= c.at() + extra) {
      const std::vector<std::uint8_t> signature = e.take(4);
      if (signature != std::vector<std::uint8_t>{'8', 'B', 'I', 'M'} &&
          signature != std::vector<std::uint8_t>{'8', 'B', '6', '4'}) {
        break;
      }
      const std::vector<std::uint8_t> key = e.take(4);
      const std::size_t length = std::size_t(e.number(4));
      record.blocks.emplace_back(std::string(key.begin(), key.end()), e.take(length));
    }
    c.take(extra);
    parts.record_bytes.emplace_back(file.begin() + long(start), file.begin() + long(c.at()));
    parts.records.push_back(std::move(record));
    lengths.push_back(std::move(list));
  }
  for (int i = 0; i < count; ++i) {
    FileLayerRecord& record = parts.records[std::size_t(i)];
    std::vector<std::vector<std::uint8_t>> stored;
    for (const auto& [id, length] : lengths[std::size_t(i)]) {
      stored.push_back(c.take(length));
      record.planes.emplace_back(id, length < 2 ? std::vector<std::uint8_t>{}
                                                : psd_file_detail::plane_of(stored.back(), record.width(),
                                                                            record.height()));
    }
    parts.channel_data.push_back(std::move(stored));
  }
  parts.after_info.assign(file.begin() + long(info_end), file.begin() + long(section_end));
  parts.image_data.assign(file.begin() + long(section_end), file.end());
  return parts;
}

// The merged image's first `planes` planes, each width x height bytes.
inline std::vector<std::vector<std::uint8_t>> psd_file_merged_planes(const PsdFileParts& parts, int planes) {
  using psd_file_detail::Cursor;
  Cursor c(parts.image_data);
  const std::uint64_t compression = c.number(2);
  const std::size_t size = std::size_t(parts.width) * std::size_t(parts.height);
  std::vector<std::uint8_t> all;
  if (compression == 0) {
    all = c.take(size * std::size_t(parts.channels));
  } else if (compression == 1) {
    all = psd_file_detail::unpacked(parts.image_data, 2, parts.width, parts.height * parts.channels);
  } else {
    throw std::runtime_error("a merged image compressed otherwise than raw or PackBits");
  }
  std::vector<std::vector<std::uint8_t>> out;
  for (int p = 0; p < planes && p < parts.channels; ++p) {
    out.emplace_back(all.begin() + long(size * std::size_t(p)), all.begin() + long(size * std::size_t(p + 1)));
  }
  return out;
}

// How another program leaves a layer it emptied.
enum class LayerEmptying {
  emptied,      // the record's rectangle empty, every channel empty
  transparent,  // the record as it was, its transparency channel stored all 0 (raw)
};

// The file with the pixels of layer record `index` taken away as `how` says; everything else
// (the merged image included) byte for byte, the lengths that count the record's channel
// data written anew.
inline std::vector<std::uint8_t> psd_file_with_layer_emptied(const std::vector<std::uint8_t>& file,
                                                             std::size_t index, LayerEmptying how) {
  using psd_file_detail::put;
  PsdFileParts parts = psd_file_parts(file);
  FileLayerRecord& record = parts.records.at(index);
  std::vector<std::vector<std::uint8_t>>& stored = parts.channel_data.at(index);
  std::vector<std::uint8_t>& fixed = parts.record_bytes.at(index);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    const std::int16_t id = record.planes[k].first;
    if (how == LayerEmptying::emptied) {
      stored[k] = {0, 0};
    } else if (id == -1) {
      stored[k] = {0, 0};
      stored[k].resize(2 + std::size_t(record.width()) * std::size_t(record.height()), 0);
    }
  }
  if (how == LayerEmptying::emptied) std::fill(fixed.begin(), fixed.begin() + 16, 0);
  // Each channel's length after its id, from byte 18 on.
  for (std::size_t k = 0; k < stored.size(); ++k) {
    const std::size_t at = 18 + k * 6 + 2;
    const std::size_t length = stored[k].size();
    for (std::size_t b = 0; b < 4; ++b) fixed[at + b] = static_cast<std::uint8_t>(length >> (8 * (3 - b)));
  }
  std::vector<std::uint8_t> info;
  put(info, std::uint16_t(parts.count), 2);
  for (const std::vector<std::uint8_t>& bytes : parts.record_bytes) info.insert(info.end(), bytes.begin(), bytes.end());
  for (const auto& channels : parts.channel_data) {
    for (const std::vector<std::uint8_t>& bytes : channels) info.insert(info.end(), bytes.begin(), bytes.end());
  }
  if (info.size() % 2 != 0) info.push_back(0);
  std::vector<std::uint8_t> section;
  put(section, info.size(), 4);
  section.insert(section.end(), info.begin(), info.end());
  section.insert(section.end(), parts.after_info.begin(), parts.after_info.end());
  std::vector<std::uint8_t> out = parts.head;
  put(out, section.size(), 4);
  out.insert(out.end(), section.begin(), section.end());
  out.insert(out.end(), parts.image_data.begin(), parts.image_data.end());
  return out;
}

}  // namespace kestro::test
