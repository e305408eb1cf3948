// The merged composite as a document of one "Background" layer, and the copy of decoded
// layers under document ids.
#include <stdexcept>

#include "model/layer_flags.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/codec/composite_image.h"
#include "psd/document/detail/document_reading.h"
#include "psd/document/read_warnings.h"

namespace kestro::psd {

Document read_flat_composite(BigEndianReader& reader, const Header& header,
                             const CmykColorConverter& converter,
                             const ParsedCompositeChannelResources& resources, bool merged_alpha,
                             std::size_t* damaged_rows, ReadBudget& budget,
                             std::vector<std::string>* warnings) {
  format_from_header(header);
  const std::uint16_t compression = reader.read_u16();
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  const std::uint64_t pixels = std::uint64_t(header.width) * header.height;

  // The colour image is kept, and so are the merged transparency (as the layer's mask) and
  // the planes past it (as channels); the planes live until they are converted or moved into
  // channels, and 16- and 32-bit samples are decoded one plane at a time.
  const std::uint64_t colour_planes = composite_color_channel_count(header.color_mode);
  const std::uint64_t kept_planes = header.channels > colour_planes ? header.channels - colour_planes : 0;
  budget.charge(pixels * 3 + pixels * kept_planes);
  budget.require_work(pixels * header.channels + pixels * (header.depth / 8));
  // The planes first: each is checked against the data stored for it before it is
  // allocated, so a composite its data cannot fill is refused before the canvas is.
  std::vector<std::vector<std::uint8_t>> planes =
      read_flat_image_channels(reader, header, compression, damaged_rows);
  Document document(width, height, PixelFormat::rgb8());
  PixelBuffer buffer(width, height, PixelFormat::rgb8());

  if (is_cmyk_color_mode(header.color_mode)) {
    convert_cmyk_planes_to_rgb(buffer, planes[0].data(), planes[1].data(), planes[2].data(),
                               planes[3].data(), pixels, converter.cmyk);
  } else if (is_grayscale_color_mode(header.color_mode)) {
    convert_gray_plane_to_rgb(buffer, planes[0].data(), pixels, converter.gray);
  } else {
    std::uint8_t* out = buffer.mutable_bytes().data();
    for (std::uint64_t i = 0; i < pixels; ++i) {
      out[i * 3] = planes[0][i];
      out[i * 3 + 1] = planes[1][i];
      out[i * 3 + 2] = planes[2][i];
    }
  }

  const std::uint16_t n =
      static_cast<std::uint16_t>(composite_color_channel_count(header.color_mode) + (merged_alpha ? 1 : 0));
  if (header.channels < n) {
    throw std::runtime_error("PSD merged transparency flag has no matching composite channel");
  }
  Layer& layer = document.add_pixel_layer("Background", std::move(buffer));
  if (merged_alpha) {
    std::vector<std::uint8_t>& alpha = planes[n - 1];
    if (alpha.size() != pixels) {
      throw std::runtime_error("PSD merged transparency dimensions do not match the document");
    }
    LayerMask mask;
    mask.bounds = Rect::from_size(width, height);
    mask.pixels = PixelBuffer(width, height, PixelFormat::gray8(), std::move(alpha));
    mask.default_color = 255;
    layer.set_mask(std::move(mask));
    set_layer_mask_is_document_alpha(layer, true);
  }
  if (header.channels > n) {
    planes.erase(planes.begin(), planes.begin() + n);
    add_saved_channels(document, std::move(planes), n, header, resources, warnings);
  }
  // Planes the document had no room for are let go.
  budget.release(pixels * (std::uint64_t(header.channels) - n - document.channels().size()));
  return document;
}

void add_saved_channels(Document& document, std::vector<std::vector<std::uint8_t>> planes,
                        std::uint16_t leading_channels, const Header& header,
                        const ParsedCompositeChannelResources& resources,
                        std::vector<std::string>* warnings) {
  const std::size_t count = planes.size();
  const std::size_t before = document.channels().size();
  add_saved_composite_channels(document, std::move(planes), leading_channels, header, resources);
  warn_dropped_saved_channels(warnings, count - (document.channels().size() - before),
                              document.maximum_saved_channel_count(false));
}

Layer clone_layer_with_document_ids(Document& document, const Layer& layer) {
  const std::uint64_t id = document.allocate_layer_id();
  Layer copy = layer.kind() == LayerKind::pixel ? Layer(id, layer.name(), layer.pixels())
                                                : Layer(id, layer.name(), layer.kind());
  copy_layer_state(copy, layer);
  // Pixels taken as the engine's drawing of the shape stay that drawing in the copy, whose
  // pixels have a revision of their own.
  if (layer_pixels_drawn_from_shape(layer)) {
    VectorShapeContent shape = *copy.vector_shape();
    shape.drawn_pixels = copy.pixel_revision();
    copy.set_vector_shape(std::move(shape));
  }
  if (layer.kind() == LayerKind::group) {
    for (const Layer& child : layer.children()) {
      copy.add_child(clone_layer_with_document_ids(document, child));
    }
  }
  return copy;
}

}  // namespace kestro::psd
