// Fuzz entry for the layer-style blocks: any bytes read as 'lfx2', 'lrFX' and 'klFX'
// without failing, and the style read from 'lfx2' writes and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "psd/layer_styles/kestro_layer_style.h"
#include "psd/layer_styles/layer_style_reader.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/layer_styles/legacy_layer_style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const kestro::psd::CmykColorConverter converter;
  kestro::psd::parse_lrfx_layer_style(bytes, converter);
  kestro::psd::parse_kestro_layer_style(bytes);
  const kestro::LayerStyle style = kestro::psd::parse_lfx2_layer_style(bytes, converter);
  // One write settles what the format cannot carry (noise seeds of 2^31 and above, colours
  // of stops that take the foreground or background); from then on writing and reading
  // must agree.
  const std::vector<std::uint8_t> first = kestro::psd::photoshop_lfx2_layer_style_payload(
      kestro::psd::parse_lfx2_layer_style(kestro::psd::photoshop_lfx2_layer_style_payload(style),
                                          converter));
  const std::vector<std::uint8_t> second = kestro::psd::photoshop_lfx2_layer_style_payload(
      kestro::psd::parse_lfx2_layer_style(first, converter));
  if (first != second) {
    std::abort();
  }
  return 0;
}
