// Documents: alpha and spot channels, their ids, order, names and the channel limit.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/document.h"

namespace kestro {
namespace {

// Channels beside the colour channels that the PSD format's 56 channels leave.
std::size_t channel_limit(ColorModel model) {
  // What is left of 56 after the model's own colour channels: gray takes 1 and leaves 55,
  // four_color takes 4 and leaves 52, and the default counts 3 and leaves 53.
  switch (model) {
    case ColorModel::gray:
      return 55;
    case ColorModel::four_color:
      return 52;
    default:
      return 53;
  }
}

}  // namespace

// Every check runs before the channel is moved in, so a throw leaves the list and the id counter
// unchanged. The returned reference points into channels_ and must not be kept across calls that
// remove or reorder channels.
DocumentChannel& Document::add_channel(DocumentChannel channel) {
  const std::uint64_t id = channel.id();
  if (id == 0) throw std::invalid_argument("Document channel id 0 is reserved");
  if (find_channel(id) != nullptr) {
    throw std::invalid_argument("Document channel ids must be unique");
  }
  // The channel's constructor made the same check, but the buffer may have been replaced since
  // through the writable pixels().
  if (channel.pixels().format() != PixelFormat::gray8()) {
    throw std::invalid_argument("Document channels must use 8-bit grayscale pixels");
  }
  if (channel.pixels().width() != width_ || channel.pixels().height() != height_) {
    throw std::invalid_argument("Document channels must match document dimensions");
  }
  if (channels_.size() >= channel_limit(format_.model)) {
    throw std::length_error("Document has reached Photoshop's 56-channel limit");
  }
  channels_.push_back(std::move(channel));
  // Keeps the counter ahead of ids chosen by the caller: adding id 7 while the counter is 3 moves
  // it to 8. The largest id wraps to 1 because 0 is reserved.
  if (id >= next_channel_id_) {
    next_channel_id_ = id == std::numeric_limits<std::uint64_t>::max() ? 1 : id + 1;
  }
  return channels_.back();
}

DocumentChannel* Document::find_channel(std::uint64_t id) {
  return const_cast<DocumentChannel*>(std::as_const(*this).find_channel(id));
}

const DocumentChannel* Document::find_channel(std::uint64_t id) const {
  for (const DocumentChannel& channel : channels_) {
    if (channel.id() == id) return &channel;
  }
  return nullptr;
}

int Document::maximum_saved_channel_count(bool reserve_one) const {
  // The same limit add_channel enforces, less one slot if the caller wants it held back: 53 or 52
  // for an rgb document.
  return static_cast<int>(channel_limit(format_.model)) - (reserve_one ? 1 : 0);
}

std::uint64_t Document::allocate_channel_id() {
  if (next_channel_id_ == 0) next_channel_id_ = 1;
  const std::uint64_t start = next_channel_id_;
  std::uint64_t candidate = start;
  while (true) {
    // The counter advances before the test, so a returned id is not offered again by the next call
    // even if no channel has been added with it yet. With the counter at 5 and ids 5 and 6 taken,
    // this returns 7 and leaves 8.
    next_channel_id_ = candidate == std::numeric_limits<std::uint64_t>::max() ? 1 : candidate + 1;
    if (find_channel(candidate) == nullptr) return candidate;
    candidate = next_channel_id_;
    // Coming back to the start means each nonzero id has been tried.
    if (candidate == start) throw std::overflow_error("No document channel ids remain available");
  }
}

bool Document::remove_channel(std::uint64_t id) {
  const auto it = std::find_if(channels_.begin(), channels_.end(),
                               [id](const DocumentChannel& c) { return c.id() == id; });
  if (it == channels_.end()) return false;
  channels_.erase(it);
  return true;
}

bool Document::rename_channel(std::uint64_t id, std::string name) {
  DocumentChannel* channel = find_channel(id);
  if (channel == nullptr) return false;
  channel->set_name(std::move(name));
  return true;
}

bool Document::reorder_channel(std::uint64_t id, std::size_t index) {
  // Checked before the lookup, so a bad index throws even when the id is unknown.
  if (index >= channels_.size()) {
    throw std::out_of_range("Document channel reorder index is out of range");
  }
  const auto it = std::find_if(channels_.begin(), channels_.end(),
                               [id](const DocumentChannel& c) { return c.id() == id; });
  if (it == channels_.end()) return false;
  const std::size_t from = static_cast<std::size_t>(it - channels_.begin());
  if (from == index) return true;
  // The index is the channel's final position, counted with the channel already taken out. Moving
  // A from 0 to 2 in A B C D erases it to give B C D, then inserts at 2 to give B C A D.
  DocumentChannel moved = std::move(*it);
  channels_.erase(it);
  channels_.insert(channels_.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
  return true;
}

// Picks the lowest free number, so gaps are filled: with "Alpha 1" and "Alpha 3" present it
// returns "Alpha 2". Spot channels' names count as taken too.
std::string Document::next_alpha_channel_name() const {
  // At most 55 channels exist, so one of the first 56 candidates is always free.
  for (std::uint64_t n = 1; n != 0; ++n) {
    std::string candidate = "Alpha " + std::to_string(n);
    const bool taken = std::any_of(channels_.begin(), channels_.end(),
                                   [&](const DocumentChannel& c) { return c.name() == candidate; });
    if (!taken) return candidate;
  }
  throw std::overflow_error("No alpha channel names remain available");
}

}  // namespace kestro
