// DocumentIo writing: a document as layered or flat 8-bit RGB PSD or PSB bytes.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "model/photoshop_layer_id.h"
#include "model/smart_object_layer.h"
#include "psd/big_endian_reader.h"
#include "psd/composite_image.h"
#include "psd/detail/document_blocks.h"
#include "psd/document_io.h"
#include "psd/file_bytes.h"
#include "psd/header.h"
#include "psd/image_resources_writer.h"
#include "psd/layer_encoding.h"
#include "psd/merged_composite.h"
#include "psd/private_resources.h"
#include "psd/sections.h"
#include "psd/text/document_text_engine.h"

namespace kestro::psd {

namespace {

// Turns a document into PSD or PSB bytes, either with its layer tree or as a flat image. Both
// public writers check the canvas size, obtain a composite, gather its alpha and the document's
// saved channels as extra planes, and end in one shared routine that lays the sections out in file
// order. The layered path also encodes the layers into records, settles their ids and text
// indices, and builds the layer section before that routine runs. Everything is assembled in
// memory, and a document that breaks a format limit raises std::runtime_error before any bytes are
// returned.
constexpr std::size_t kMaxLayerRecords = 8000;
constexpr std::size_t kMaxExtraChannels = 53;  // beside R, G and B: 56 in all

// The two lists run in parallel: entry i of the descriptions names and styles plane i, so they
// must be appended together. The planes are views, so the composite and the document they point
// into must outlive the write.
struct ExtraChannels {
  std::vector<std::span<const std::uint8_t>> planes;
  std::vector<CompositeChannelInfo> descriptions;
};

// Appends after whatever is already there, which keeps a composite's alpha as the first extra
// channel.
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

// Runs once every plane is in the list. A composite alpha takes one of the 53 places, leaving 52
// for saved channels in that case.
void check_channel_limit(const ExtraChannels& extra) {
  if (extra.planes.size() > kMaxExtraChannels) {
    throw std::runtime_error(
        "PSD files support at most 56 total channels, including merged transparency");
  }
}

// Describes a composite's alpha, either as merged transparency or as an ordinary alpha channel,
// never both.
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

// Carries the running total through the recursion and returns it with this subtree added. A group
// counts for two, itself and its boundary, so a group holding two plain layers gives 2 + 1 + 1 =
// 4. Checking at every layer stops the walk as soon as the limit is passed.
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

// Gathers the ids of the whole tree, groups' children included; an id shared by several layers
// appears once.
void collect_photoshop_ids(const std::vector<Layer>& layers, std::set<std::uint32_t>& ids) {
  for (const Layer& layer : layers) {
    if (const std::optional<std::uint32_t> id = photoshop_layer_id(layer)) {
      ids.insert(*id);
    }
    collect_photoshop_ids(layer.children(), ids);
  }
}

// True when the document holds linked smart-object blocks, or a kept block whose key starts with
// "lnk" or "Lnk". A key shorter than three characters simply does not match.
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
  // Every id in the tree is collected up front, so a fresh id cannot collide with one that a later
  // record still brings along.
  explicit PhotoshopIdAllocator(const Document& document)
      : next_(next_photoshop_layer_id(document.layers())) {
    collect_photoshop_ids(document.layers(), taken_);
  }

  // Returns 0 when no new id is assigned. The first record with a given id keeps it and later ones
  // get a fresh id: with two layers of id 5 and 6 as the next free id, the calls give 0 and then
  // 6. Call it exactly once per record, since a second call for the same record would see its own
  // id as a duplicate.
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
  // Zero is skipped because id_for uses it for "no new id"; the counter could reach it by wrapping
  // around.
  std::uint32_t fresh() {
    while (next_ == 0 || taken_.count(next_) != 0 || written_.count(next_) != 0) {
      ++next_;
    }
    written_.insert(next_);
    return next_++;
  }

  // The next candidate, then the ids present in the tree, then the ids already used by records
  // handled so far.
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
  // The reader walks the same bytes that are patched below; that works because a byte is
  // overwritten in place and the size never changes.
  BigEndianReader reader(section);
  // Twelve bytes is the smallest block: 4 for the signature, 2 for the id, 2 for an empty padded
  // name and 4 for the size.
  while (reader.remaining() >= 12) {
    reader.skip(4);
    const std::uint16_t id = reader.read_u16();
    const std::uint8_t name = reader.read_u8();
    // The length byte counts towards the padding, so a name of 4 skips 5 bytes and a name of 3
    // skips 3.
    reader.skip(std::min<std::uint64_t>(name + (name % 2 == 0 ? 1 : 0), reader.remaining()));
    if (reader.remaining() < 4) return;
    const std::uint32_t size = reader.read_u32();
    // A size running past the end stops the walk, leaving the remaining bytes as they were.
    if (size > reader.remaining()) return;
    if (id == 1057 && size >= 5) {
      section[static_cast<std::size_t>(reader.position()) + 4] = 1;
    }
    reader.skip(std::min<std::uint64_t>(size + size % 2, reader.remaining()));
  }
}

// Other programs take the colour of a composite with transparency as matted against
// white (Photoshop stores it so), so partly covered pixels are blended with white.
PixelBuffer matted_against_white(const PixelBuffer& pixels, const std::vector<std::uint8_t>& alpha) {
  // Expects three bytes per pixel and one alpha byte per pixel, in the same order.
  PixelBuffer out = pixels;
  std::uint8_t* rgb = out.mutable_bytes().data();
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    const int a = alpha[i];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: a colour of 100 at alpha 51 gives (5100 + 52020 +
      // 127) / 255 = 224. At alpha 0 the result is 255, plain white.
      rgb[i * 3 + c] = static_cast<std::uint8_t>((rgb[i * 3 + c] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return out;
}

// Used for the layer and mask section and for the layer info inside it, whose lengths are both
// 64-bit in a PSB.
void write_length_u64_block(BigEndianWriter& out, const std::vector<std::uint8_t>& bytes, bool psb) {
  if (psb) {
    out.write_u64(bytes.size());
    out.write_bytes(bytes);
  } else {
    write_length_prefixed_block(out, bytes);
  }
}

void write_file(BigEndianWriter& file, const Document& document, const ExtraChannels& extra,
                const std::vector<std::uint8_t>& layer_and_mask, const PixelBuffer& composite,
                bool psb) {
  Header header;
  header.is_psb = psb;
  // Must equal the number of planes written at the end, the three colours plus the extras.
  header.channels = static_cast<std::uint16_t>(3 + extra.planes.size());
  header.height = static_cast<std::uint32_t>(composite.height());
  header.width = static_cast<std::uint32_t>(composite.width());
  header.depth = 8;
  header.color_mode = 3;
  write_header(file, header);
  // An empty colour mode data section, just its zero length.
  file.write_u32(0);
  std::vector<std::uint8_t> resources = image_resources_for_document(document, extra.descriptions);
  mark_real_merged_data(resources);
  write_length_prefixed_block(file, resources);
  // A flat file passes no bytes here, which leaves a section of length zero.
  write_length_u64_block(file, layer_and_mask, psb);
  if (extra.planes.empty()) {
    write_rgb8_image_data(file, composite, psb);
  } else {
    write_rgb8_image_data_with_extra_channels(file, composite, extra.planes, psb);
  }
}

}  // namespace

std::vector<std::uint8_t> DocumentIo::write_layered_rgb8(const Document& document,
                                                         WriteOptions options) {
  const bool psb = options.psb;
  check_write_dimensions(document, psb);
  // The prepared document goes through the whole function again, so the recursion ends only if
  // preparing it a second time yields nothing.
  if (std::optional<Document> prepared = prepare_compound_vector_psd(document)) {
    return write_layered_rgb8(*prepared, options);
  }
  // A layered file gets at least one record: a document without layers is copied and given a 1 x 1
  // layer, and the caller's document stays unchanged.
  if (document.layers().empty()) {
    Document copy = document;
    const std::uint64_t id = copy.allocate_layer_id();
    copy.add_layer(Layer(id, "Layer", PixelBuffer(1, 1, PixelFormat::rgba8())));
    return write_layered_rgb8(copy, options);
  }
  // Called only for its exception, before the costly compositing and encoding.
  count_records(document.layers(), 0);

  const DocumentAlphaComposite composite = merged_flatten_composite(document);
  ExtraChannels extra;
  const bool merged_transparency = !composite.alpha.empty();
  if (merged_transparency) {
    // Goes in before the saved channels, because the negative record count marks the first extra
    // channel as the transparency.
    extra.planes.push_back(composite.alpha);
    extra.descriptions.push_back(first_plane_description("Transparency", true, 1.0f));
  }
  append_document_channels_for_write(document, extra);
  check_channel_limit(extra);

  const Rect canvas = Rect::from_size(document.width(), document.height());
  std::vector<EncodedLayer> records;
  records.reserve(document.layers().size());
  for (const Layer& layer : document.layers()) {
    append_encoded_layers(layer, records, psb, canvas);
  }
  // The mark is the sign of a 16-bit count, and a count that comes out as zero has no sign to
  // carry it.
  if (merged_transparency && records.size() % 65536 == 0) {
    throw std::runtime_error("A layered PSD needs a layer record to identify merged transparency");
  }

  // Layer info: signed record count (negative: the first extra composite channel is the
  // merged transparency), the records, every record's channel data, an even pad.
  BigEndianWriter info;
  const auto count = static_cast<std::int16_t>(records.size());
  // With transparency, three records are stored as -3, which is 65533 as an unsigned value.
  info.write_u16(static_cast<std::uint16_t>(merged_transparency ? -count : count));
  const bool linked_layer_data = has_linked_layer_data(document);
  PhotoshopIdAllocator ids(document);
  // The image resources are written back with the global light they were read with.
  const GlobalLight light =
      global_light_from_image_resources(document.metadata().raw_image_resources);
  // Gives records their text-object indices, so it runs before any record is written.
  const std::optional<std::vector<std::uint8_t>> text_engine =
      prepare_document_text_engine_block(document, records);
  for (const EncodedLayer& record : records) {
    write_layer_record(info, record, !linked_layer_data, psb,
                       ids.id_for(record, linked_layer_data), canvas, light);
  }
  // Channel data follows only after all the records, in the same record and channel order.
  for (const EncodedLayer& record : records) {
    for (const EncodedChannel& channel : record.channels) {
      info.write_u16(channel.compression);
      info.write_bytes(channel.data);
    }
  }
  if (info.bytes().size() % 2 != 0) {
    info.write_u8(0);
  }

  BigEndianWriter section;
  write_length_u64_block(section, info.bytes(), psb);
  write_length_prefixed_block(section, document.metadata().raw_global_layer_mask_info);
  write_document_tagged_blocks(section, document, text_engine, psb);

  BigEndianWriter file;
  write_file(file, document, extra, section.bytes(),
             merged_transparency ? matted_against_white(composite.pixels, composite.alpha)
                                 : composite.pixels,
             psb);
  return std::move(file.bytes());
}

std::vector<std::uint8_t> DocumentIo::write_flat_rgb8(const Document& document,
                                                      WriteOptions options) {
  check_write_dimensions(document, options.psb);
  // The document's own alpha composite is preferred; the flattened layers are used when there is
  // none.
  std::optional<DocumentAlphaComposite> composite = document_alpha_composite(document);
  if (!composite) {
    composite = merged_flatten_composite(document);
  }
  ExtraChannels extra;
  if (!composite->alpha.empty()) {
    extra.planes.push_back(composite->alpha);
    // Without layer records there is no negative count to mark merged transparency, so the alpha
    // is written as an ordinary channel.
    extra.descriptions.push_back(first_plane_description("Alpha 1", false, 0.5f));
  }
  append_document_channels_for_write(document, extra);
  check_channel_limit(extra);
  BigEndianWriter file;
  write_file(file, document, extra, {}, composite->pixels, options.psb);
  return std::move(file.bytes());
}

void DocumentIo::write_layered_rgb8_file(const Document& document,
                                         const std::filesystem::path& path, WriteOptions options) {
  // The bytes are complete before the path is touched, so a failed encoding leaves an existing
  // file as it was.
  write_file_bytes(path, write_layered_rgb8(document, options));
}

void DocumentIo::write_flat_rgb8_file(const Document& document, const std::filesystem::path& path,
                                      WriteOptions options) {
  write_file_bytes(path, write_flat_rgb8(document, options));
}

}  // namespace kestro::psd
