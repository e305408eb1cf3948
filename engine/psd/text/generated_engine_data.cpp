// Generated type-tool EngineData: the text written directly from fixed fragments and the
// runs of the layer's text model.
#include "psd/text/detail/generated_engine_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "psd/codec/psd_strings.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// Builds the whole EngineData text by appending to one string, in the order the dictionaries nest.
// Font names, style lengths and paragraph runs are settled first, since the run arrays, length
// arrays and font set all draw on them. The small helpers turn one paragraph or style run into a
// property dictionary and replace unusable numbers with defaults. The same helpers then fill the
// resource dictionary, which is written twice. The font list ties the parts together: a style
// refers to its font by position in that list.
constexpr std::string_view kAdjustments = "<< /Axis [ 1.0 0.0 1.0 ] /XY [ 0.0 0.0 ] >>";

// "%.6f" with trailing zeros removed down to one after the point: 36.0, 0.5, 1.25, -2.0.
std::string engine_short_fraction(double value) {
  std::string text = fixed_number_text(value, 6);
  while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

// The "%f" form: six decimals.
std::string long_number(double value) { return fixed_number_text(value, 6); }

// Non-finite values would not be readable numbers in the output, so they become 0.0. Values closer
// to zero than 1e-6 do too, which also drops the sign of a negative zero.
std::string metric(double value) {
  return engine_short_fraction(!std::isfinite(value) || std::abs(value) < 1e-6 ? 0.0 : value);
}

// Both limits are exclusive; zero, negative, huge and NaN factors all give 1.2.
double usable_auto_leading(double factor) {
  return std::isfinite(factor) && factor > 0.01 && factor < 10 ? factor : 1.2;
}

std::string engine_paragraph_properties(const PsdTextParagraphRun& run) {
  std::string out = "<< /Justification ";
  out += std::to_string(std::clamp(run.justification, 0, kMaxParagraphJustification));
  out += " /FirstLineIndent " + metric(run.first_line_indent);
  out += " /StartIndent " + metric(run.start_indent);
  out += " /EndIndent " + metric(run.end_indent);
  out += " /SpaceBefore " + metric(run.space_before);
  out += " /SpaceAfter " + metric(run.space_after);
  out +=
      " /AutoHyphenate true /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2 /ConsecutiveHyphens 8 "
      "/Zone 36.0 /WordSpacing [ 0.8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] /GlyphSpacing "
      "[ 1.0 1.0 1.0 ] /AutoLeading ";
  out += engine_short_fraction(usable_auto_leading(run.auto_leading));
  out += " /LeadingType 0 /Hanging ";
  // Hanging needs both a negative first-line indent and a positive start indent, for example -18
  // and 18; either alone gives false.
  out += run.first_line_indent < 0 && run.start_indent > 0 ? "true" : "false";
  out += " /Burasagari false /KinsokuOrder 0 /EveryLineComposer false";
  // The key is left out for any other direction string, including an empty one, instead of forcing
  // a default.
  if (run.direction == "ltr" || run.direction == "rtl") {
    out += " /ParagraphDirection ";
    out += run.direction == "rtl" ? "1" : "0";
  }
  out += " >>";
  return out;
}

std::string engine_style_sheet_data(const PsdTextStyleRun& run, int font_index, bool with_direction) {
  // The size is at least 1, and a non-finite size becomes 1. The automatic leading below is
  // computed from this corrected value, not from the run's own.
  const double size = std::isfinite(run.font_size) ? std::max(run.font_size, 1.0) : 1.0;
  std::string out = "<< /Font ";
  out += std::to_string(std::max(font_index, 0));
  out += " /FontSize " + long_number(size);
  out += " /FauxBold ";
  out += run.faux_bold ? "true" : "false";
  out += " /FauxItalic ";
  out += run.faux_italic ? "true" : "false";
  // The key is written for the style runs of vertical text; the style sheet in the resources
  // passes false. A baseline direction other than 2 is written as 1.
  if (with_direction) {
    out += " /BaselineDirection ";
    out += run.baseline_direction == 2 ? "2" : "1";
  }
  // A missing or non-finite leading counts as automatic, and the next test sends zero and negative
  // values the same way. The number is still written then: size 20 gives "/AutoLeading true
  // /Leading 24.000000".
  const bool automatic = run.auto_leading || !run.leading || !std::isfinite(*run.leading);
  if (!automatic && *run.leading > 0) {
    out += " /AutoLeading false /Leading " + long_number(*run.leading);
  } else {
    out += " /AutoLeading true /Leading " + long_number(1.2 * size);
  }
  // Tracking and the two scales are written only when they differ from their neutral values, 0 and
  // 1, by more than 1e-4, so rounding noise adds no keys.
  if (std::isfinite(run.tracking) && std::abs(run.tracking) > 1e-4) {
    out += " /Tracking " + std::to_string(round_to_integer(run.tracking));
  }
  if (std::isfinite(run.horizontal_scale) && std::abs(run.horizontal_scale - 1.0) > 1e-4) {
    out += " /HorizontalScale " + long_number(run.horizontal_scale);
  }
  if (std::isfinite(run.vertical_scale) && std::abs(run.vertical_scale - 1.0) > 1e-4) {
    out += " /VerticalScale " + long_number(run.vertical_scale);
  }
  out += " /AutoKerning true /Kerning 0 /FillColor << /Type 1 /Values [ 1.0 ";
  // The 8-bit channels follow a fixed leading 1.0 and are scaled to 0..1, so 51 is written as
  // 0.200000.
  out += long_number(run.color.r / 255.0) + " " + long_number(run.color.g / 255.0) + " " +
         long_number(run.color.b / 255.0);
  out += " ] >> >>";
  return out;
}

// A name that is not in the list gives the list's size, one past the last valid index. Callers
// therefore look up names made by the same engine_font_name call that filled the list.
int font_position(const std::vector<std::string>& fonts, const std::string& name) {
  return static_cast<int>(std::find(fonts.begin(), fonts.end(), name) - fonts.begin());
}

}  // namespace

// The string is a byte order mark followed by big-endian UTF-16 inside parentheses. Escaping works
// on bytes, not characters, because either half of a unit can equal a parenthesis or backslash:
// "(" is unit 0x0028 and is written as 00 5C 28. An unescaped 0x29 would end the string early. The
// mark's own bytes never need escaping.
std::string engine_escaped_utf16_string(std::string_view utf8) {
  std::string out = "(\xFE\xFF";
  const auto append_byte = [&out](std::uint8_t byte) {
    if (byte == 0x28 || byte == 0x29 || byte == 0x5C) out.push_back('\\');
    out.push_back(static_cast<char>(byte));
  };
  for (const std::uint16_t unit : utf8_to_utf16(utf8)) {
    append_byte(static_cast<std::uint8_t>(unit >> 8));
    append_byte(static_cast<std::uint8_t>(unit & 0xFF));
  }
  out.push_back(')');
  return out;
}

std::string generated_type_tool_engine_data(const TextEngineInputs& inputs,
                                            std::string_view engine_text, bool vertical,
                                            bool box_text, const PsdTextBoundsD& box_bounds,
                                            int anti_alias) {
  // Run lengths count UTF-16 units, so the text is measured the same way; a character outside the
  // basic plane counts as two.
  const std::int64_t units = static_cast<std::int64_t>(utf16_unit_count(engine_text));

  // Index 0 is taken by this fixed entry, so the first other font name lands at index 1.
  std::vector<std::string> fonts{"AdobeInvisFont"};
  for (const PsdTextStyleRun& run : inputs.style_runs) {
    const std::string name = engine_font_name(run);
    if (std::find(fonts.begin(), fonts.end(), name) == fonts.end()) fonts.push_back(name);
  }
  // Without style runs the default run is written with font index 1, so this entry has to exist.
  if (fonts.size() == 1) fonts.push_back("Arial");

  std::vector<std::int64_t> style_lengths;
  for (const PsdTextStyleRun& run : inputs.style_runs) {
    if (run.length > 0) style_lengths.push_back(run.length);
  }
  if (style_lengths.empty()) {
    style_lengths.push_back(units);
  } else {
    std::int64_t sum = 0;
    for (const std::int64_t length : style_lengths) sum += length;
    // Runs that fall short of the text are made to cover it by lengthening the last one: lengths 3
    // and 4 for 10 units become 3 and 7.
    if (sum < units) style_lengths.back() += units - sum;
  }

  // Empty runs are filtered into a copy that feeds both the run array and the length array, which
  // keeps their entries paired.
  std::vector<PsdTextParagraphRun> paragraphs;
  for (const PsdTextParagraphRun& run : inputs.paragraph_runs) {
    if (run.length > 0) paragraphs.push_back(run);
  }
  if (paragraphs.empty()) {
    PsdTextParagraphRun whole;
    whole.length = static_cast<std::int32_t>(std::min<std::int64_t>(units, 0x7FFFFFFF));
    paragraphs.push_back(whole);
  } else {
    std::int64_t sum = 0;
    for (const PsdTextParagraphRun& run : paragraphs) sum += run.length;
    if (sum < units) {
      // The sum is formed in 64 bits and capped before it is narrowed, since the run's length
      // field is 32 bits wide.
      paragraphs.back().length =
          static_cast<std::int32_t>(std::min<std::int64_t>(paragraphs.back().length + units - sum, 0x7FFFFFFF));
    }
  }

  // Stands in for the missing style both in the run array and in the resource style sheet when the
  // layer has no style runs.
  const PsdTextStyleRun default_run;
  std::string out = "<<\n/EngineDict <<\n/Editor << /Text ";
  out += engine_escaped_utf16_string(engine_text);
  out += " >>\n/ParagraphRun << /DefaultRunData << /ParagraphSheet << /DefaultStyleSheet 0 "
         "/Properties << >> >> /Adjustments ";
  out += kAdjustments;
  out += " >> /RunArray [ ";
  for (const PsdTextParagraphRun& run : paragraphs) {
    out += "<< /ParagraphSheet << /DefaultStyleSheet 0 /Properties ";
    out += engine_paragraph_properties(run);
    out += " >> /Adjustments ";
    out += kAdjustments;
    out += " >> ";
  }
  out += "] /RunLengthArray [ ";
  for (const PsdTextParagraphRun& run : paragraphs) out += std::to_string(run.length) + " ";
  out += "] /IsJoinable 1 >>\n";
  out += "/StyleRun << /DefaultRunData << /StyleSheet << /StyleSheetData << >> >> >> /RunArray [ ";
  if (inputs.style_runs.empty()) {
    out += "<< /StyleSheet << /StyleSheetData ";
    out += engine_style_sheet_data(default_run, 1, vertical);
    out += " >> >> ";
  }
  for (const PsdTextStyleRun& run : inputs.style_runs) {
    out += "<< /StyleSheet << /StyleSheetData ";
    out += engine_style_sheet_data(run, font_position(fonts, engine_font_name(run)), vertical);
    out += " >> >> ";
  }
  out += "] /RunLengthArray [ ";
  for (const std::int64_t length : style_lengths) out += std::to_string(length) + " ";
  out += "] /IsJoinable 2 >>\n";
  out +=
      "/GridInfo << /GridIsOn false /ShowGrid false /GridSize 18.0 /GridLeading 22.0 /GridColor << "
      "/Type 1 /Values [ 1.0 0.0 0.0 1.0 ] >> /GridLeadingFillColor << /Type 1 /Values [ 1.0 0.0 "
      "0.0 1.0 ] >> /AlignLineHeightToGridFlags false >>\n";
  out += "/AntiAlias " + std::to_string(std::clamp(anti_alias, 0, 16)) +
         " /UseFractionalGlyphWidths true\n";
  // The three flags are kept as text because each is written in more than one place or beside the
  // others: vertical text sets direction 2 and procession 1, box text sets shape type 1.
  const std::string d = vertical ? "2" : "0";
  const std::string p = vertical ? "1" : "0";
  const std::string t = box_text ? "1" : "0";
  out += "/Rendered << /Version 1 /Shapes << /WritingDirection " + d +
         " /Children [ << /ShapeType " + t + " /Procession " + p + " /Lines << /WritingDirection " +
         d + " /Children [ ] >> /Cookie << /Photoshop << /ShapeType " + t;
  // Box text carries its bounds in the order left, top, right, bottom; point text has a fixed base
  // at the origin instead.
  if (box_text) {
    out += " /BoxBounds [ " + long_number(box_bounds.left) + " " + long_number(box_bounds.top) +
           " " + long_number(box_bounds.right) + " " + long_number(box_bounds.bottom) + " ]";
  } else {
    out += " /PointBase [ 0.0 0.0 ]";
  }
  out += " /Base << /ShapeType " + t +
         " /TransformPoint0 [ 1.0 0.0 ] /TransformPoint1 [ 0.0 1.0 ] /TransformPoint2 [ 0.0 0.0 ] "
         ">> >> >> >> ] >> >>\n";
  out += ">>\n";

  PsdTextParagraphRun normal_paragraph;
  // Only the justification is taken from the text's first paragraph; indents and spacing keep the
  // defaults. The paragraph list cannot be empty here, because a whole-text run was added if
  // needed.
  normal_paragraph.justification = paragraphs.front().justification;
  const PsdTextStyleRun& first_style = inputs.style_runs.empty() ? default_run : inputs.style_runs.front();
  const int first_font = inputs.style_runs.empty() ? 1 : font_position(fonts, engine_font_name(first_style));
  std::string resources = "<< " + std::string(kGeneratedResourcesOpening) + " ";
  resources += "/ParagraphSheetSet [ << /Name " + engine_escaped_utf16_string("Normal RGB") +
               " /DefaultStyleSheet 0 /Properties " + engine_paragraph_properties(normal_paragraph);
  resources += " >> ] /StyleSheetSet [ << /Name " + engine_escaped_utf16_string("Normal RGB") +
               " /StyleSheetData " + engine_style_sheet_data(first_style, first_font, false);
  resources += " >> ] /FontSet [ ";
  // Fonts are written in list order, so each entry's position is the number that /Font uses above.
  // Sorting or filtering here would attach styles to the wrong fonts.
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    resources += "<< /Name " + engine_escaped_utf16_string(fonts[i]) + " /Script 0 /FontType " +
                 (i == 0 ? "0" : "1") + " /Synthetic 0 >> ";
  }
  resources +=
      "] /SuperscriptSize 0.583 /SuperscriptPosition 0.333 /SubscriptSize 0.583 "
      "/SubscriptPosition 0.333 /SmallCapSize 0.7 >>";
  out += "/ResourceDict " + resources + "\n/DocumentResources " + resources + "\n>>";
  return out;
}

}  // namespace kestro::psd
