// The warnings a read gives its caller. Every text the reader appends to the warnings list of
// ReadOptions is made in read_warnings.cpp and nowhere else, so that file is the list of
// them. Each function appends its text to `warnings` and does nothing when it is null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "psd/document/smart_object_import.h"

namespace kestro::psd {

// A 16- or 32-bit file read as 8 bits; other depths give none.
void warn_depth_conversion(std::vector<std::string>* warnings, std::uint16_t depth);

// Which colours a file's embedded profile converts to RGB.
enum class ProfileConversion { cmyk, gray };

// The colours converted with the embedded profile, named by its description when it has one.
void warn_profile_used(std::vector<std::string>* warnings, ProfileConversion kind,
                       const std::string& description);

// The embedded profile could not be used: the colours were converted without it.
void warn_profile_unusable(std::vector<std::string>* warnings, ProfileConversion kind);

// A document-level pattern block that did not read (it is kept for saving).
void warn_unreadable_pattern_block(std::vector<std::string>* warnings);

// Document-level blocks at the end of the layer section that did not read and were dropped.
void warn_dropped_document_blocks(std::vector<std::string>* warnings);

// Layer records stored top layer first, taken in the other order.
void warn_reversed_layer_order(std::vector<std::string>* warnings);

// A merged-transparency mark whose composite has no plane for it.
void warn_missing_merged_transparency(std::vector<std::string>* warnings);

// Saved channels left out beyond the `limit` the document can hold; none for 0.
void warn_dropped_saved_channels(std::vector<std::string>* warnings, std::size_t dropped, int limit);

// Compressed rows that did not decode whole; none for 0.
void append_damaged_row_notice(std::size_t damaged_rows, std::vector<std::string>* warnings);

// Colour Balance layers whose shadow, highlight or preserve-luminosity settings are kept but
// not drawn; none for 0.
void warn_unrendered_color_balance(std::vector<std::string>* warnings, std::size_t layers);

// Text layers showing nothing whose stored place lay beyond what commands accept, moved to
// the nearest place they do; none for 0.
void warn_text_places_moved(std::vector<std::string>* warnings, std::size_t layers);

// A text layer whose transform no text can stand by (numbers that are not finite, a linear
// part that maps nothing or overflows), placed again at its record's corner; in Chinese,
// naming the layer.
void warn_damaged_text_transform(std::vector<std::string>* warnings, const std::string& layer);

// A layer whose shape outline or vector mask block holds path records that do not read: it
// shows its pixels, its vector blocks kept as they are; in Chinese, naming the layer.
void warn_damaged_vector_path(std::vector<std::string>* warnings, const std::string& layer);

// One warning for each kind of smart object the read counted, in the order of the counts'
// fields, the verb agreeing with the count; none for a count of 0.
void append_smart_object_warnings(const SmartObjectImportCounts& counts,
                                  std::vector<std::string>* warnings);

// Section dividers that do not pair up, or whose type is none the format has: the groups were
// rebuilt as far as the dividers allow.
void warn_damaged_groups(std::vector<std::string>* warnings);

}  // namespace kestro::psd
