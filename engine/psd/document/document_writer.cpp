// DocumentIo writing: a document as layered or flat 8-bit RGB PSD or PSB bytes.
#include <algorithm>
#include <set>
#include <stdexcept>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/photoshop_layer_id.h"
#include "model/shape_drawing.h"
#include "psd/document/engine_drawing_mark.h"
#include "model/smart_object_layer.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/composite_image.h"
#include "psd/codec/composite_writing.h"
#include "psd/codec/file_bytes.h"
#include "psd/codec/header.h"
#include "model/parallel_jobs.h"
#include "psd/codec/plane_writing.h"
#include "psd/codec/sections.h"
#include "psd/codec/stored_image_data.h"
#include "psd/document/detail/document_blocks.h"
#include "psd/document/detail/layer_records.h"
#include "psd/document/detail/layered_write_plan.h"
#include "psd/document/document_alpha_composite.h"
#include "psd/document/document_io.h"
#include "psd/document/document_text_engine.h"
#include "psd/document/layer_encoding.h"
#include "psd/document/merged_composite.h"
#include "psd/document/open_cost.h"
#include "psd/document/write_dimensions.h"
#include "psd/image_resources/image_resources_writer.h"
#include "psd/image_resources/private_resources.h"

namespace kestro::psd {

namespace {

constexpr std::size_t kMaxLayerRecords = 8000;
constexpr std::size_t kMaxExtraChannels = 53;  // beside R, G and B: 56 in all

// Vector blocks kept from the file are read back through the conversion they were read with,
// so that colours nobody changed compare equal and are written as they were.
DocumentColorTransforms write_color_transforms(const Document& document) {
  const auto mode = document.metadata().values.find("psd.color_mode");
  return document_color_transforms(
      document.metadata().raw_image_resources,
      mode != document.metadata().values.end() ? std::string_view(mode->second) : std::string_view());
}

struct ExtraChannels {
  std::vector<std::span<const std::uint8_t>> planes;
  std::vector<CompositeChannelInfo> descriptions;
};

void append_document_channels_for_write(const Document& document, ExtraChannels& extra) {
  extra.planes.reserve(extra.planes.size() + document.channels().size());
  extra.descriptions.reserve(extra.descriptions.size() + document.channels().size());
  for (const DocumentChannel& channel : document.channels()) {
    const PixelBuffer& pixels = channel.pixels();
    if (pixels.format() != PixelFormat::gray8() || pixels.width() != document.width() ||
        pixels.height() != document.height()) {
      throw std::runtime_error("PSD saved channels must be full-canvas 8-bit grayscale images");
    }
    extra.planes.push_back(pixels.data());
    CompositeChannelInfo info;
    info.name = channel.name();
    info.alpha = channel.kind() == DocumentChannelKind::alpha;
    info.photoshop_identifier = channel.photoshop_identifier();
    info.display_info = channel.display_info();
    info.raw_display_info = channel.raw_photoshop_display_info();
    extra.descriptions.push_back(info);
  }
}

void check_channel_limit(const ExtraChannels& extra) {
  if (extra.planes.size() > kMaxExtraChannels) {
    throw std::runtime_error(
        "PSD files support at most 56 total channels, including merged transparency");
  }
}

CompositeChannelInfo first_plane_description(std::string_view name, bool merged, float opacity) {
  CompositeChannelInfo info;
  info.name = name;
  info.merged_transparency = merged;
  info.alpha = !merged;
  info.display_info.color = RgbColor{255, 0, 0};
  info.display_info.opacity = opacity;
  info.display_info.mode = 0;
  return info;
}

std::size_t count_records(const std::vector<Layer>& layers, std::size_t total) {
  for (const Layer& layer : layers) {
    total += layer.kind() == LayerKind::group ? 2 : 1;
    if (total > kMaxLayerRecords) {
      throw std::runtime_error(
          "Photoshop supports at most 8000 layer records, including group boundaries");
    }
    total = count_records(layer.children(), total);
  }
  return total;
}

void collect_photoshop_ids(const std::vector<Layer>& layers, std::set<std::uint32_t>& ids) {
  for (const Layer& layer : layers) {
    if (const std::optional<std::uint32_t> id = photoshop_layer_id(layer)) {
      ids.insert(*id);
    }
    collect_photoshop_ids(layer.children(), ids);
  }
}

bool has_linked_layer_data(const Document& document) {
  if (!document.metadata().smart_objects.blocks.empty()) {
    return true;
  }
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (block.key.compare(0, 3, "lnk") == 0 || block.key.compare(0, 3, "Lnk") == 0) {
      return true;
    }
  }
  return false;
}

// Photoshop ids for records that need one: smart objects without an id when the file
// carries linked-layer data, and a copy of a layer that kept its source's id (two records
// must not share one). Fresh ids start past the largest id of the tree.
class PhotoshopIdAllocator {
 public:
  explicit PhotoshopIdAllocator(const Document& document)
      : next_(next_photoshop_layer_id(document.layers())) {
    collect_photoshop_ids(document.layers(), taken_);
  }

  std::uint32_t id_for(const EncodedLayer& record, bool linked_layer_data) {
    if (record.layer == nullptr) {
      return 0;
    }
    const std::optional<std::uint32_t> own = photoshop_layer_id(*record.layer);
    if (own) {
      return written_.insert(*own).second ? 0 : fresh();
    }
    return linked_layer_data && layer_is_smart_object(*record.layer) ? fresh() : 0;
  }

 private:
  std::uint32_t fresh() {
    while (next_ == 0 || taken_.count(next_) != 0 || written_.count(next_) != 0) {
      ++next_;
    }
    written_.insert(next_);
    return next_++;
  }

  std::uint32_t next_;
  std::set<std::uint32_t> taken_;
  std::set<std::uint32_t> written_;
};

// The version-info resource (1057) of a file read with "maximize compatibility" off says
// that the file has no real composite; the composite written here is real, and readers
// that trust the flag would ignore it. Layout of a resource block: "8BIM", u16 id, Pascal
// name padded to even, u32 size, payload padded to even; 1057's fifth payload byte is the
// flag.
void mark_real_merged_data(std::vector<std::uint8_t>& section) {
  BigEndianReader reader(section);
  while (reader.remaining() >= 12) {
    reader.skip(4);
    const std::uint16_t id = reader.read_u16();
    const std::uint8_t name = reader.read_u8();
    reader.skip(std::min<std::uint64_t>(name + (name % 2 == 0 ? 1 : 0), reader.remaining()));
    if (reader.remaining() < 4) return;
    const std::uint32_t size = reader.read_u32();
    if (size > reader.remaining()) return;
    if (id == 1057 && size >= 5) {
      section[static_cast<std::size_t>(reader.position()) + 4] = 1;
    }
    reader.skip(std::min<std::uint64_t>(size + size % 2, reader.remaining()));
  }
}

void write_file_start(BigEndianWriter& file, const std::vector<std::uint8_t>& resources,
                      std::size_t extra_planes, int width, int height, bool psb) {
  Header header;
  header.is_psb = psb;
  header.channels = static_cast<std::uint16_t>(3 + extra_planes);
  header.height = static_cast<std::uint32_t>(height);
  header.width = static_cast<std::uint32_t>(width);
  header.depth = 8;
  header.color_mode = 3;
  write_header(file, header);
  file.write_u32(0);
  write_length_prefixed_block(file, resources);
}

// The resources describe the composite written: a rendered one is real merged data, while
// the file's own image data keeps what the file said of it.
std::vector<std::uint8_t> resources_for(const Document& document, const ExtraChannels& extra,
                                        bool rendered_composite = true) {
  std::vector<std::uint8_t> resources = image_resources_for_document(document, extra.descriptions);
  if (rendered_composite) mark_real_merged_data(resources);
  return resources;
}

// The file's image data stands for the document's composite while the document still has
// the size and the extra planes it describes and the version written can hold it.
const StoredImageData* usable_stored_image_data(const Document& document, bool psb) {
  const std::optional<StoredImageData>& stored = document.metadata().stored_image_data;
  if (!stored || !stored->pieces || stored->pieces->empty() || stored->size < 2 ||
      stored->width != document.width() || stored->height != document.height()) {
    return nullptr;
  }
  const std::size_t extra = (stored->merged_transparency ? 1 : 0) + document.channels().size();
  if (stored->channels != 3 + extra || !stored_image_data_size(*stored, psb)) return nullptr;
  return &*stored;
}

// A length field (u32, or u64 in PSB) written before what it counts; `finish` fills it in
// with the bytes written since.
class PendingLength {
 public:
  PendingLength(BigEndianWriter& file, bool wide) : file_(file), wide_(wide), at_(file.size()) {
    if (wide) {
      file.write_u64(0);
    } else {
      file.write_u32(0);
    }
  }
  void finish() {
    const std::uint64_t length = file_.size() - at_ - (wide_ ? 8 : 4);
    if (wide_) {
      file_.patch_u64(at_, length);
    } else {
      file_.patch_u32(at_, checked_u32(static_cast<std::size_t>(length), "section length"));
    }
  }

 private:
  BigEndianWriter& file_;
  bool wide_;
  std::size_t at_;
};

// Measures every layer channel's plane, picks its compression (PackBits when strictly
// smaller than raw) and records the size the record will announce.
std::vector<StoredPlane> measure_layer_channels(std::vector<EncodedLayer>& records,
                                                const std::vector<PlaneSource>& sources, bool psb,
                                                std::size_t requested_workers) {
  std::vector<StoredPlane> planes(sources.size());
  std::size_t bands = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    planes[i].source = sources[i];
    bands += (std::size_t(std::max(sources[i].height, 0)) + 63) / 64;
  }
  measure_packbits_rows(planes, psb,
                        parallel_workers(requested_workers, bands, plane_work_bytes(planes)));
  std::size_t next = 0;
  for (EncodedLayer& record : records) {
    for (EncodedChannel& channel : record.channels) {
      const StoredPlane& plane = planes[next++];
      const bool packbits = plane.packed_size(psb) < plane.raw_size();
      channel.compression = packbits ? 1 : 0;
      channel.deferred_size = packbits ? plane.packed_size(psb) : plane.raw_size();
    }
  }
  return planes;
}

// Every record's channel data, in record and channel order: the u16 compression, then the
// plane encoded straight into its place.
void write_layer_channels(BigEndianWriter& file, const std::vector<EncodedLayer>& records,
                          const std::vector<StoredPlane>& planes, bool psb,
                          std::size_t requested_workers) {
  std::uint64_t total = 0;
  for (const EncodedLayer& record : records) {
    for (const EncodedChannel& channel : record.channels) total += 2 + channel.stored_size();
  }
  std::uint8_t* out = file.extend(static_cast<std::size_t>(total));
  if (out == nullptr) {
    return;  // a writer that only counts
  }
  std::vector<PlanePlace> places(planes.size());
  std::size_t next = 0;
  std::size_t bands = 0;
  for (const EncodedLayer& record : records) {
    for (const EncodedChannel& channel : record.channels) {
      out[0] = static_cast<std::uint8_t>(channel.compression >> 8);
      out[1] = static_cast<std::uint8_t>(channel.compression);
      PlanePlace& place = places[next];
      place.packbits = channel.compression == 1;
      place.table = out + 2;
      place.rows = out + 2 +
                   (place.packbits ? std::size_t(planes[next].source.height) * (psb ? 4 : 2) : 0);
      bands += (std::size_t(std::max(planes[next].source.height, 0)) + 63) / 64;
      out += 2 + channel.stored_size();
      ++next;
    }
  }
  write_planes(planes, places, psb,
               parallel_workers(requested_workers, bands, plane_work_bytes(planes)));
}

// Everything before the image data: header, colour-mode data (empty), image resources and
// the layer-and-mask section (layer info: signed record count, records, channel data, even
// pad; the global layer-mask info; the document-level blocks). Lengths are patched in once
// what they count is written.
void write_before_image_data(BigEndianWriter& file, const LayeredWritePlan& plan,
                             const std::vector<StoredPlane>& planes, bool psb,
                             std::size_t workers) {
  const Document& document = *plan.document;
  const std::size_t extra_planes = plan.stored_image_data != nullptr
                                       ? std::size_t(plan.stored_image_data->channels) - 3
                                       : plan.extra_planes.size();
  write_file_start(file, plan.image_resources, extra_planes, document.width(), document.height(),
                   psb);
  PendingLength section(file, psb);
  PendingLength info(file, psb);
  const std::size_t info_start = file.size();
  // A negative count says that the first extra composite channel is the merged
  // transparency.
  const auto count = static_cast<std::int16_t>(plan.records.size());
  file.write_u16(static_cast<std::uint16_t>(plan.merged_transparency ? -count : count));
  for (std::size_t r = 0; r < plan.records.size(); ++r) {
    write_layer_record(file, plan.records[r], plan.omit_smart_object_blocks, psb,
                       plan.layer_ids[r], plan.canvas, plan.light, plan.colors.converter());
  }
  write_layer_channels(file, plan.records, planes, psb, workers);
  if ((file.size() - info_start) % 2 != 0) {
    file.write_u8(0);
  }
  info.finish();
  write_length_prefixed_block(file, document.metadata().raw_global_layer_mask_info);
  write_document_tagged_blocks(file, document, plan.text_engine, psb);
  section.finish();
}

// The flatten's worker threads free their strip and band planes into their own heaps, where
// the C library keeps them resident for later use; handed back before the output is sized,
// they do not add to the peak of a save.
void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The file is sized once: the planes are measured and the part before the image data is
// written to a counter first. The composite then goes straight to its place at the end, so
// that the flattened image can be let go of before the bulk of the file is written, and
// everything before it follows in place.
void write_layered(const Document& source, WriteOptions options, BigEndianWriter& file,
                   bool prepared = false) {
  if (!prepared) {
    // The file must open again: what the read of it keeps and needs, counted from the document.
    const OpenCost cost = open_cost(source);
    if (cost.kept() > options.memory_budget || cost.work > options.memory_budget) {
      throw std::runtime_error("PSD document exceeds the memory budget of a read: its file would not open");
    }
  }
  // A file holds each layer's pixels as they look: a shape whose drawing shows beyond its
  // pixels is written with its whole drawing over the canvas, and a shape the engine drew
  // with the mark of its drawing, so that reading the file takes its pixels as that drawing.
  if (!prepared && any_engine_drawn_shape(source.layers())) {
    Document marked = source;
    mark_engine_drawings(marked.layers(), Rect::from_size(source.width(), source.height()),
                         write_color_transforms(source).converter());
    write_layered(marked, options, file, true);
    return;
  }
  const bool psb = options.psb;
  LayeredWritePlan plan = plan_layered_write(source, psb);
  return_freed_memory();
  const std::vector<StoredPlane> planes =
      measure_layer_channels(plan.records, plan.sources, psb, options.workers);
  MeasuredComposite composite;
  if (plan.stored_image_data != nullptr) {
    composite.size = *stored_image_data_size(*plan.stored_image_data, psb);
  } else {
    composite = measure_rgb8_composite(
        plan.composite.pixels, plan.merged_transparency ? plan.composite.alpha.data() : nullptr,
        plan.extra_planes, psb, options.workers);
  }
  BigEndianWriter counter = BigEndianWriter::counter();
  write_before_image_data(counter, plan, planes, psb, options.workers);
  const std::size_t before = counter.size();

  std::uint8_t* out = file.extend(before + static_cast<std::size_t>(composite.size));
  if (plan.stored_image_data != nullptr) {
    write_stored_image_data(out + before, *plan.stored_image_data, psb);
  } else {
    write_measured_composite(out + before, composite, psb);
  }
  plan.composite = DocumentAlphaComposite{};
  BigEndianWriter head(out, before);
  write_before_image_data(head, plan, planes, psb, options.workers);
  if (head.size() != before) {
    throw std::logic_error("PSD layer section changed size between counting and writing");
  }
}

}  // namespace

LayeredWritePlan plan_layered_write(const Document& document, bool psb) {
  check_write_dimensions(document, psb);
  std::unique_ptr<Document> copy;
  if (std::optional<Document> prepared = prepare_compound_vector_psd(document)) {
    copy = std::make_unique<Document>(std::move(*prepared));
  } else if (document.layers().empty()) {
    copy = std::make_unique<Document>(document);
    const std::uint64_t id = copy->allocate_layer_id();
    copy->add_layer(Layer(id, "Layer", PixelBuffer(1, 1, PixelFormat::rgba8())));
  }
  if (copy) {
    // The copy is planned as it is: it has no compound vectors left, and a layer.
    LayeredWritePlan plan = plan_layered_write(*copy, psb);
    if (!plan.copy) plan.copy = std::move(copy);
    return plan;
  }
  count_records(document.layers(), 0);

  LayeredWritePlan plan;
  plan.document = &document;
  plan.stored_image_data = usable_stored_image_data(document, psb);
  ExtraChannels extra;
  if (plan.stored_image_data != nullptr) {
    plan.merged_transparency = plan.stored_image_data->merged_transparency;
  } else {
    // The composite is the document as it shows, blended as the file says its layers blend
    // (a document read from a 32-bit file in linear light).
    plan.composite = merged_flatten_composite(document, document.color_state().blend_space);
    plan.merged_transparency = !plan.composite.alpha.empty();
    if (plan.merged_transparency) extra.planes.push_back(plan.composite.alpha);
  }
  if (plan.merged_transparency) {
    extra.descriptions.push_back(first_plane_description("Transparency", true, 1.0f));
  }
  append_document_channels_for_write(document, extra);
  check_channel_limit(extra);
  if (plan.stored_image_data != nullptr) extra.planes.clear();

  plan.canvas = Rect::from_size(document.width(), document.height());
  plan.records.reserve(document.layers().size());
  for (const Layer& layer : document.layers()) {
    append_layer_records(layer, plan.records, plan.sources, plan.canvas);
  }
  if (plan.merged_transparency && plan.records.size() % 65536 == 0) {
    throw std::runtime_error("A layered PSD needs a layer record to identify merged transparency");
  }
  const bool linked_layer_data = has_linked_layer_data(document);
  plan.omit_smart_object_blocks = !linked_layer_data;
  PhotoshopIdAllocator ids(document);
  plan.layer_ids.reserve(plan.records.size());
  for (const EncodedLayer& record : plan.records) {
    plan.layer_ids.push_back(ids.id_for(record, linked_layer_data));
  }
  // The image resources are written back with the global light they were read with.
  plan.light = global_light_from_image_resources(document.metadata().raw_image_resources);
  // Gives records their text-object indices, so it runs before any record is written.
  plan.text_engine = prepare_document_text_engine_block(document, plan.records);
  plan.colors = write_color_transforms(document);
  plan.image_resources = resources_for(document, extra, plan.stored_image_data == nullptr);
  plan.extra_planes = std::move(extra.planes);
  plan.extra_descriptions = std::move(extra.descriptions);
  return plan;
}

std::vector<std::uint8_t> DocumentIo::write_layered_rgb8(const Document& document,
                                                         WriteOptions options) {
  BigEndianWriter file;
  write_layered(document, options, file);
  return std::move(file.bytes());
}

ByteBuffer DocumentIo::write_layered_rgb8_buffer(const Document& document, WriteOptions options) {
  ByteBuffer bytes;
  BigEndianWriter file(bytes);
  write_layered(document, options, file);
  return bytes;
}

std::vector<std::uint8_t> DocumentIo::write_flat_rgb8(const Document& document,
                                                      WriteOptions options) {
  if (any_shape_drawing_held_apart(document.layers())) {
    Document whole = document;
    make_shape_drawings_whole(whole.layers(), Rect::from_size(document.width(), document.height()));
    return write_flat_rgb8(whole, options);
  }
  check_write_dimensions(document, options.psb);
  std::optional<DocumentAlphaComposite> composite = document_alpha_composite(document);
  if (!composite) {
    // A flat file holds the image itself: the document as it looks.
    composite = merged_flatten_composite(document, document.color_state().blend_space);
  }
  ExtraChannels extra;
  if (!composite->alpha.empty()) {
    extra.planes.push_back(composite->alpha);
    extra.descriptions.push_back(first_plane_description("Alpha 1", false, 0.5f));
  }
  append_document_channels_for_write(document, extra);
  check_channel_limit(extra);
  BigEndianWriter file;
  write_file_start(file, resources_for(document, extra), extra.planes.size(),
                   composite->pixels.width(), composite->pixels.height(), options.psb);
  if (options.psb) {
    file.write_u64(0);
  } else {
    file.write_u32(0);
  }
  write_rgb8_composite(file, composite->pixels, nullptr, extra.planes, options.psb,
                       options.workers);
  return std::move(file.bytes());
}

void DocumentIo::write_layered_rgb8_file(const Document& document,
                                         const std::filesystem::path& path, WriteOptions options) {
  write_file_bytes(path, write_layered_rgb8(document, options));
}

void DocumentIo::write_flat_rgb8_file(const Document& document, const std::filesystem::path& path,
                                      WriteOptions options) {
  write_file_bytes(path, write_flat_rgb8(document, options));
}

}  // namespace kestro::psd
