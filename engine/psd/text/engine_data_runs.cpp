// EngineData run extraction: style runs with their fonts and normal style, and paragraph
// runs with the normal paragraph's leading factor.
#include "psd/text/engine_data_runs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "psd/text/detail/engine_data_scan.h"
#include "psd/text/font_names.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// Cuts type-tool EngineData into style runs and paragraph runs by searching its bytes for keys.
// Both extractors take the same path: run_lists pairs run lengths with run dictionaries, the
// normal sheet of the resource dictionary is read once for fallbacks, and laid_end_to_end walks
// the pairs and calls a lambda that fills one run from its dictionary. Nothing is kept between
// calls. The views used on the way point into the caller's bytes, which must stay alive until the
// extractor returns.
constexpr double kDefaultAutoLeading = 1.2;

// The values a run takes when its dictionary lacks a key.
struct NormalStyle {
  // Replaced at once by normal_style, which puts the caller's default size here before it looks
  // for a sheet.
  double size = 36.0;
  bool auto_leading = true;
  // Zero means that no fixed leading is known; a run takes over a leading only when it is above
  // zero.
  double leading = 0.0;
  double tracking = 0.0;
  double horizontal_scale = 1.0;
  double vertical_scale = 1.0;
  // Empty when the normal sheet names no font. A run without a "/Font" of its own then has no
  // index and ends up with the "Arial" fallback.
  std::optional<long long> font_index;
  bool faux_bold = false;
  bool faux_italic = false;
  long long baseline_direction = 0;
  std::optional<RgbColor> color;
};

// Entry i of one list belongs to entry i of the other. The lists may differ in size, and the
// dictionaries are views into the scanned text, not copies.
struct RunLists {
  std::vector<double> lengths;
  std::vector<std::string_view> dictionaries;
};

// "/RunLengthArray" and "/RunArray" after the first occurrence of `key`.
std::optional<RunLists> run_lists(std::string_view text, std::string_view key) {
  const std::size_t found = text.find(key);
  if (found == std::string_view::npos) return std::nullopt;
  // Both arrays are searched from the same start, so either may come first. The offsets returned
  // are relative to this section and must be applied to it, not to the whole text.
  const std::string_view section = text.substr(found);
  const auto lengths = balanced_range_after(section, "/RunLengthArray", '[', ']');
  const auto runs = balanced_range_after(section, "/RunArray", '[', ']');
  if (!lengths || !runs) return std::nullopt;
  RunLists lists;
  lists.lengths =
      parse_engine_number_array(section.substr(lengths->first, lengths->second - lengths->first));
  lists.dictionaries =
      engine_dictionary_ranges(section.substr(runs->first, runs->second - runs->first));
  // With either list empty there is nothing to pair, so the extractors report no runs instead of
  // an empty list.
  if (lists.lengths.empty() || lists.dictionaries.empty()) return std::nullopt;
  return lists;
}

// Takes one name from each outermost dictionary of "/FontSet": the first "/Name" followed directly
// by a string. The resulting list is what a "/Font" number indexes.
std::vector<std::string> font_list(std::string_view text) {
  std::vector<std::string> fonts;
  const auto set = balanced_range_after(text, "/FontSet", '[', ']');
  if (!set) return fonts;
  for (const std::string_view dictionary :
       engine_dictionary_ranges(text.substr(set->first, set->second - set->first))) {
    // The ranges include their delimiters, so four bytes is a bare "<<>>" with no room for a name.
    if (dictionary.size() <= 4) continue;
    std::size_t name = dictionary.find("/Name");
    while (name != std::string_view::npos) {
      std::size_t at = name + 5;
      while (at < dictionary.size() && is_engine_space(dictionary[at])) ++at;
      if (at < dictionary.size() && dictionary[at] == '(') {
        // The end is the offset of the closing parenthesis, or the dictionary's size when there is
        // none, so the body length below cannot go negative.
        const std::size_t end = engine_string_body_end(dictionary, at);
        std::string decoded = decode_engine_string(dictionary.substr(at + 1, end - at - 1));
        if (!decoded.empty()) fonts.push_back(std::move(decoded));
        break;
      }
      // Reached when the key is followed by something other than a string, as in a longer key that
      // starts with "/Name"; the search goes on behind it.
      name = dictionary.find("/Name", at);
    }
  }
  return fonts;
}

// Uses the whole-word lookup because sheet keys share prefixes: "/Font" must not match inside
// "/FontSize" and take a size for a font index.
std::optional<double> sheet_value(std::string_view sheet, std::string_view key) {
  return engine_number_after_key(sheet, key);
}

// Both bounds are exclusive, so a scale of exactly 0.01 or 100 is refused.
bool within(double value, double low, double high) { return value > low && value < high; }

// An index stored as a number, used when it lies in 0..255.
long long sheet_index(std::string_view text, std::string_view key) {
  // The range is tested before rounding. A missing or out-of-range number gives 0, which selects
  // the first sheet.
  const std::optional<double> value = engine_number_after_key(text, key);
  if (value && *value >= 0.0 && *value <= 255.0) return round_to_integer(*value);
  return 0;
}

// Starts from the built-in values and the given size, then overwrites what the selected sheet
// supplies. Each early return hands back those starting values, so a missing resource dictionary,
// sheet set or sheet is no failure.
NormalStyle normal_style(std::string_view text, int default_size,
                         const CmykColorConverter& converter) {
  NormalStyle normal;
  normal.size = default_size;
  const std::size_t resources = text.find("/ResourceDict");
  if (resources == std::string_view::npos) return normal;
  // Searching from "/ResourceDict" onwards keeps equal keys in the earlier part of the data from
  // being matched.
  const std::string_view r = text.substr(resources);
  const auto set = balanced_range_after(r, "/StyleSheetSet", '[', ']');
  if (!set) return normal;
  const std::vector<std::string_view> sheets =
      engine_dictionary_ranges(r.substr(set->first, set->second - set->first));
  const long long index = sheet_index(r, "/TheNormalStyleSheet");
  if (index >= static_cast<long long>(sheets.size())) return normal;
  const std::string_view sheet = sheets[static_cast<std::size_t>(index)];
  if (const auto v = sheet_value(sheet, "/FontSize"); v && *v > 0) normal.size = *v;
  // In a style sheet this key holds true or false. Paragraph sheets use the same key for a number,
  // the leading factor read by normal_paragraph_auto_leading.
  normal.auto_leading = engine_bool_after_key(sheet, "/AutoLeading", true);
  normal.leading = std::max(sheet_value(sheet, "/Leading").value_or(0.0), 0.0);
  normal.tracking = sheet_value(sheet, "/Tracking").value_or(0.0);
  if (const auto v = sheet_value(sheet, "/HorizontalScale"); v && within(*v, 0.01, 100)) {
    normal.horizontal_scale = *v;
  }
  if (const auto v = sheet_value(sheet, "/VerticalScale"); v && within(*v, 0.01, 100)) {
    normal.vertical_scale = *v;
  }
  if (const auto v = sheet_value(sheet, "/Font")) normal.font_index = round_to_integer(*v);
  normal.faux_bold = engine_bool_after_key(sheet, "/FauxBold", false);
  normal.faux_italic = engine_bool_after_key(sheet, "/FauxItalic", false);
  if (const auto v = sheet_value(sheet, "/BaselineDirection")) {
    normal.baseline_direction = round_to_integer(*v);
  }
  // Left empty when the sheet has no usable fill, which lets the extractor choose the caller's
  // default colour.
  normal.color = engine_fill_color(sheet, converter, true);
  return normal;
}

// Expects text that starts at the resource dictionary. A factor outside the open range 0.01 to 10
// is treated like a missing one and gives 1.2.
double normal_paragraph_auto_leading(std::string_view text) {
  const auto set = balanced_range_after(text, "/ParagraphSheetSet", '[', ']');
  if (!set) return kDefaultAutoLeading;
  const std::vector<std::string_view> sheets =
      engine_dictionary_ranges(text.substr(set->first, set->second - set->first));
  const long long index = sheet_index(text, "/TheNormalParagraphSheet");
  if (index >= static_cast<long long>(sheets.size())) return kDefaultAutoLeading;
  const auto v = sheet_value(sheets[static_cast<std::size_t>(index)], "/AutoLeading");
  return v && within(*v, 0.01, 10) ? *v : kDefaultAutoLeading;
}

// Run positions count UTF-16 units, not UTF-8 bytes. The cap keeps each start and length computed
// from this total within 32 bits.
std::int32_t text_units(std::string_view text) {
  return static_cast<std::int32_t>(std::min<std::size_t>(utf16_unit_count(text), 0x7FFFFFFF));
}

// The runs of the lists laid end to end from unit 0: entry i, when its rounded length is
// positive, becomes make(dictionary i, start, length cut at the text's end); the walk stops
// at the end of the text or of either list.
template <typename Run, typename Make>
std::optional<std::vector<Run>> laid_end_to_end(const RunLists& lists, std::string_view text, Make make) {
  const std::int64_t units = text_units(text);
  const std::size_t count = std::min(lists.lengths.size(), lists.dictionaries.size());
  std::vector<Run> runs;
  runs.reserve(count);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const long long length = round_to_integer(lists.lengths[i]);
    // A skipped entry takes its dictionary with it, so the pairing holds. With lengths 5, 0, 10
    // and a text of 8 units, entry 0 covers 0 to 5, entry 1 is dropped, and entry 2 starts at 5
    // with its length cut to 3.
    if (length <= 0) continue;
    if (units - sum <= 0) break;
    // A run past the end of the text ends the walk, so its length counts only up to there
    // (a length near 2^63 would overflow the sum).
    const std::int64_t kept = std::min<std::int64_t>(length, units - sum);
    runs.push_back(make(lists.dictionaries[i], static_cast<std::int32_t>(sum), static_cast<std::int32_t>(kept)));
    sum += kept;
  }
  if (runs.empty()) return std::nullopt;
  return runs;
}

}  // namespace

std::optional<std::vector<PsdTextStyleRun>> extract_engine_text_runs(
    std::span<const std::uint8_t> bytes, std::string_view text, int default_size,
    RgbColor default_color, const CmykColorConverter& converter) {
  // "/StyleRun" is 9 bytes long, so shorter data cannot contain it.
  const std::string_view data = byte_text(bytes);
  if (data.size() < 9) return std::nullopt;
  const std::optional<RunLists> lists = run_lists(data, "/StyleRun");
  if (!lists) return std::nullopt;
  const std::vector<std::string> fonts = font_list(data);
  const NormalStyle normal = normal_style(data, default_size, converter);
  // Colour precedence is the run's own fill, then the normal sheet's, then the caller's default.
  const RgbColor base_color = normal.color.value_or(default_color);

  return laid_end_to_end<PsdTextStyleRun>(*lists, text, [&](std::string_view d, std::int32_t start,
                                                               std::int32_t length) {
    PsdTextStyleRun run;
    run.start = start;
    run.length = length;
    run.font_size = std::clamp(sheet_value(d, "/FontSize").value_or(normal.size), 1.0, 8192.0);
    run.color = engine_fill_color(d, converter, true).value_or(base_color);
    run.faux_bold = engine_bool_after_key(d, "/FauxBold", normal.faux_bold);
    run.faux_italic = engine_bool_after_key(d, "/FauxItalic", normal.faux_italic);
    const auto direction = sheet_value(d, "/BaselineDirection");
    // Clamped while still 64 bits wide, so that the narrowing cast cannot wrap.
    run.baseline_direction = static_cast<std::int32_t>(std::clamp<long long>(
        direction ? round_to_integer(*direction) : normal.baseline_direction, INT32_MIN, INT32_MAX));
    run.auto_leading = engine_bool_after_key(d, "/AutoLeading", normal.auto_leading);
    if (!run.auto_leading) {
      const double leading = sheet_value(d, "/Leading").value_or(normal.leading);
      // With automatic leading, or a leading of zero or less, the field keeps the value the run
      // was created with.
      if (leading > 0) run.leading = leading;
    }
    const double tracking = sheet_value(d, "/Tracking").value_or(normal.tracking);
    // Tracking of 10000 or more in either direction is dropped to 0, not cut to the limit.
    run.tracking = std::abs(tracking) < 10000 ? tracking : 0.0;
    const double horizontal = sheet_value(d, "/HorizontalScale").value_or(normal.horizontal_scale);
    // A value out of range becomes 1.0 and not the normal sheet's scale, which stands in only when
    // the run has no number for the key.
    run.horizontal_scale = within(horizontal, 0.01, 100) ? horizontal : 1.0;
    const double vertical = sheet_value(d, "/VerticalScale").value_or(normal.vertical_scale);
    run.vertical_scale = within(vertical, 0.01, 100) ? vertical : 1.0;
    const auto font = sheet_value(d, "/Font");
    // The run's own index wins even when it is out of range: index 7 with three fonts does not go
    // back to the normal font but leaves the name unset.
    const std::optional<long long> index = font ? std::optional(round_to_integer(*font)) : normal.font_index;
    if (index && *index >= 0 && *index < static_cast<long long>(fonts.size())) {
      const std::string& name = fonts[static_cast<std::size_t>(*index)];
      ResolvedPhotoshopFont resolved = resolve_photoshop_font_name(name);
      run.postscript_name = name;
      run.font_family = std::move(resolved.family);
      run.secondary_font_name = std::move(resolved.secondary_name);
      run.bold = resolved.bold;
      run.italic = resolved.italic;
    }
    // Covers a missing or out-of-range index as well as a name for which the resolver gave no
    // family.
    if (run.font_family.empty()) run.font_family = "Arial";
    return run;
  });
}

std::optional<std::vector<PsdTextParagraphRun>> extract_engine_paragraph_runs(
    std::span<const std::uint8_t> bytes, std::string_view text) {
  const std::string_view data = byte_text(bytes);
  if (data.size() < 13) return std::nullopt;
  const std::optional<RunLists> lists = run_lists(data, "/ParagraphRun");
  if (!lists) return std::nullopt;
  const std::size_t resources = data.find("/ResourceDict");
  // The factor is worked out once here because it is the one paragraph value that falls back to
  // the normal sheet; missing indents and spacing become 0.
  const double normal_factor = resources == std::string_view::npos
                                   ? kDefaultAutoLeading
                                   : normal_paragraph_auto_leading(data.substr(resources));

  return laid_end_to_end<PsdTextParagraphRun>(*lists, text, [&](std::string_view d, std::int32_t start,
                                                                   std::int32_t length) {
    PsdTextParagraphRun run;
    run.start = start;
    run.length = length;
    const auto justification = sheet_value(d, "/Justification");
    run.justification = justification ? static_cast<std::int32_t>(std::clamp<long long>(
                                            round_to_integer(*justification), 0, kMaxParagraphJustification))
                                      : 0;
    run.first_line_indent = sheet_value(d, "/FirstLineIndent").value_or(0.0);
    run.start_indent = sheet_value(d, "/StartIndent").value_or(0.0);
    run.end_indent = sheet_value(d, "/EndIndent").value_or(0.0);
    run.space_before = sheet_value(d, "/SpaceBefore").value_or(0.0);
    run.space_after = sheet_value(d, "/SpaceAfter").value_or(0.0);
    const auto factor = sheet_value(d, "/AutoLeading");
    // An out-of-range factor is replaced by the normal one, just as a missing factor is.
    run.auto_leading = factor && within(*factor, 0.01, 10) ? *factor : normal_factor;
    if (const auto direction = sheet_value(d, "/ParagraphDirection")) {
      // Any number other than 1 means left to right; without the key the run keeps its initial
      // direction.
      run.direction = round_to_integer(*direction) == 1 ? "rtl" : "ltr";
    }
    return run;
  });
}

}  // namespace kestro::psd
