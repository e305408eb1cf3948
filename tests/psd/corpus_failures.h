// The corpus files the PSD reader refuses, with the error each one gets.
#pragma once

#include <map>
#include <string>

namespace kestro::psd::test {

// Files that cannot open, and why. Any other failure fails a corpus test.
inline const std::map<std::string, std::string>& corpus_read_failures() {
  // Keys are paths below the corpus folder with forward slashes, and values are whole message
  // texts, so a reworded error in the reader leaves its entries here out of date. A file that
  // breaks two rules is listed with one message: a 1-bit bitmap has neither a supported depth nor
  // a supported colour mode, and its entry is the depth message, while an 8-bit indexed file has a
  // supported depth and gets the colour mode one. The canvas size entries lie one past each
  // format's limit: 30001 for .psd, 300001 for .psb.
  static const std::map<std::string, std::string> failures = {
    {"ag-psd/read/bitmap-rle/src.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"ag-psd/read/bitmap/src.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"ag-psd/read/indexed/src.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/colormodes/4x4_16bit_lab.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/colormodes/4x4_16bit_multichannel.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/colormodes/4x4_1bit_bitmap.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"psd-tools/colormodes/4x4_8bit_duotone.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/colormodes/4x4_8bit_index_color.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/colormodes/4x4_8bit_lab.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"psd-tools/descriptors/stroke-color-descriptors-lab.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    // Damaged on purpose (webtoon-psd/errors).
    {"webtoon-psd/errors/file-channel-count-too-large.psd", "PSD files cannot contain more than 56 channels"},
    {"webtoon-psd/errors/file-color-mode-invalid.psd", "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
    {"webtoon-psd/errors/file-empty.psd", "Unexpected end of PSD data"},
    {"webtoon-psd/errors/file-image-depth-0.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"webtoon-psd/errors/file-image-depth-17.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"webtoon-psd/errors/file-image-depth-64.psd", "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
    {"webtoon-psd/errors/file-image-height-300001.psb", "Invalid PSB canvas size"},
    {"webtoon-psd/errors/file-image-height-30001.psd", "Invalid PSD canvas size"},
    {"webtoon-psd/errors/file-image-width-300001.psb", "Invalid PSB canvas size"},
    {"webtoon-psd/errors/file-image-width-30001.psd", "Invalid PSD canvas size"},
    {"webtoon-psd/errors/file-signature-invalid.psd", "Not a PSD/PSB file"},
    {"webtoon-psd/errors/file-version-invalid.psd", "Unsupported PSD/PSB version"},
    {"webtoon-psd/errors/layer-blend-mode-signature-invalid.psd", "Invalid PSD layer blend mode signature"},
  };
  // The map is built on the first call and lives until the program ends, so a caller may keep the
  // reference or iterators into it. All callers share this one instance, which is why it is const.
  // It orders entries by path, so a line's place in the list has no effect, and a path listed
  // twice would leave one entry.
  return failures;
}

}  // namespace kestro::psd::test
