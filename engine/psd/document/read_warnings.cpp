// The texts of the read's warnings, in English, but for those that name a damaged layer,
// which the user reads in Chinese as the editor's own; docs/editor-commands.md lists each of
// them, and its test reads the string literals of this file.
#include "psd/document/read_warnings.h"

#include <utility>

namespace kestro::psd {
namespace {

// Turns what a read found into sentences on the caller's list. The public functions pick or build
// a text from the kind, count or name they are given and pass it to this helper, which moves it to
// the end of the list, or drops it when the list pointer is null. Messages about a number of
// things mostly go through a second helper that chooses between singular and plural wording. No
// state is kept here, so the list follows the order of the calls, and a repeated call adds its
// text again.
void append(std::vector<std::string>* warnings, std::string text) {
  if (warnings != nullptr) warnings->push_back(std::move(text));
}

// The text about `count` things: `one` as it stands for a count of 1, else the count
// followed by `many`.
std::string counted(std::uint64_t count, const char* one, const char* many) {
  // `one` has to contain its own "1", while `many` has to begin with a space because the number is
  // joined straight onto it: 3 and " saved channels" give "3 saved channels". A count of 0 would
  // take the plural form, so callers return or skip before they get here.
  return count == 1 ? std::string(one) : std::to_string(count) + many;
}

}  // namespace

void warn_depth_conversion(std::vector<std::string>* warnings, std::uint16_t depth) {
  if (depth == 32) {
    append(warnings,
           "Converted 32-bit (HDR) color to 8-bit; precision and dynamic range beyond the 8-bit "
           "gamut were lost.");
  } else if (depth == 16) {
    append(warnings, "Converted 16-bit color to 8-bit; some precision was lost.");
  }
}

void warn_profile_used(std::vector<std::string>* warnings, ProfileConversion kind,
                       const std::string& description) {
  // Both wordings stop short of the full stop, since the profile's name may still follow. A kind
  // other than cmyk gets the grayscale wording, so a new value of the enum would need a case of
  // its own here and in warn_profile_unusable.
  std::string text = kind == ProfileConversion::cmyk
                         ? "Converted CMYK colors to RGB using the document's embedded color profile"
                         : "Converted grayscale values to RGB using the document's embedded color profile";
  // With the description "Coated" the sentence ends in "color profile 'Coated'."; with an empty
  // one it ends in "color profile." and shows no empty quotes.
  append(warnings, description.empty() ? text + "." : text + " '" + description + "'.");
}

void warn_profile_unusable(std::vector<std::string>* warnings, ProfileConversion kind) {
  append(warnings,
         kind == ProfileConversion::cmyk
             ? "The document's embedded CMYK color profile could not be used; colors were "
               "converted with a basic CMYK-to-RGB formula."
             : "The document's embedded grayscale color profile could not be used; gray values "
               "were copied to RGB unchanged.");
}

// This text promises that the block is kept for saving, whereas the one for other document-level
// blocks says they were dropped; the caller has to choose by what it did with the data.
void warn_unreadable_pattern_block(std::vector<std::string>* warnings) {
  append(warnings,
         "A pattern block of this file could not be read; it is kept unchanged for saving, but "
         "its patterns are not available.");
}

void warn_dropped_document_blocks(std::vector<std::string>* warnings) {
  append(warnings,
         "Some document-level data at the end of the layer section could not be read and was "
         "dropped.");
}

void warn_reversed_layer_order(std::vector<std::string>* warnings) {
  append(warnings, "The layers of this file were stored top layer first; their order was reversed.");
}

void warn_missing_merged_transparency(std::vector<std::string>* warnings) {
  append(warnings,
         "The file marks a merged transparency channel that its composite lacks; the mark was "
         "ignored.");
}

void warn_dropped_saved_channels(std::vector<std::string>* warnings, std::size_t dropped, int limit) {
  if (dropped == 0) return;
  // Both wordings break off just before the limit, which is joined on afterwards. With 3 dropped
  // and a limit of 50 the text reads "3 saved channels were left out because the document can hold
  // at most 50 saved channels." The closing noun belongs to the limit, so it stays plural even
  // when one channel was dropped.
  append(warnings, counted(dropped, "1 saved channel was left out because the document can hold at most ",
                           " saved channels were left out because the document can hold at most ") +
                       std::to_string(limit) + " saved channels.");
}

// The count comes first and the list second here, the reverse of the warn_ functions.
void append_damaged_row_notice(std::size_t damaged_rows, std::vector<std::string>* warnings) {
  if (damaged_rows == 0) return;
  append(warnings,
         counted(damaged_rows,
                 "1 compressed image row in this file is damaged and was recovered as far as they "
                 "decoded; those parts of the image may be wrong.",
                 " compressed image rows in this file are damaged and were recovered as far as "
                 "they decoded; those parts of the image may be wrong."));
}

void warn_unrendered_color_balance(std::vector<std::string>* warnings, std::size_t layers) {
  if (layers == 0) return;
  // The verb changes with the number as well as the noun ("layer carries", "layers carry"), so the
  // whole sentence is given in both forms; an edit to one has to be made in the other.
  append(warnings,
         counted(layers,
                 "1 Color Balance layer carries shadow/highlight or preserve-luminosity settings "
                 "that Kestro preserves but does not render.",
                 " Color Balance layers carry shadow/highlight or preserve-luminosity settings "
                 "that Kestro preserves but does not render."));
}

void warn_text_places_moved(std::vector<std::string>* warnings, std::size_t layers) {
  if (layers == 0) return;
  append(warnings,
         counted(layers,
                 "1 text layer that shows nothing was stored at a place beyond the editable range; "
                 "it was moved to the nearest place within it.",
                 " text layers that show nothing were stored at places beyond the editable range; "
                 "they were moved to the nearest places within it."));
}

// The name is joined to the literals byte for byte, so it has to be in the same encoding as they
// are. It is neither shortened nor escaped.
void warn_damaged_text_transform(std::vector<std::string>* warnings, const std::string& layer) {
  append(warnings, "文字图层“" + layer +
                       "”的变换数据已损坏；文字已不旋转、不缩放地放在图层记录的位置"
                       "（超出编辑范围时放在范围内最近处）。");
}

void warn_damaged_vector_path(std::vector<std::string>* warnings, const std::string& layer) {
  append(warnings, "图层“" + layer +
                       "”的矢量路径数据已损坏，无法读取；图层只显示其像素，形状或矢量蒙版的数据原样保留但不生效。");
}

// The four tests are independent, so one call can add up to four texts. The counts come from
// finalize_smart_object_layers, which has to have finished before this is called.
void append_smart_object_warnings(const SmartObjectImportCounts& counts,
                                  std::vector<std::string>* warnings) {
  // The editor shows the first in its own words: it finds it by its first word and reads the
  // count after it.
  if (counts.imported > 0) {
    // The number stands after the first word, so counted(), which puts it at the front, cannot
    // build this text: 4 gives "Imported 4 smart object layers; ...".
    append(warnings,
           counts.imported == 1
               ? std::string("Imported 1 smart object layer; click a layer's smart-object badge to "
                             "edit its embedded contents.")
               : "Imported " + std::to_string(counts.imported) +
                     " smart object layers; click a layer's smart-object badge to edit its "
                     "embedded contents.");
  }
  // This count also takes in layers whose placed-layer block could not be parsed, which is why the
  // text mentions unsupported data beside warps and filters.
  if (counts.preview > 0) {
    append(warnings,
           counted(counts.preview,
                   "1 smart object layer uses warp, perspective, smart filters, or unsupported "
                   "data; Photoshop's preview is shown (rasterize the layer to edit it in Kestro).",
                   " smart object layers use warp, perspective, smart filters, or unsupported "
                   "data; Photoshop's preview is shown (rasterize the layer to edit it in Kestro)."));
  }
  if (counts.external > 0) {
    append(warnings,
           counted(counts.external,
                   "1 smart object layer references external files; the embedded preview is shown.",
                   " smart object layers reference external files; the embedded preview is shown."));
  }
  // By now classify_smart_object has cleared the smart-object metadata of these layers, so the
  // text calls them regular layers.
  if (counts.missing > 0) {
    append(warnings,
           counted(counts.missing,
                   "1 smart object layer references missing source data and was imported as a "
                   "regular layer.",
                   " smart object layers reference missing source data and were imported as "
                   "regular layers."));
  }
}

// Speaks of the file as a whole, without a count or a name, so one call is enough however many
// markers are damaged.
void warn_damaged_groups(std::vector<std::string>* warnings) {
  append(warnings,
         "The layer groups of this file are damaged: a group's start or end marker is missing or "
         "invalid. The layers were kept in their order, but some may lie outside the group they "
         "belonged to.");
}

}  // namespace kestro::psd
