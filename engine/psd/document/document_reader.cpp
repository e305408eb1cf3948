// DocumentIo reading: a PSD or PSB file as an 8-bit RGB document with its layers,
// resources, document-level blocks, saved channels and warnings.
#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "color/icc_transforms.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_layer.h"
#include "psd/codec/channel_data.h"
#include "psd/codec/composite_image.h"
#include "psd/codec/file_bytes.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/codec/stored_image_data.h"
#include "psd/codec/stored_plane_bounds.h"
#include "psd/document/detail/document_reading.h"
#include "psd/document/document_io.h"
#include "psd/document/read_warnings.h"
#include "psd/document/smart_object_import.h"
#include "psd/image_resources/document_settings_resources.h"
#include "psd/image_resources/private_resources.h"
#include "psd/layer_styles/layer_effects_blocks.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "psd/smart_objects/filter_effects_block.h"
#include "psd/vector_blocks/document_path_resources.h"
#include "vector/compound_vector_groups.h"

namespace kestro::psd {

namespace {

// Everything one read shares between its steps.
struct ReadState {
  Header header;
  std::vector<std::uint8_t> resources;
  ParsedCompositeChannelResources channel_resources;
  std::optional<CmykToRgbTransform> cmyk;
  std::optional<GrayToRgbTransform> gray;
  CmykColorConverter converter;
  GlobalLight light;
  bool blends_in_linear_light = false;
  bool merged_alpha = false;
  std::size_t damaged_rows = 0;
  std::vector<std::string>* warnings = nullptr;
  std::unique_ptr<ReadBudget> budget;
  std::size_t workers = 0;

  LayerInfoContext layer_context() {
    LayerInfoContext context;
    context.width = static_cast<std::int32_t>(header.width);
    context.height = static_cast<std::int32_t>(header.height);
    context.color_mode = header.color_mode;
    context.depth = header.depth;
    context.psb = header.is_psb;
    context.global_angle = light.angle;
    context.global_altitude = light.altitude;
    context.converter = converter;
    context.blends_in_linear_light = blends_in_linear_light;
    context.warnings = warnings;
    context.damaged_rows = &damaged_rows;
    context.budget = budget.get();
    context.workers = workers;
    return context;
  }

};

std::uint64_t read_length(BigEndianReader& reader, bool psb, const char* what) {
  return psb ? read_section_length_u64(reader, what) : read_section_length(reader, what);
}

void check_canvas(const Header& header) {
  const std::uint32_t limit = header.is_psb ? 300000 : 30000;
  if (header.width < 1 || header.height < 1 || header.width > limit || header.height > limit) {
    throw std::runtime_error(header.is_psb ? "Invalid PSB canvas size" : "Invalid PSD canvas size");
  }
}

// The composite section stores every channel of the header at the canvas size, and no
// compression stores a plane in fewer bytes than least_stored_plane_bytes: a file smaller
// than that claims a canvas its data cannot fill, and is refused before anything of the
// canvas's size is allocated. (A layered file may lack the composite; its layers then hold
// at least as many bytes.)
void check_canvas_data(const Header& header, std::uint64_t file_bytes) {
  const std::uint64_t plane = std::uint64_t(header.width) * header.height * (header.depth / 8u);
  const std::uint64_t least = std::uint64_t(header.channels) * least_stored_plane_bytes(plane);
  if (least > file_bytes) {
    throw std::runtime_error("PSD image data cannot fill the canvas: " +
                             std::to_string(header.width) + " x " + std::to_string(header.height) +
                             " pixels in " + std::to_string(header.channels) +
                             " channels need at least " + std::to_string(least) +
                             " bytes, the file has " + std::to_string(file_bytes));
  }
}

// The embedded profile: an RGB file keeps it; CMYK and Grayscale files convert through it.
void read_color_profile(ReadState& state, Document& document) {
  const std::optional<std::vector<std::uint8_t>> profile =
      find_image_resource_payload(state.resources, 1039);
  if (!profile) {
    return;
  }
  if (state.header.color_mode == 3) {
    // A 32-bit document's profile is a linear one, which no longer describes its colours
    // once they are encoded with the sRGB curve: the 8-bit document is plain sRGB.
    if (state.header.depth != 32) document.color_state().icc_profile = *profile;
  } else if (is_cmyk_color_mode(state.header.color_mode)) {
    state.cmyk = CmykToRgbTransform::from_icc_profile(*profile);
    if (state.cmyk) {
      state.converter.cmyk = &*state.cmyk;
      warn_profile_used(state.warnings, ProfileConversion::cmyk, state.cmyk->profile_description());
    } else {
      warn_profile_unusable(state.warnings, ProfileConversion::cmyk);
    }
  } else if (is_grayscale_color_mode(state.header.color_mode) && state.header.depth != 32) {
    // A 32-bit document's gray is linear light, encoded with the sRGB curve as it is read;
    // its profile (a linear one) describes the values before that encoding.
    state.gray = GrayToRgbTransform::from_icc_profile(*profile);
    if (state.gray) {
      state.converter.gray = &*state.gray;
      warn_profile_used(state.warnings, ProfileConversion::gray, state.gray->profile_description());
    } else {
      warn_profile_unusable(state.warnings, ProfileConversion::gray);
    }
  }
}

void read_settings_resources(const ReadState& state, Document& document) {
  if (auto payload = find_image_resource_payload(state.resources, 1005)) {
    if (auto settings = print_settings_from_resolution_resource(*payload)) {
      document.print_settings() = *settings;
    }
  }
  if (auto payload = find_image_resource_payload(state.resources, 1032)) {
    if (auto grid = grid_guides_from_resource(*payload)) {
      document.grid_settings() = grid->grid;
      document.guides() = std::move(grid->guides);
    }
  }
}

bool is_background_name(const std::string& name) {
  if (name.size() != 10) {
    return false;
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "background";
}

// Files are written bottom layer first. A few writers put the top layer first; their last
// record is then the background. A conforming file may also have a full-canvas layer named
// "Background" on top, so a true background is required: opaque (no transparency channel,
// as backgrounds are stored) and not a group, with the first record not one as well.
bool layers_stored_top_first(const std::vector<Layer>& layers, const Header& header) {
  if (layers.size() < 2) {
    return false;
  }
  const auto is_background = [&header](const Layer& layer) {
    const Rect bounds = layer.bounds();
    return layer.kind() == LayerKind::pixel && is_background_name(layer.name()) &&
           bounds.x == 0 && bounds.y == 0 && std::int64_t{bounds.width} >= header.width &&
           std::int64_t{bounds.height} >= header.height && layer.pixels().format().channels == 3;
  };
  return is_background(layers.back()) && !is_background(layers.front());
}

void add_layers(Document& document, const std::vector<Layer>& layers, bool reversed) {
  if (reversed) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      document.add_layer(clone_layer_with_document_ids(document, *it));
    }
  } else {
    for (const Layer& layer : layers) {
      document.add_layer(clone_layer_with_document_ids(document, layer));
    }
  }
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool starts_with_lnk(const std::string& key) {
  return key.size() == 4 && (key.compare(0, 3, "lnk") == 0 || key.compare(0, 3, "Lnk") == 0);
}

std::uint64_t pattern_tile_bytes(const PatternStore& store) {
  std::uint64_t bytes = 0;
  for (const PatternResource& pattern : store.resources) bytes += pattern.tile.byte_size();
  return bytes;
}

// The patterns of a pattern block join the document's store; the block itself stays among
// the document-level blocks, written back as read. A block's tiles and the planes they are
// built from may take the budget's work allowance while it is parsed; the tiles the store
// keeps are then charged as kept bytes. Patterns only decorate effects and fills, so a damaged
// block, or one larger than the budget, gives no patterns and a warning, not a failed open.
void read_pattern_block(const UnknownPsdBlock& block, ReadState& state, Document& document) {
  const std::uint64_t available = state.budget->work_allowance();
  std::uint64_t left = available;
  PatternStore store = document.metadata().patterns;
  try {
    const std::vector<PatternResource> patterns =
        parse_patterns_block(block.payload, state.converter.cmyk, left);
    for (const PatternResource& pattern : patterns) store.adopt(pattern);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    warn_unreadable_pattern_block(state.warnings);
    return;
  }
  const std::uint64_t added = pattern_tile_bytes(store) - pattern_tile_bytes(document.metadata().patterns);
  if (added > state.budget->left()) {
    warn_unreadable_pattern_block(state.warnings);
    return;
  }
  state.budget->charge(added);
  document.metadata().patterns = std::move(store);
}

// Document-level tagged blocks: "8BIM" | "8B64", key, length (u64 for "8B64" and, in PSB,
// for the long keys), payload, zero bytes to a multiple of 4 (not counted by the length).
void read_document_blocks(BigEndianReader& section, ReadState& state, Document& document) {
  const std::uint16_t depth = state.header.depth;
  std::int64_t ordinal = 0;
  bool ended_early = false;
  while (section.remaining() >= 12) {
    const std::string signature = key_string(read_signature(section));
    if (signature != "8BIM" && signature != "8B64") {
      BigEndianReader rest = section;
      ended_early = !all_zero(rest.read_span(static_cast<std::size_t>(rest.remaining())));
      break;
    }
    UnknownPsdBlock block;
    block.key = key_string(read_signature(section));
    block.long_length =
        signature == "8B64" || (state.header.is_psb && tagged_block_length_is_u64(block.key));
    if (block.long_length && section.remaining() < 8) {
      ended_early = true;
      break;
    }
    const std::uint64_t length = block.long_length ? section.read_u64() : section.read_u32();
    if (length > section.remaining()) {
      ended_early = true;
      break;
    }
    block.payload = section.read_bytes(static_cast<std::size_t>(length));
    block.ordinal = ordinal;
    section.skip(std::min<std::uint64_t>((4 - length % 4) % 4, section.remaining()));
    ++ordinal;

    const std::string& key = block.key;
    if (((key == "Lr16" && depth == 16) || (key == "Lr32" && depth == 32) ||
         (key == "Layr" && depth == 8)) &&
        document.layers().empty() && block.payload.size() >= 2) {
      BigEndianReader layers(block.payload);
      add_layers(document, read_layer_info_records(layers, state.layer_context(), state.merged_alpha),
                 false);
    } else if ((key == "Mt16" && depth == 16) || (key == "Mt32" && depth == 32)) {
      continue;
    } else if (starts_with_lnk(key)) {
      document.metadata().smart_objects.blocks.push_back(linked_layer_block_from(std::move(block)));
    } else if (key == "Patt" || key == "Pat2" || key == "Pat3") {
      read_pattern_block(block, state, document);
      document.metadata().psd_blocks.push_back(std::move(block));
    } else if (key == "FEid" || key == "FXid") {
      document.metadata().smart_filter_effects.add_block(parse_filter_effects_block(
          key, std::make_shared<const std::vector<std::uint8_t>>(std::move(block.payload)),
          block.long_length, static_cast<std::size_t>(block.ordinal)));
    } else {
      document.metadata().psd_blocks.push_back(std::move(block));
    }
  }
  if (ended_early) {
    warn_dropped_document_blocks(state.warnings);
  }
}

// The smart-filter masks the layers took from the document's filter-effects records.
void charge_filter_masks(const std::vector<Layer>& layers, ReadBudget& budget) {
  for (const Layer& layer : layers) {
    charge_filter_masks(layer.children(), budget);
    if (layer.smart_filter_stack()) budget.charge(layer.smart_filter_stack()->mask.byte_size());
  }
}

// The embedded sources the layers show, each once.
void charge_shown_sources(const std::vector<Layer>& layers, const SmartObjectStore& store,
                          std::set<std::string>& charged, ReadBudget& budget) {
  for (const Layer& layer : layers) {
    const std::string uuid = smart_object_source_uuid(layer);
    if (!uuid.empty() && charged.insert(uuid).second) {
      const SmartObjectSource* source = store.find(uuid);
      if (source != nullptr && source->data) budget.charge(source->data->size());
    }
    charge_shown_sources(layer.children(), store, charged, budget);
  }
}

void charge_shown_sources(const Document& document, ReadBudget& budget) {
  std::set<std::string> charged;
  charge_shown_sources(document.layers(), document.metadata().smart_objects, charged, budget);
}

// The pixel bytes of the tree's layers.
std::uint64_t layer_pixel_bytes(const std::vector<Layer>& layers) {
  std::uint64_t bytes = 0;
  for (const Layer& layer : layers) bytes += layer.pixels().byte_size() + layer_pixel_bytes(layer.children());
  return bytes;
}

void read_layered(BigEndianReader& reader, std::uint64_t section_length, ReadState& state,
                  Document& document) {
  const bool psb = state.header.is_psb;
  if (section_length != 0) {
    BigEndianReader section(reader.read_span(static_cast<std::size_t>(section_length)));
    const std::uint64_t info_length = read_length(section, psb, "layer info");
    const std::uint64_t info_end = section.position() + info_length;
    if (info_length != 0) {
      const std::vector<Layer> layers =
          read_layer_info_records(section, state.layer_context(), state.merged_alpha);
      if (section.position() < info_end) {
        section.skip(static_cast<std::size_t>(info_end - section.position()));
      }
      if (info_length % 2 != 0 && section.remaining() > 0) {
        section.skip(1);
      }
      const bool top_first = layers_stored_top_first(layers, state.header);
      if (top_first) {
        warn_reversed_layer_order(state.warnings);
      }
      add_layers(document, layers, top_first);
    }
    if (section.remaining() >= 4) {
      const std::uint32_t global_length = section.read_u32();
      if (global_length <= section.remaining()) {
        document.metadata().raw_global_layer_mask_info = section.read_bytes(global_length);
      }
    }
    read_document_blocks(section, state, document);
  }
}

void read_composite_into(BigEndianReader& reader, ReadState& state, Document& document) {
  DocumentMetadata metadata = std::move(document.metadata());
  DocumentColorState color = std::move(document.color_state());
  DocumentPrintSettings print = document.print_settings();
  DocumentGridSettings grid = document.grid_settings();
  std::vector<DocumentGuide> guides = std::move(document.guides());
  document = read_flat_composite(reader, state.header, state.converter, state.channel_resources,
                                 state.merged_alpha, &state.damaged_rows, *state.budget,
                                 state.warnings);
  document.metadata() = std::move(metadata);
  document.color_state() = std::move(color);
  document.print_settings() = print;
  document.grid_settings() = grid;
  document.guides() = std::move(guides);
}

// The merged composite of a layered file is read only when it carries saved channels.
void read_saved_channels(BigEndianReader& reader, ReadState& state, Document& document,
                         bool keep_merged_composite) {
  const Header& header = state.header;
  std::uint16_t n = composite_color_channel_count(header.color_mode);
  if (state.merged_alpha) {
    if (header.channels < n + 1) {
      // The flag only matters when the composite is read; the layers stand on their own.
      warn_missing_merged_transparency(state.warnings);
      state.merged_alpha = false;
    } else {
      ++n;
    }
  }
  if (keep_merged_composite) {
    const std::uint64_t kept = state.budget->kept();
    try {
      BigEndianReader composite = reader;
      Document flat = read_flat_composite(composite, header, state.converter,
                                          state.channel_resources, state.merged_alpha,
                                          &state.damaged_rows, *state.budget, state.warnings);
      if (!flat.layers().empty() && flat.layers().front().kind() == LayerKind::pixel) {
        const Layer& layer = flat.layers().front();
        // The composite and its channels are kept; the merged transparency is not.
        if (layer.mask()) state.budget->release(layer.mask()->pixels.byte_size());
        document.metadata().saved_composite = layer.pixels();
        for (DocumentChannel& channel : flat.channels()) {
          document.add_channel(std::move(channel));
        }
      }
      return;
    } catch (const std::exception&) {
      state.budget->release(state.budget->kept() - kept);
      document.metadata().saved_composite.reset();
      if (header.channels != n) {
        throw;
      }
      return;
    }
  }
  if (header.channels == n) {
    return;
  }
  if (reader.remaining() < 2) {
    throw std::runtime_error("PSD composite image data is missing");
  }
  const std::uint16_t compression = reader.read_u16();
  const std::uint64_t pixels = std::uint64_t(header.width) * header.height;
  const std::uint64_t extra = header.channels - n;
  state.budget->charge(pixels * extra);
  state.budget->require_work(pixels * (header.depth / 8));
  const std::size_t before = document.channels().size();
  add_saved_channels(document,
                     read_flat_image_channels_from(reader, header, compression, n, &state.damaged_rows),
                     n, header, state.channel_resources, state.warnings);
  // The planes the document had no room for are let go.
  state.budget->release(pixels * (extra - (document.channels().size() - before)));
}

// The composite-only road needs the merged-transparency flag without reading any layer:
// the sign of the layer count, or of the count inside the 16- or 32-bit layer block.
bool scan_merged_alpha(BigEndianReader& reader, std::uint64_t section_length, const Header& header) {
  const bool psb = header.is_psb;
  if (section_length < (psb ? 8u : 4u)) {
    reader.skip(static_cast<std::size_t>(section_length));
    return false;
  }
  BigEndianReader section(reader.read_span(static_cast<std::size_t>(section_length)));
  const std::uint64_t info_length = psb ? section.read_u64() : section.read_u32();
  if (info_length >= 2) {
    return section.remaining() >= 2 && (section.read_u16() & 0x8000) != 0;
  }
  if (info_length == 1 || header.depth == 8) {
    return false;
  }
  const std::string target = header.depth == 16 ? "Lr16" : "Lr32";
  if (section.remaining() < 4) {
    return false;
  }
  const std::uint32_t global_length = section.read_u32();
  section.skip(std::min<std::uint64_t>(global_length, section.remaining()));
  while (section.remaining() >= 12) {
    const std::string signature = key_string(read_signature(section));
    if (signature != "8BIM" && signature != "8B64") {
      return false;
    }
    const std::string key = key_string(read_signature(section));
    const bool long_length = signature == "8B64" || (psb && tagged_block_length_is_u64(key));
    if (long_length && section.remaining() < 8) {
      return false;
    }
    const std::uint64_t length = long_length ? section.read_u64() : section.read_u32();
    if (length > section.remaining()) {
      return false;
    }
    if (key == target) {
      return length >= 2 && (section.read_u16() & 0x8000) != 0;
    }
    section.skip(std::min<std::uint64_t>(length + (4 - length % 4) % 4, section.remaining()));
  }
  return false;
}

}  // namespace

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == '8' && bytes[1] == 'B' && bytes[2] == 'P' &&
         bytes[3] == 'S';
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, ReadOptions options) {
  ReadState state;
  state.warnings = options.warnings;
  state.budget = std::make_unique<ReadBudget>(options.memory_budget);
  state.workers = options.workers;

  BigEndianReader reader(bytes);
  state.header = read_header(reader);
  const Header& header = state.header;
  check_canvas(header);
  format_from_header(header);
  check_canvas_data(header, bytes.size());
  warn_depth_conversion(state.warnings, header.depth);
  skip_length_block(reader, "color mode data");
  state.resources = read_length_block(reader, "image resources");
  state.channel_resources = parse_composite_channel_resources(state.resources);
  state.light = global_light_from_image_resources(state.resources);

  Document document(static_cast<int>(header.width), static_cast<int>(header.height),
                    PixelFormat::rgb8());
  document.metadata().raw_image_resources = state.resources;
  read_color_profile(state, document);
  // Photoshop blends the layers of a 32-bit document in linear light; its colours are
  // encoded with the sRGB curve as they are read, and the compositor takes them back to
  // linear light for every blend.
  if (header.depth == 32) document.color_state().blend_space = BlendSpace::linear_light;
  // A 32-bit document this engine wrote as 8-bit data says so.
  if (auto payload = find_private_resource_payload(state.resources, 4213)) {
    apply_blend_space_resource(document, *payload);
  }
  state.blends_in_linear_light = document.color_state().blend_space == BlendSpace::linear_light;
  read_settings_resources(state, document);

  const std::uint64_t section_length =
      read_length(reader, header.is_psb, "layer and mask information");

  SmartObjectImportCounts smart_object_counts;
  if (options.composite_only) {
    state.merged_alpha = scan_merged_alpha(reader, section_length, header);
    read_composite_into(reader, state, document);
  } else {
    // The image data follows the layer section. It is kept (packed) before the layers are
    // decoded, so that the work memory of packing is gone before the layers' pixels fill
    // the process.
    std::optional<StoredImageData> kept;
    if (options.keep_image_data && section_length <= reader.remaining()) {
      kept = keep_image_data(
          bytes.subspan(static_cast<std::size_t>(reader.position() + section_length)), header,
          false, state.workers);
    }
    read_layered(reader, section_length, state, document);
    if (document.layers().empty()) {
      read_composite_into(reader, state, document);
    } else {
      read_saved_channels(reader, state, document, options.keep_merged_composite);
    }
    if (kept) {
      kept->merged_transparency = state.merged_alpha;
      document.metadata().stored_image_data = std::move(kept);
    }
    finalize_smart_filter_layers(document.layers(), document.metadata().smart_filter_effects);
    charge_filter_masks(document.layers(), *state.budget);
    finalize_smart_object_layers(document.layers(), document.metadata().smart_objects,
                                 smart_object_counts);
    charge_shown_sources(document, *state.budget);
    finalize_vector_layers(document, *state.budget, state.converter, header.depth);
    if (auto payload = find_private_resource_payload(state.resources, 4211)) {
      apply_compound_vector_resource(document, *payload);
    }
    if (auto payload = find_private_resource_payload(state.resources, 4212)) {
      apply_long_shadow_resource(document, *payload);
    }
    // Folding a compound group into one shape replaces its layers' pixels by the shape's.
    const std::uint64_t unfolded = layer_pixel_bytes(document.layers());
    collapse_compound_vector_groups(document);
    const std::uint64_t folded = layer_pixel_bytes(document.layers());
    if (folded > unfolded) {
      state.budget->charge(folded - unfolded);
    } else {
      state.budget->release(unfolded - folded);
    }
    parse_document_path_resources(document, state.resources);
  }
  append_damaged_row_notice(state.damaged_rows, state.warnings);
  append_smart_object_warnings(smart_object_counts, state.warnings);
  document.metadata().values["psd.version"] = header.is_psb ? "PSB" : "PSD";
  document.metadata().values["psd.color_mode"] = color_mode_name(header.color_mode);
  if (auto payload = find_private_resource_payload(state.resources, 4210)) {
    apply_kestro_palette_resource(document, *payload);
  }
  if (options.charges != nullptr) *options.charges = {state.budget->kept(), state.budget->largest_work()};
  return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, ReadOptions options) {
  const std::vector<std::uint8_t> bytes = read_file_bytes(path);
  return read(bytes, options);
}

}  // namespace kestro::psd
