// Where the parts of a PSD file's layer records lie in its bytes (their tagged blocks and their
// channels' data), found by walking the layer information as the format lays it out, so that a
// test can change one of them in place as another program would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestro::test {

// A tagged block: its key and where its payload starts, of `length` bytes.
struct PsdBlockBytes {
  std::string key;
  std::size_t payload = 0;
  std::size_t length = 0;
};

// A channel: its id, its compression and where its data starts after the compression, of
// `length` bytes.
struct PsdChannelBytes {
  std::int16_t id = 0;
  std::uint16_t compression = 0;
  std::size_t data = 0;
  std::size_t length = 0;
};

struct PsdLayerBytes {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<PsdChannelBytes> channels;
  std::vector<PsdBlockBytes> blocks;

  const PsdBlockBytes* block(const std::string& key) const {
    for (const PsdBlockBytes& b : blocks) {
      if (b.key == key) return &b;
    }
    return nullptr;
  }
};

namespace psd_layer_bytes_detail {

class Walk {
 public:
  explicit Walk(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool fits(std::size_t n) const { return at_ <= bytes_.size() && n <= bytes_.size() - at_; }
  std::uint64_t read(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | bytes_[at_ + i];
    at_ += n;
    return v;
  }
  std::string text(std::size_t n) {
    std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return out;
  }
  std::size_t at_ = 0;

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace psd_layer_bytes_detail

// The layer records of a PSD file (version 1) in file order; nothing when its layer information
// does not read as the format lays it out. Layout: the 26-byte header, the colour mode data and
// the image resources (a u32 length each), the layer and mask section (u32 length) and in it the
// layer information (u32 length, i16 count), the records (rectangle, channel count, id and u32
// length per channel, blend signature and key, opacity, clipping, flags, filler, u32 extra
// length: mask data and blending ranges with a u32 length each, a Pascal name padded to 4 bytes,
// tagged blocks "8BIM" key u32 length payload), then each record's channels in turn (u16
// compression, data).
inline std::optional<std::vector<PsdLayerBytes>> psd_layer_bytes(std::span<const std::uint8_t> file) {
  psd_layer_bytes_detail::Walk w(file);
  if (!w.fits(26) || w.text(4) != "8BPS" || w.read(2) != 1) return std::nullopt;
  w.at_ = 26;
  for (int section = 0; section < 2; ++section) {
    if (!w.fits(4)) return std::nullopt;
    const std::size_t length = w.read(4);
    if (!w.fits(length)) return std::nullopt;
    w.at_ += length;
  }
  if (!w.fits(8)) return std::nullopt;
  w.read(4);  // the layer and mask section
  w.read(4);  // the layer information
  if (!w.fits(2)) return std::nullopt;
  const auto signed_count = static_cast<std::int16_t>(w.read(2));
  const int count = signed_count < 0 ? -signed_count : signed_count;
  std::vector<PsdLayerBytes> layers(static_cast<std::size_t>(count));
  std::vector<std::vector<std::size_t>> lengths(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    PsdLayerBytes& layer = layers[i];
    if (!w.fits(18)) return std::nullopt;
    layer.top = static_cast<std::int32_t>(w.read(4));
    layer.left = static_cast<std::int32_t>(w.read(4));
    layer.bottom = static_cast<std::int32_t>(w.read(4));
    layer.right = static_cast<std::int32_t>(w.read(4));
    const std::size_t channels = w.read(2);
    if (!w.fits(channels * 6 + 16)) return std::nullopt;
    for (std::size_t c = 0; c < channels; ++c) {
      PsdChannelBytes channel;
      channel.id = static_cast<std::int16_t>(w.read(2));
      lengths[i].push_back(w.read(4));
      layer.channels.push_back(channel);
    }
    w.at_ += 12;  // blend signature and key, opacity, clipping, flags, filler
    const std::size_t extra = w.read(4);
    if (!w.fits(extra)) return std::nullopt;
    const std::size_t end = w.at_ + extra;
    for (int part = 0; part < 2; ++part) {
      if (w.at_ + 4 > end) return std::nullopt;
      const std::size_t length = w.read(4);
      w.at_ += length;
    }
    if (w.at_ >= end) return std::nullopt;
    const std::size_t name = w.read(1);
    w.at_ += (name + 1 + 3) / 4 * 4 - 1;
    while (w.at_ + 12 <= end) {
      const std::string signature = w.text(4);
      if (signature != "8BIM" && signature != "8B64") return std::nullopt;
      PsdBlockBytes block;
      block.key = w.text(4);
      block.length = w.read(4);
      block.payload = w.at_;
      if (block.payload + block.length > end) return std::nullopt;
      w.at_ += block.length;
      layer.blocks.push_back(block);
    }
    w.at_ = end;
  }
  for (std::size_t i = 0; i < layers.size(); ++i) {
    for (std::size_t c = 0; c < layers[i].channels.size(); ++c) {
      const std::size_t length = lengths[i][c];
      if (length < 2 || !w.fits(length)) return std::nullopt;
      PsdChannelBytes& channel = layers[i].channels[c];
      channel.compression = static_cast<std::uint16_t>(w.read(2));
      channel.data = w.at_;
      channel.length = length - 2;
      w.at_ += channel.length;
    }
  }
  return layers;
}

// The file with every block of `key` given another key, which a read keeps as an unknown block,
// as a program that keeps the rest of the file writes it (the engine's drawing marks, "kvdr":
// its shapes then read as another program's).
inline std::vector<std::uint8_t> blocks_renamed(std::vector<std::uint8_t> file, const std::string& key) {
  const std::optional<std::vector<PsdLayerBytes>> records = psd_layer_bytes(file);
  for (const PsdLayerBytes& record : records.value_or(std::vector<PsdLayerBytes>{})) {
    if (const PsdBlockBytes* block = record.block(key)) file[block->payload - 5] = 'X';
  }
  return file;
}

}  // namespace kestro::test
