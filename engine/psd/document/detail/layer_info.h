// The layer-information reader's pieces: the read's memory budget, the decoding of one
// record's channels, its vector blocks, and the group hierarchy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/layer_mask.h"
#include "model/pixel_buffer.h"
#include "model/unknown_psd_block.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/document/layer_record.h"

namespace kestro::psd {

// The bytes a read may allocate for decoded images. What the document keeps is charged as
// each item is made, kind by kind as open_cost counts it from a document (layer pixels,
// shapes taken from their marks or drawn from their data, masks, vector masks, smart-filter
// masks, saved channels, embedded sources, pattern tiles), and given back when finishing
// replaces an item, so that a read of a file written from a document within the budget
// opens it and charges what the count says. Transient work (a plane decoded to be dropped, a
// marked shape's record before its mark cuts it, a raster drawn over the canvas, scratch
// planes of other depths and modes) is checked step by step against an allowance of the
// budget's size and given back after the step. Each plane is checked before it is
// allocated, so a small file cannot ask for more memory than that whatever its rectangles
// say.
//
// Every check raises std::runtime_error "PSD image data exceeds the memory budget of the
// read". `charge` takes kept bytes for good, `release` gives them back, `require` only
// checks kept bytes; `require_work` checks the transient bytes of one step (and notes the
// largest).
class ReadBudget {
 public:
  explicit ReadBudget(std::uint64_t bytes) : budget_(bytes) {}
  void charge(std::uint64_t bytes);
  void release(std::uint64_t bytes);
  void require(std::uint64_t bytes) const;
  void require_work(std::uint64_t bytes);
  std::uint64_t kept() const { return kept_; }
  std::uint64_t left() const { return budget_ - kept_; }
  std::uint64_t work_allowance() const { return budget_; }
  std::uint64_t largest_work() const { return largest_work_; }

 private:
  std::uint64_t budget_;
  std::uint64_t kept_ = 0;
  std::uint64_t largest_work_ = 0;
};

// What every record of one read shares.
struct LayerInfoContext {
  std::int32_t width = 0;  // canvas
  std::int32_t height = 0;
  std::uint16_t color_mode = 3;
  std::uint16_t depth = 8;
  bool psb = false;
  float global_angle = 120.0f;  // the document's global light, taken by effects that follow it
  float global_altitude = 30.0f;
  CmykColorConverter converter;
  // The document's layers blend in linear light: a 32-bit file, or one that says so
  // (BlendSpace::linear_light).
  bool blends_in_linear_light = false;
  std::vector<std::string>* warnings = nullptr;  // may be null
  std::size_t* damaged_rows = nullptr;           // may be null
  ReadBudget* budget = nullptr;                  // never null
  std::size_t workers = 0;                       // threads that decode records; 0: the engine's
};

// A record turned into a layer, with the record's section-divider type.
struct DecodedLayer {
  Layer layer;
  std::int32_t section_divider = 0;  // 0 layer, 1 open group, 2 closed group, 3 divider
};

// The pixels and masks of one record, from its channel data.
struct DecodedRecordPixels {
  PixelBuffer pixels;  // rgb8, or rgba8 with a transparency channel or no colour channel
  std::optional<LayerMask> user_mask;  // channel -2
  std::optional<LayerMask> real_mask;  // channel -3
};

// Where a channel's decoded plane goes.
enum class ChannelTarget { color, alpha, user_mask, real_mask };

// One channel of a record that is to be decoded: its stored bytes after the compression
// code, and the plane they describe.
struct PlannedChannel {
  std::int16_t id = 0;
  std::uint16_t compression = 0;
  std::span<const std::uint8_t> stored;
  ChannelTarget target = ChannelTarget::color;
  Rect plane;
};

// What decoding one record's channel data needs; every length is checked and every byte
// the record will keep is charged to the read's budget already.
struct RecordChannelPlan {
  PixelFormat format = PixelFormat::rgb8();  // rgba8 with a transparency channel or no colour
  std::vector<PlannedChannel> channels;      // in file order
  // Rows of planes left out as damaged: an unknown compression, or an id that names no
  // plane of a layer in the file's colour mode.
  std::size_t damaged_rows = 0;
  // The kept bytes charged for the record (see declared_record_bytes), and the transient
  // bytes decoding it takes until its layer is built (and its mark taken).
  std::uint64_t kept = 0;
  std::uint64_t work = 0;
  // The pixels were charged as the rectangle the record's mark keeps (marked_drawing_kept).
  bool marked = false;
};

// What a record costs the read, from the sizes it declares: in `kept` the bytes its layer
// keeps (its pixels, 3 or 4 bytes a pixel, unless it is drawn from its vector data; for a
// record carrying the mark of the engine's drawing, 4 a pixel of the rectangle the mark
// keeps; the mask plane the layer keeps), in `work` the transient bytes of decoding it (a
// marked record's pixels, a mask plane decoded only to be dropped, see
// mask_plane_is_dropped). The layer reader checks the records' kept sum and each record's
// work against the budget before it decodes anything, so a file that declares more than the
// budget is refused without decoding.
struct DeclaredRecordBytes {
  std::uint64_t kept = 0;
  std::uint64_t work = 0;
  bool marked = false;
};
DeclaredRecordBytes declared_record_bytes(const LayerRecord& record, const LayerInfoContext& context);

// True when the record's user mask plane (channel -2) is decoded only to give way: to the
// real user mask that the record describes and stores as well (the layer keeps that one),
// or to the vector data it was rendered from (the mask data says so).
bool mask_plane_is_dropped(const LayerRecord& record);

// The fewest bytes of channel data that can hold the planes the record's sizes declare: the
// colour planes of the file's mode, the transparency plane when listed and each stored mask
// plane, every one at its smallest encoding (least_stored_plane_bytes). The layer reader
// compares the records' sum with the channel data present before it decodes anything.
std::uint64_t least_stored_record_bytes(const LayerRecord& record, const LayerInfoContext& context);

// Walks the channel data of one record (the reader stands at its first channel) and leaves
// the reader after it, without decoding. Raises "Invalid PSD layer channel length", "PSD
// layer channel data is truncated" and the budget error. Channels under ids that name no
// plane of a layer in the file's colour mode, masks the record does not describe, unknown
// compressions and empty planes are left out of the plan; the rows of channels in an
// unknown compression or under such an id are counted in the plan's damaged rows.
RecordChannelPlan plan_record_channels(BigEndianReader& reader, const LayerRecord& record,
                                       const LayerInfoContext& context);

// Decodes a planned record into its pixels and masks. Channels whose data cannot be decoded
// are left out and their rows counted into `damaged_rows`, like damaged PackBits rows.
// `conversion_workers` bounds the threads a CMYK conversion may start (the caller may be a
// worker itself).
DecodedRecordPixels decode_planned_record(const LayerRecord& record, const RecordChannelPlan& plan,
                                          const LayerInfoContext& context,
                                          std::size_t& damaged_rows, int conversion_workers);

// One 8-bit RGB record decoded by several threads at once, in parts: the masks each on its
// own straight into their buffers, and the pixels either in row ranges (when every colour
// and transparency plane is raw or PackBits, whose rows can be found without decoding those
// before them) or plane by plane (a zlib stream is inflated from its start), each straight
// into the pixels. The result and the damaged-row count are those of decode_planned_record.
// Different parts may be decoded concurrently; finish comes after every part.
class SplitRecordDecode {
 public:
  // Null unless the record takes the 8-bit RGB road and has pixels.
  static std::unique_ptr<SplitRecordDecode> plan(const LayerRecord& record,
                                                 const RecordChannelPlan& plan,
                                                 const LayerInfoContext& context);
  ~SplitRecordDecode();
  SplitRecordDecode(const SplitRecordDecode&) = delete;
  SplitRecordDecode& operator=(const SplitRecordDecode&) = delete;

  std::size_t part_count() const;
  // Bytes part `index` decodes (for ordering the work, largest first).
  std::uint64_t part_bytes(std::size_t index) const;
  void decode_part(std::size_t index);
  DecodedRecordPixels finish(std::size_t& damaged_rows);

  struct Plane;

 private:
  SplitRecordDecode();
  void decode_plane(std::size_t index);
  void decode_row_range(std::size_t range);
  std::uint8_t fallback(std::size_t pixel_channel) const;

  const LayerRecord* record_ = nullptr;
  const RecordChannelPlan* plan_ = nullptr;
  bool psb_ = false;
  bool by_rows_ = false;
  std::vector<Plane> planes_;  // the colour and transparency planes first, then the masks
  std::size_t colour_planes_ = 0;
  std::size_t range_rows_ = 0;
  std::size_t ranges_ = 0;
  std::atomic<std::size_t> range_damaged_rows_{0};
  PixelBuffer pixels_;
  std::uint8_t* pixel_bytes_ = nullptr;
};

// Attaches the record's vector content: a vector shape (path from the first "vmsk"/"vsms"
// that parses, fill, stroke, live-shape records, the record's vector density and feather)
// when a fill block (or a stroke group with an outline and a stroke) is present, else a
// vector mask alone. A user mask rendered from the vector data is dropped from `decoded`;
// origination blocks whose records miss a shape group are dropped from the record's blocks.
// A vector block that does not parse locks the layer's vector data ("kestro.vector.lock" =
// "unparsed") and attaches nothing; the blocks stay preserved either way. An outline block
// whose path records do not read is warned of, naming the layer.
void import_vector_blocks(Layer& layer, LayerRecord& record, DecodedRecordPixels& decoded,
                          const LayerInfoContext& context);

// Whether import_vector_blocks makes the record a vector shape whose pixels are drawn from its
// data after reading (a vector density below 255 or a feather; see
// vector_shape_drawn_from_data), so that its stored pixels are never shown.
bool record_pixels_drawn_from_vector_data(const LayerRecord& record, const LayerInfoContext& context);

// finalize_vector_layers within a read, whose layers took their marks as they were built:
// the work of each raster it draws over the canvas (shape_drawing_work,
// vector_mask_drawing_work) is checked against the budget's work allowance first, and what a
// layer then keeps is charged in place of what it kept before (a vector mask's raster as
// vector_mask_raster_reach has it). Shapes are drawn as the file's own colours and depth show
// them: with the document's CMYK transform a gradient fill is drawn between the inks of its
// stops and converted afterwards, and in a 16- or 32-bit document (`depth`) gradients are
// drawn without the 8-bit dither. A shape's fill, stroke-group and stroke blocks whose colours
// the document's CMYK or gray profile gave are then kept with those colours, as the 8-bit RGB
// file the document is written as reads them (it keeps no such profile).
void finalize_vector_layers(Document& document, ReadBudget& budget,
                            const CmykColorConverter& converter, std::uint16_t depth);

// The layer information (the reader stands at the signed record count): every record, then
// every record's channel data, turned into layers with id 0 and nested into groups.
// `merged_alpha` is set when the count is negative.
std::vector<Layer> read_layer_info_records(BigEndianReader& reader,
                                           const LayerInfoContext& context, bool& merged_alpha);

// The tree of a flat, bottom-first list of records: a divider (3) opens a group that the
// next group record (1 open, 2 closed) closes. At most 64 groups are open at once; deeper
// dividers and their group records are dropped and their contents stay flat. Unclosed
// groups give their contents to the enclosing list, a group record without a divider makes
// an empty group, and a record of a type the format does not have (not 0 to 3) stays a plain
// layer; each of these three sets `*damaged` (when given), the depth limit does not.
std::vector<Layer> build_group_hierarchy(std::vector<DecodedLayer> decoded, bool* damaged = nullptr);

// Copies every property of `source` except id, name, kind, pixels and children.
void copy_layer_state(Layer& target, const Layer& source);

}  // namespace kestro::psd
