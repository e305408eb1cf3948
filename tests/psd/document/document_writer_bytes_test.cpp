// The layered writer's bytes against the same plan assembled section by section, the way
// files were written before the writer put every byte straight into its place: each
// channel copied out to a plane of its own and encoded packet by packet, the layer info,
// the layer-and-mask section and the file in writers of their own, the composite matted
// into a copy and split into planes. Every corpus file, a document with masks, a group,
// transparency and saved channels, in PSD and PSB, and every worker count give the same
// bytes on both roads.
#include <gtest/gtest.h>

#include <random>

#include "model/shape_drawing.h"
#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/header.h"
#include "psd/codec/packbits_reference.h"
#include "psd/codec/sections.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/detail/document_blocks.h"
#include "psd/document/detail/layered_write_plan.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"

namespace kestro::psd::test {
namespace {

bool readable(const std::filesystem::path& path) {
  return corpus_read_failures().count(
             std::filesystem::relative(path, corpus_dir()).generic_string()) == 0;
}

Bytes plane_bytes(const PlaneSource& source) {
  Bytes plane(std::size_t(source.width) * std::size_t(source.height), source.fill);
  if (source.first == nullptr && source.buffer == nullptr) return plane;
  for (std::size_t y = 0; y < std::size_t(source.height); ++y) {
    const std::uint8_t* row = source.buffer != nullptr
                                  ? source.buffer->row(int(y)).data() + source.offset
                                  : source.first + y * source.row_stride;
    for (std::size_t x = 0; x < std::size_t(source.width); ++x) {
      plane[y * source.width + x] = row[x * source.step];
    }
  }
  return plane;
}

// Row table and rows of the planes (width x height each, one after another).
Bytes packbits_planes(const Bytes& planes, std::size_t width, std::size_t rows, bool psb,
                      bool even_rows) {
  BigEndianWriter table;
  Bytes data;
  for (std::size_t r = 0; r < rows; ++r) {
    Bytes row = step_by_step_packets(std::span<const std::uint8_t>(planes).subspan(r * width, width));
    if (even_rows && row.size() % 2 != 0) split_first_long_literal(row);
    if (psb) {
      table.write_u32(static_cast<std::uint32_t>(row.size()));
    } else {
      table.write_u16(static_cast<std::uint16_t>(row.size()));
    }
    data.insert(data.end(), row.begin(), row.end());
  }
  return concat({table.bytes(), data});
}

void write_length_block(BigEndianWriter& out, const Bytes& bytes, bool psb) {
  if (psb) {
    out.write_u64(bytes.size());
    out.write_bytes(bytes);
  } else {
    write_length_prefixed_block(out, bytes);
  }
}

Bytes section_by_section(const Document& document, bool psb) {
  LayeredWritePlan plan = plan_layered_write(document, psb);
  BigEndianWriter info;
  const auto count = static_cast<std::int16_t>(plan.records.size());
  info.write_u16(static_cast<std::uint16_t>(plan.merged_transparency ? -count : count));
  std::size_t next = 0;
  for (EncodedLayer& record : plan.records) {
    for (EncodedChannel& channel : record.channels) {
      const Bytes plane = plane_bytes(plan.sources[next++]);
      const Bytes packed = packbits_planes(plane, std::size_t(channel.width),
                                           std::size_t(channel.height), psb, false);
      channel.compression = packed.size() < plane.size() ? 1 : 0;
      channel.data = channel.compression == 1 ? packed : plane;
    }
  }
  for (std::size_t r = 0; r < plan.records.size(); ++r) {
    write_layer_record(info, plan.records[r], plan.omit_smart_object_blocks, psb,
                       plan.layer_ids[r], plan.canvas, plan.light, plan.colors.converter());
  }
  for (const EncodedLayer& record : plan.records) {
    for (const EncodedChannel& channel : record.channels) {
      info.write_u16(channel.compression);
      info.write_bytes(channel.data);
    }
  }
  if (info.bytes().size() % 2 != 0) info.write_u8(0);

  BigEndianWriter section;
  write_length_block(section, info.bytes(), psb);
  write_length_prefixed_block(section, plan.document->metadata().raw_global_layer_mask_info);
  write_document_tagged_blocks(section, *plan.document, plan.text_engine, psb);

  const PixelBuffer& pixels = plan.composite.pixels;
  const std::size_t pixel_count = std::size_t(pixels.width()) * std::size_t(pixels.height());
  Bytes planes(pixel_count * 3);
  for (std::size_t i = 0; i < pixel_count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      int value = pixels.data()[i * 3 + c];
      if (plan.merged_transparency && plan.composite.alpha[i] != 255) {
        const int a = plan.composite.alpha[i];
        value = (value * a + 255 * (255 - a) + 127) / 255;
      }
      planes[c * pixel_count + i] = static_cast<std::uint8_t>(value);
    }
  }
  for (const std::span<const std::uint8_t> extra : plan.extra_planes) {
    planes.insert(planes.end(), extra.begin(), extra.end());
  }
  const Bytes packed = packbits_planes(planes, std::size_t(pixels.width()),
                                       planes.size() / std::max<std::size_t>(pixels.width(), 1),
                                       psb, true);

  BigEndianWriter file;
  write_header(file, Header{psb, static_cast<std::uint16_t>(3 + plan.extra_planes.size()),
                            static_cast<std::uint32_t>(pixels.height()),
                            static_cast<std::uint32_t>(pixels.width()), 8, 3});
  file.write_u32(0);
  write_length_prefixed_block(file, plan.image_resources);
  write_length_block(file, section.bytes(), psb);
  file.write_u16(packed.size() < planes.size() ? 1 : 0);
  file.write_bytes(packed.size() < planes.size() ? packed : planes);
  return std::move(file.bytes());
}

// Worker counts 0 (the engine's) and, when given, others; the threaded tests also write
// every corpus file on several.
void expect_both_roads_agree(const Document& document, bool psb,
                             std::initializer_list<std::size_t> workers = {0}) {
  // The writer holds a shape drawn apart from its pixels by its whole drawing, and marks the
  // shapes the engine drew.
  Document written = document;
  mark_engine_drawings(written.layers(), Rect::from_size(document.width(), document.height()));
  const Bytes expected = section_by_section(written, psb);
  EXPECT_TRUE(DocumentIo::write_layered_rgb8(document, {psb}) == expected);
  for (const std::size_t count : workers) {
    SCOPED_TRACE(count);
    const ByteBuffer bytes = DocumentIo::write_layered_rgb8_buffer(document, {psb, count});
    EXPECT_TRUE(Bytes(bytes.data(), bytes.data() + bytes.size()) == expected);
  }
}

LayerMask ramp_mask(Rect bounds) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  std::uint8_t* p = mask.pixels.mutable_bytes().data();
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x) *p++ = static_cast<std::uint8_t>(x < 20 ? 255 : x * 3 + y);
  }
  return mask;
}

// Flat colour runs, pairs and noise, so that rows of every kind are stored; the layers
// leave parts of the canvas uncovered, so the composite carries its transparency.
Document mixed_document() {
  Document document(301, 203, PixelFormat::rgb8());
  std::mt19937 random(9);
  for (int index = 0; index < 4; ++index) {
    const bool opaque = index == 0;
    const int width = opaque ? 180 : 120 + index * 13;
    const int height = opaque ? 150 : 90 + index * 7;
    PixelBuffer pixels(width, height, opaque ? PixelFormat::rgb8() : PixelFormat::rgba8());
    std::uint8_t* p = pixels.mutable_bytes().data();
    for (std::size_t i = 0; i < pixels.byte_size(); ++i) {
      p[i] = (i / 97) % 3 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 211);
    }
    Layer layer(document.allocate_layer_id(), "Layer " + std::to_string(index), std::move(pixels));
    const Rect bounds{index * 37, index * 23, width, height};
    layer.set_bounds(bounds);
    if (!opaque) layer.set_mask(ramp_mask(bounds));
    if (index == 2) {
      Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
      group.set_mask(ramp_mask(Rect{10, 10, 200, 150}));
      group.children().push_back(std::move(layer));
      document.add_layer(std::move(group));
    } else {
      document.add_layer(std::move(layer));
    }
  }
  PixelBuffer alpha(document.width(), document.height(), PixelFormat::gray8());
  alpha.clear(90);
  document.add_channel(DocumentChannel(document.allocate_channel_id(), "Alpha 1",
                                       DocumentChannelKind::alpha, std::move(alpha)));
  return document;
}

TEST(DocumentWriterBytes, MatchTheSectionBySectionRoad) {
  const Document document = mixed_document();
  for (const bool psb : {false, true}) {
    SCOPED_TRACE(psb ? "PSB" : "PSD");
    expect_both_roads_agree(document, psb, {1, 2, 8});
  }
}

TEST(DocumentWriterBytes, MatchTheSectionBySectionRoadForEveryCorpusFile) {
  for (const std::filesystem::path& path : corpus_files()) {
    if (!readable(path)) continue;
    SCOPED_TRACE(path.string());
    const Document document = DocumentIo::read(load_file(path), {});
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      expect_both_roads_agree(document, psb);
    }
  }
}

}  // namespace
}  // namespace kestro::psd::test
