// Whether a JPEG file holds the compressed data of its rows.
#pragma once

#include <cstdint>
#include <string>

namespace dazo::image {

// Decodes the compressed data of the JPEG file at path with libjpeg, as far as its first `rows`
// rows need it (a progressive file always whole), and tells whether the data was not all there:
// it ended before the rows it declares (also at an end marker placed too soon, or in a file
// whose header declares more rows than it holds), or a restart interval was cut short. libjpeg
// reports these as warnings and fills the rest with grey; libvips passes them on as warnings
// too, among harmless ones such as stray bytes between markers, which do not count here. A
// file libjpeg cannot decode at all counts as incomplete. Only the entropy-coded data is
// decoded, one row of pixels at the end; memory is a few rows, or the coefficients of the whole
// image for a progressive file.
bool jpeg_data_lost(const std::string& path, std::int64_t rows);

}  // namespace dazo::image
