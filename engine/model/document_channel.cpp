// Document channels: checks and change tracking.
#include "model/document_channel.h"

#include <stdexcept>
#include <utility>

#include "model/detail/revisions.h"

namespace kestro {
namespace {

// Checks the pixels given to a channel and stamps the channel with a new content revision on each
// mutation. The constructor and the checking setters validate before they store, and the setters
// draw the revision last, so a rejected value leaves both the old state and the old revision. The
// writable pixels() is the exception: it cannot see what is written through its reference, so it
// draws the revision in advance.
void validate_channel_pixels(const PixelBuffer& pixels) {
  if (pixels.format() != PixelFormat::gray8()) {
    throw std::invalid_argument("Document channels must use 8-bit grayscale pixels");
  }
}

}  // namespace

DocumentChannel::DocumentChannel(std::uint64_t id, std::string name, DocumentChannelKind kind,
                                 PixelBuffer pixels)
    : id_(id), name_(std::move(name)), kind_(kind) {
  if (id == 0) throw std::invalid_argument("Document channel id 0 is reserved");
  validate_channel_pixels(pixels);
  pixels_ = std::move(pixels);
  if (kind == DocumentChannelKind::spot) display_info_.mode = 2;
  content_revision_ = draw_document_channel_revision();
}

PixelBuffer& DocumentChannel::pixels() {
  // Covers writes made right away. A caller that keeps the reference and writes later has to call
  // mark_changed(), or the revision will not show that write.
  content_revision_ = draw_document_channel_revision();
  return pixels_;
}

void DocumentChannel::mark_changed() { content_revision_ = draw_document_channel_revision(); }

void DocumentChannel::set_name(std::string name) {
  name_ = std::move(name);
  content_revision_ = draw_document_channel_revision();
}

void DocumentChannel::set_pixels(PixelBuffer pixels) {
  validate_channel_pixels(pixels);
  pixels_ = std::move(pixels);
  content_revision_ = draw_document_channel_revision();
}

void DocumentChannel::set_photoshop_identifier(std::optional<std::uint32_t> identifier) {
  photoshop_identifier_ = identifier;
  content_revision_ = draw_document_channel_revision();
}

void DocumentChannel::set_display_info(DocumentChannelDisplayInfo info) {
  // Negated so that NaN, which fails both comparisons, is refused as well.
  if (!(info.opacity >= 0.0f && info.opacity <= 1.0f)) {
    throw std::out_of_range(
        "Document channel display opacity must be in the inclusive range [0, 1]");
  }
  display_info_ = info;
  raw_photoshop_display_info_.clear();
  content_revision_ = draw_document_channel_revision();
}

void DocumentChannel::set_raw_photoshop_display_info(std::vector<std::uint8_t> bytes) {
  // The bytes are not parsed and display_info_ stays as it was. A caller setting both must set
  // these last, since set_display_info clears them.
  raw_photoshop_display_info_ = std::move(bytes);
  content_revision_ = draw_document_channel_revision();
}

}  // namespace kestro
