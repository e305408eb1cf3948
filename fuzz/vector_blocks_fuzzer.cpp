// Fuzz entry for the vector blocks of shape layers and the document's path resources. The
// first byte picks the reader: 0 "SoCo", 1 "GdFl", 2 "PtFl", 3 "vscg" (key-prefixed fill),
// 4 "vstk", 5 "vogk", 6 "vmsk", 7 an image-resources section; the rest is the payload.
// Whatever reads must write back, over itself as the kept block and afresh, to bytes that
// read again; a fill reads alike as linear-light colours, and a gradient's CMYK stop inks
// come one per stop.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "model/document.h"
#include "psd/vector_blocks/document_path_resources.h"
#include "psd/vector_blocks/gradient_fill_inks.h"
#include "psd/vector_blocks/path_records.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "psd/vector_blocks/vector_origination_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"

namespace {

using namespace kestro;
using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

void fill(std::string key, std::span<const std::uint8_t> payload, bool prefixed) {
  if (prefixed) {
    if (payload.size() < 9) return;
    key.assign(payload.begin(), payload.begin() + 4);
  }
  const auto read = psd::parse_vector_fill_block(key, payload, {});
  psd::CmykColorConverter linear;
  linear.linear_light = true;
  check(psd::parse_vector_fill_block(key, payload, linear).has_value() == read.has_value());
  if (!read) return;
  if (read->kind == VectorFillKind::gradient && !prefixed) {
    // The inks of CMYK stops come one per stop of the gradient read.
    const auto inks = psd::gradient_fill_stop_inks(payload);
    check(!inks || inks->size() == read->gradient.color_stops.size());
  }
  const UnknownPsdBlock kept{psd::vector_fill_block_key(read->kind), Bytes(payload.begin(), payload.end())};
  const char* out_key = psd::vector_fill_block_key(read->kind);
  check(psd::parse_vector_fill_block(out_key, psd::vector_fill_block_payload(*read, nullptr), {}).has_value());
  if (!prefixed) {
    check(psd::parse_vector_fill_block(out_key, psd::vector_fill_block_payload(*read, &kept), {}).has_value());
  }
}

void stroke(std::span<const std::uint8_t> payload) {
  const auto read = psd::parse_vector_stroke_block(payload, {}, nullptr);
  if (!read) return;
  const UnknownPsdBlock kept{"vstk", Bytes(payload.begin(), payload.end())};
  check(psd::parse_vector_stroke_block(psd::vector_stroke_block_payload(*read, nullptr), {}, nullptr).has_value());
  check(psd::parse_vector_stroke_block(psd::vector_stroke_block_payload(*read, &kept), {}, nullptr).has_value());
  const auto repainted = psd::vector_stroke_block_with_paint(payload, read->content);
  check(repainted && psd::parse_vector_stroke_block(*repainted, {}, nullptr).has_value());
}

void origination(std::span<const std::uint8_t> payload) {
  const auto read = psd::parse_vector_origination_block(payload);
  if (!read) return;
  const UnknownPsdBlock kept{"vogk", Bytes(payload.begin(), payload.end())};
  check(psd::parse_vector_origination_block(psd::vector_origination_block_payload(*read, nullptr)).has_value());
  check(psd::parse_vector_origination_block(psd::vector_origination_block_payload(*read, &kept)).has_value());
  VectorPath path;
  path.subpaths.resize(2);
  path.subpaths[1].shape_group = 1;
  (void)psd::origination_covers_path_groups(path, *read);
}

void outline(std::span<const std::uint8_t> payload) {
  const auto read = psd::parse_vector_mask_block(payload, 300, 200);
  if (!read) return;
  try {
    const Bytes again = psd::vector_mask_block_payload(read->path, read->disabled, read->invert,
                                                       read->not_linked, 300, 200);
    check(psd::parse_vector_mask_block(again, 300, 200).has_value());
  } catch (const std::length_error&) {
    // Paths the records cannot hold.
  }
}

void path_resources(std::span<const std::uint8_t> section) {
  Document document(300, 200, PixelFormat::rgb8());
  psd::parse_document_path_resources(document, section);
  std::vector<psd::ImageResource> list;
  try {
    psd::upsert_document_path_resources(list, document);
  } catch (const std::length_error&) {
    return;
  }
  for (const psd::ImageResource& resource : list) {
    if (resource.id == 2999) continue;
    check(psd::parse_path_resource_records(resource.data, 300, 200).has_value() || resource.data.size() < 26);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  switch (data[0] % 8) {
    case 0: fill("SoCo", payload, false); break;
    case 1: fill("GdFl", payload, false); break;
    case 2: fill("PtFl", payload, false); break;
    case 3: fill("", payload, true); break;
    case 4: stroke(payload); break;
    case 5: origination(payload); break;
    case 6: outline(payload); break;
    default: path_resources(payload); break;
  }
  return 0;
}
