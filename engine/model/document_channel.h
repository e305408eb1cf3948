// DocumentChannel: an alpha or spot channel of a document, with its display settings and
// a content revision from a process-wide counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

enum class DocumentChannelKind : std::int32_t { alpha = 0, spot = 1 };

struct DocumentChannelDisplayInfo {
  RgbColor color{255, 0, 0};
  float opacity = 0.5f;  // 0..1
  std::int32_t mode = 0;  // as the PSD display-info record gives it; 2 for a spot channel

  friend bool operator==(const DocumentChannelDisplayInfo&,
                         const DocumentChannelDisplayInfo&) = default;
};

// Every mutation draws a new content revision, whether or not the value changes.
class DocumentChannel {
 public:
  // Throws std::invalid_argument "Document channel id 0 is reserved" or "Document channels
  // must use 8-bit grayscale pixels". The size is checked when the document adds it.
  DocumentChannel(std::uint64_t id, std::string name, DocumentChannelKind kind,
                  PixelBuffer pixels);

  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  DocumentChannelKind kind() const { return kind_; }
  const PixelBuffer& pixels() const { return pixels_; }
  const std::optional<std::uint32_t>& photoshop_identifier() const {
    return photoshop_identifier_;
  }
  const DocumentChannelDisplayInfo& display_info() const { return display_info_; }
  const std::vector<std::uint8_t>& raw_photoshop_display_info() const {
    return raw_photoshop_display_info_;
  }
  std::uint64_t content_revision() const { return content_revision_; }

  PixelBuffer& pixels();
  void mark_changed();
  void set_name(std::string name);
  // Throws std::invalid_argument "Document channels must use 8-bit grayscale pixels"
  // (nothing changes).
  void set_pixels(PixelBuffer pixels);
  void set_photoshop_identifier(std::optional<std::uint32_t> identifier);
  // Throws std::out_of_range "Document channel display opacity must be in the inclusive
  // range [0, 1]" for an opacity outside [0, 1], infinite or NaN. Empties the raw
  // display-info bytes, so the new settings are written instead of the old record.
  void set_display_info(DocumentChannelDisplayInfo info);
  void set_raw_photoshop_display_info(std::vector<std::uint8_t> bytes);

 private:
  std::uint64_t id_;
  std::string name_;
  DocumentChannelKind kind_;
  PixelBuffer pixels_;
  std::optional<std::uint32_t> photoshop_identifier_;
  DocumentChannelDisplayInfo display_info_;
  std::vector<std::uint8_t> raw_photoshop_display_info_;
  std::uint64_t content_revision_ = 0;
};

}  // namespace kestro
