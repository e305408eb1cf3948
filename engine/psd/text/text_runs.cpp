// Text runs: the versioned style-run and paragraph-run text forms, their readers, colours,
// percent coding and the cutting of runs at line breaks.
#include "psd/text/text_runs.h"

#include <algorithm>
#include <cmath>

#include "model/number_text.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_run_forms.h"

namespace kestro::psd {

namespace {

// Sizes read from a style-run form are clamped to these limits: 0 becomes 1 and 20000 becomes
// 8192. Writing does not apply them.
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 8192.0;

// The alignment field of the paragraph-run form, by justification value; an unknown value
// is written "left", an unknown word read as left.
constexpr std::string_view kAlignmentWords[kMaxParagraphJustification + 1] = {
    "left", "right", "center", "justify", "justify-last-right", "justify-last-center", "justify-all"};

// The range test guards the table index, since a run may carry any number as its justification.
std::string_view alignment_word(std::int32_t justification) {
  return justification >= 0 && justification <= kMaxParagraphJustification ? kAlignmentWords[justification]
                                                                            : kAlignmentWords[0];
}

// The inverse of alignment_word, whatever the case of the ASCII letters: "Justify-All" gives 6.
// The position in the table is the value, so reordering the words would change what existing forms
// mean.
std::int32_t justification_of_word(std::string_view word) {
  const std::string lower = ascii_lower(word);
  for (std::int32_t i = 0; i <= kMaxParagraphJustification; ++i) {
    if (lower == kAlignmentWords[i]) return i;
  }
  return 0;
}

// The value of a digit in either case, or -1, which lets the colour and percent readers refuse a
// character before using it.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A leading that is present but zero, negative or not finite counts as unset, so it does not raise
// the form to version 2.
bool leading_is_set(const PsdTextStyleRun& run) {
  return run.leading && std::isfinite(*run.leading) && *run.leading > 0.0;
}

// Versions 1 and 2 write the size as a rounded integer, so a size that would lose something needs
// version 3: 12.5 does, while 12.00005 counts as whole.
bool size_is_fractional(double size) {
  return std::abs(size - static_cast<double>(round_to_integer(size))) >= 1e-4;
}

// The lowest version whose fields hold everything the runs use.
int style_form_version(std::span<const PsdTextStyleRun> runs) {
  // The tests run from the highest version down and the first match wins, because each version
  // from 3 up holds the columns of the one before it. A single run with faux_italic makes the
  // whole form version 6, whatever the others use. No runs at all give 1.
  const auto any = [&](auto predicate) { return std::any_of(runs.begin(), runs.end(), predicate); };
  if (any([](const PsdTextStyleRun& r) { return !r.postscript_name.empty(); })) return 8;
  if (any([](const PsdTextStyleRun& r) { return r.baseline_direction == 2; })) return 7;
  if (any([](const PsdTextStyleRun& r) { return r.faux_italic; })) return 6;
  if (any([](const PsdTextStyleRun& r) { return !r.secondary_font_name.empty(); })) return 5;
  if (any([](const PsdTextStyleRun& r) { return r.faux_bold; })) return 4;
  if (any([](const PsdTextStyleRun& r) {
        // These need the version 3 columns: "auto" as a leading, the tracking, both scales and a
        // size with a fraction. The tolerances keep rounding noise from raising the version.
        return r.auto_leading || std::abs(r.tracking) > 1e-4 || size_is_fractional(r.font_size) ||
               std::abs(r.horizontal_scale - 1.0) > 1e-4 || std::abs(r.vertical_scale - 1.0) > 1e-4;
      })) {
    return 3;
  }
  if (any(leading_is_set)) return 2;
  return 1;
}

int paragraph_form_version(std::span<const PsdTextParagraphRun> runs) {
  const auto any = [&](auto predicate) { return std::any_of(runs.begin(), runs.end(), predicate); };
  // Only these two words count as a direction; any other text, empty included, is later written as
  // "auto" or not at all.
  if (any([](const PsdTextParagraphRun& r) { return r.direction == "ltr" || r.direction == "rtl"; })) {
    return 4;
  }
  // 1.2 is the factor a form below version 3 leaves unsaid, so only a run that departs from it
  // needs the extra column.
  if (any([](const PsdTextParagraphRun& r) { return std::abs(r.auto_leading - 1.2) > 1e-4; })) {
    return 3;
  }
  if (any([](const PsdTextParagraphRun& r) {
        for (const double v : {r.first_line_indent, r.start_indent, r.end_indent, r.space_before,
                               r.space_after}) {
          if (std::abs(v) > 1e-6) return true;
        }
        return false;
      })) {
    return 2;
  }
  return 1;
}

// The TAB goes in front, so a line starts with its first field and never ends in a stray
// separator.
void append_field(std::string& line, std::string_view field) {
  line.push_back('\t');
  line += field;
}

const char* flag(bool value) { return value ? "1" : "0"; }

// The lines of a form with one trailing CR dropped, without empty and version lines.
std::vector<std::string_view> form_lines(std::string_view form) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The bound includes form.size(), so a form ending in LF yields one more, empty line, which is
  // dropped below. A last line without LF sets start to size + 1, which ends the loop.
  while (start <= form.size()) {
    std::size_t end = form.find('\n', start);
    if (end == std::string_view::npos) end = form.size();
    std::string_view line = form.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A version line is skipped wherever it stands and its number is not used: the readers go by
    // the number of fields in each line, so lines of different versions can be mixed.
    const bool version = line.size() == 2 && line[0] == 'v' && line[1] >= '1' && line[1] <= '8';
    if (!line.empty() && !version) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Keeps runs inside the text, cut at its end, in start order (ties keep their order).
template <typename Run>
void keep_runs_inside(std::vector<Run>& runs, std::int32_t units) {
  // For an empty text units is 0 and every run goes, as no start is below 0 once the readers have
  // clamped it.
  std::erase_if(runs, [units](const Run& run) { return run.length <= 0 || run.start >= units; });
  // Compares with the room left instead of adding start and length, which could overflow for a
  // length near 2^31. With 10 units, a run at 6 of length 9 is cut to 4.
  for (Run& run : runs) run.length = std::min(run.length, units - run.start);
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run& a, const Run& b) { return a.start < b.start; });
}

// Run positions are 32-bit, so a longer text is treated as ending at 2^31 - 1 units.
std::int32_t clamp_units(std::size_t units) {
  return static_cast<std::int32_t>(std::min<std::size_t>(units, 0x7FFFFFFF));
}

}  // namespace

// Values that are not finite or lie below a millionth become a plain "0", so a form never holds
// "nan", "inf", "-0" or a tiny remainder of a calculation.
std::string serialize_paragraph_metric(double value) {
  if (!std::isfinite(value) || std::abs(value) < 1e-6) return "0";
  return number_text(value);
}

std::string rgb_hex_color(RgbColor color) {
  // Lower-case digits here, unlike percent_encode; rgb_color_from_hex reads both cases.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (const std::uint8_t channel : {color.r, color.g, color.b}) {
    out.push_back(kDigits[channel >> 4]);
    out.push_back(kDigits[channel & 0x0F]);
  }
  return out;
}

std::optional<RgbColor> rgb_color_from_hex(std::string_view text) {
  // Exactly "#" and six digits: short forms such as "#fff" are refused. The length test also makes
  // the indexing below valid.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(text[1 + 2 * i]);
    const int low = hex_digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    // "#ff8000" gives 15 * 16 + 15 = 255, then 8 * 16 + 0 = 128, then 0.
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return RgbColor{channels[0], channels[1], channels[2]};
}

// The exact font name wins over the family, and the result is never empty.
std::string engine_font_name(const PsdTextStyleRun& run) {
  if (!run.postscript_name.empty()) return run.postscript_name;
  return run.font_family.empty() ? std::string("Arial") : run.font_family;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist and be hexadecimal; otherwise the "%" is kept as it is, so "50%" and
    // "%2" come back unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      // Together with the loop's own step this passes the whole escape, so a decoded "%" is not
      // read again: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string serialize_kestro_text_runs(std::span<const PsdTextStyleRun> runs) {
  // One version is chosen for all runs, so every line has the same columns. Their order is the
  // index order in parse_kestro_text_runs_metadata; a column added or moved here must change there
  // too.
  const int version = style_form_version(runs);
  std::string out = "v" + std::to_string(version);
  for (const PsdTextStyleRun& run : runs) {
    std::string line = std::to_string(run.start);
    append_field(line, std::to_string(run.length));
    // Below version 3 no size has a fraction worth keeping, or style_form_version would have
    // chosen a higher version.
    append_field(line, version >= 3 ? serialize_paragraph_metric(run.font_size)
                                    : std::to_string(round_to_integer(run.font_size)));
    append_field(line, flag(run.bold));
    append_field(line, flag(run.italic));
    append_field(line, rgb_hex_color(run.color));
    append_field(line, percent_encode(run.font_family));
    if (version == 2) {
      // Version 2 has no word for a missing leading, so it is written as 0, which the reader
      // ignores because it accepts only values above 0.
      append_field(line, serialize_paragraph_metric(run.leading.value_or(0.0)));
    } else if (version >= 3) {
      // "auto" also stands for a run without a leading, so such a run reads back with auto_leading
      // set.
      append_field(line, run.auto_leading || !run.leading ? "auto"
                                                          : serialize_paragraph_metric(*run.leading));
      append_field(line, serialize_paragraph_metric(run.tracking));
      append_field(line, serialize_paragraph_metric(run.horizontal_scale));
      append_field(line, serialize_paragraph_metric(run.vertical_scale));
    }
    // The later columns build up: version 6 writes the version 4 and 5 columns as well, even when
    // they are "0" or empty, because the reader finds fields by position only.
    if (version >= 4) append_field(line, flag(run.faux_bold));
    if (version >= 5) append_field(line, percent_encode(run.secondary_font_name));
    if (version >= 6) append_field(line, flag(run.faux_italic));
    if (version >= 7) append_field(line, run.baseline_direction == 2 ? "2" : "0");
    if (version >= 8) append_field(line, percent_encode(run.postscript_name));
    // The LF goes before each run line, after the version line or the previous run, so the form
    // has no LF at its end. With no runs it is just "v1".
    out.push_back('\n');
    out += line;
  }
  return out;
}

std::string serialize_kestro_paragraph_runs(std::span<const PsdTextParagraphRun> runs) {
  // As for style runs, the needs of the most demanding paragraph set the columns of all lines.
  const int version = paragraph_form_version(runs);
  std::string out = "v" + std::to_string(version);
  for (const PsdTextParagraphRun& run : runs) {
    std::string line = std::to_string(run.start);
    append_field(line, std::to_string(run.length));
    append_field(line, alignment_word(run.justification));
    if (version >= 2) {
      // The order of these five must match the metrics array in
      // parse_kestro_paragraph_runs_metadata.
      for (const double v : {run.first_line_indent, run.start_indent, run.end_indent,
                             run.space_before, run.space_after}) {
        append_field(line, serialize_paragraph_metric(v));
      }
    }
    if (version >= 3) append_field(line, serialize_paragraph_metric(run.auto_leading));
    if (version >= 4) {
      // The reader takes only "ltr" and "rtl", so "auto" leaves the direction at its default when
      // read back.
      append_field(line, run.direction == "ltr" || run.direction == "rtl" ? run.direction : "auto");
    }
    out.push_back('\n');
    out += line;
  }
  return out;
}

std::vector<PsdTextStyleRun> parse_kestro_text_runs_metadata(std::string_view form,
                                                             std::string_view text,
                                                             const PsdTextStyleRun& base) {
  // Starts and lengths count UTF-16 units, not bytes: a text of one four-byte character has 2
  // units.
  const std::int32_t units = clamp_units(utf16_unit_count(text));
  std::vector<PsdTextStyleRun> runs;
  for (const std::string_view line : form_lines(form)) {
    const std::vector<std::string_view> f = split_tab_fields(line);
    // The first seven columns are in every version; a shorter line is skipped without affecting
    // the others.
    if (f.size() < 7) continue;
    // Starting from the base gives each missing or unreadable later column the base's value.
    PsdTextStyleRun run = base;
    // A start past the end becomes units, which keep_runs_inside then drops. A negative start
    // becomes 0 with its length unchanged: -3 and 5 cover 0..5.
    run.start = std::clamp(parse_int_or(f[0], 0), 0, units);
    run.length = std::max(parse_int_or(f[1], 0), 0);
    // The clamp comes after the fallback, so the base's own size is held to the limits too.
    run.font_size = std::clamp(parse_double(f[2]).value_or(base.font_size), kMinFontSize, kMaxFontSize);
    run.bold = parse_int_or(f[3], base.bold ? 1 : 0) != 0;
    run.italic = parse_int_or(f[4], base.italic ? 1 : 0) != 0;
    if (const std::optional<RgbColor> color = rgb_color_from_hex(f[5])) run.color = *color;
    run.font_family = percent_decode(f[6]);
    // An empty name and the name "psd text", in any case, do not count as a font; the base's
    // family takes their place.
    if (run.font_family.empty() || ascii_lower(run.font_family) == "psd text") {
      run.font_family = base.font_family;
    }
    if (f.size() >= 8) {
      // The stored leading is cleared as well, so a value copied from the base does not stay
      // beside the automatic setting.
      if (f[7] == "auto") {
        run.auto_leading = true;
        run.leading.reset();
      } else if (const std::optional<double> leading = parse_double(f[7]); leading && *leading > 0) {
        run.leading = *leading;
      }
    }
    if (f.size() >= 9) {
      // A tracking out of range is ignored rather than clamped, so the run keeps the base's; the
      // scales below work the same way.
      if (const std::optional<double> v = parse_double(f[8]); v && std::abs(*v) < 10000) {
        run.tracking = *v;
      }
    }
    if (f.size() >= 10) {
      if (const std::optional<double> v = parse_double(f[9]); v && *v > 0.01 && *v < 100) {
        run.horizontal_scale = *v;
      }
    }
    if (f.size() >= 11) {
      if (const std::optional<double> v = parse_double(f[10]); v && *v > 0.01 && *v < 100) {
        run.vertical_scale = *v;
      }
    }
    if (f.size() >= 12) run.faux_bold = parse_int_or(f[11], base.faux_bold ? 1 : 0) != 0;
    if (f.size() >= 13) run.secondary_font_name = percent_decode(f[12]);
    if (f.size() >= 14) run.faux_italic = parse_int_or(f[13], base.faux_italic ? 1 : 0) != 0;
    // Only 2 is kept as a special direction; any other number, or a field that does not read,
    // becomes 0 rather than the base's value.
    if (f.size() >= 15) run.baseline_direction = parse_int_or(f[14], 0) == 2 ? 2 : 0;
    if (f.size() >= 16) run.postscript_name = percent_decode(f[15]);
    runs.push_back(std::move(run));
  }
  keep_runs_inside(runs, units);
  // Nothing usable was read, or the text is empty. An empty text gives an empty list here, while
  // the paragraph reader still gives one run.
  if (runs.empty()) {
    if (units > 0) {
      PsdTextStyleRun whole = base;
      whole.start = 0;
      whole.length = units;
      runs.push_back(std::move(whole));
    }
    return runs;
  }
  // Only the end of the run that starts last is looked at; gaps between earlier runs stay as they
  // are. With 10 units and a last run at 4 of length 3, the end is 7 and a base run of length 3 is
  // added at 7.
  const std::int64_t end = std::int64_t{runs.back().start} + runs.back().length;
  if (end < units) {
    PsdTextStyleRun rest = base;
    rest.start = static_cast<std::int32_t>(end);
    rest.length = static_cast<std::int32_t>(units - end);
    runs.push_back(std::move(rest));
  }
  return runs;
}

std::vector<PsdTextParagraphRun> parse_kestro_paragraph_runs_metadata(std::string_view form,
                                                                      std::string_view text) {
  const std::int32_t units = clamp_units(utf16_unit_count(text));
  std::vector<PsdTextParagraphRun> runs;
  for (const std::string_view line : form_lines(form)) {
    const std::vector<std::string_view> f = split_tab_fields(line);
    // Start, length and alignment are the least a paragraph line needs.
    if (f.size() < 3) continue;
    PsdTextParagraphRun run;
    run.start = std::clamp(parse_int_or(f[0], 0), 0, units);
    run.length = std::max(parse_int_or(f[1], 0), 0);
    run.justification = justification_of_word(f[2]);
    // The five metrics are read only as a full set (3 + 5 = 8 fields). A line with some of them
    // keeps the defaults for all, while one that does not read within a full set becomes 0.
    if (f.size() >= 8) {
      double* metrics[] = {&run.first_line_indent, &run.start_indent, &run.end_indent,
                           &run.space_before, &run.space_after};
      for (int i = 0; i < 5; ++i) *metrics[i] = parse_double(f[3 + i]).value_or(0.0);
    }
    if (f.size() >= 9) {
      // An unreadable or out-of-range factor leaves the run's default in place.
      if (const std::optional<double> v = parse_double(f[8]); v && *v > 0.01 && *v < 10) {
        run.auto_leading = *v;
      }
    }
    if (f.size() >= 10 && (f[9] == "ltr" || f[9] == "rtl")) run.direction = std::string(f[9]);
    runs.push_back(std::move(run));
  }
  keep_runs_inside(runs, units);
  if (runs.empty()) {
    PsdTextParagraphRun whole;
    // The start stays at its default. An empty text still gets a run of length 1, so callers
    // always have a paragraph to work with.
    whole.length = std::max(units, 1);
    runs.push_back(whole);
  }
  return runs;
}

// Scans the raw form without needing the text or a base run. It answers true at the first line
// with a positive numeric leading, a tracking other than 0 or a scale other than 1; a field that
// does not read is no signal.
bool serialized_runs_have_photoshop_leading_signals(std::string_view form) {
  std::size_t start = 0;
  while (start < form.size()) {
    std::size_t end = form.find('\n', start);
    if (end == std::string_view::npos) end = form.size();
    const std::vector<std::string_view> f = split_tab_fields(form.substr(start, end - start));
    start = end + 1;
    // This passes over version lines and version 1 runs, which have no leading column.
    if (f.size() < 8) continue;
    if (f[7] != "auto") {
      if (const std::optional<double> leading = parse_double(f[7]); leading && *leading > 0) {
        return true;
      }
    }
    if (f.size() >= 9) {
      if (const std::optional<double> v = parse_double(f[8]); v && std::abs(*v) > 1e-4) return true;
    }
    // Columns 9 and 10 are the two scales. The limit of 11 keeps the flag in column 11 from being
    // taken for a scale, where its usual "0" would look like a change from 1.
    for (std::size_t i = 9; i < std::min<std::size_t>(f.size(), 11); ++i) {
      if (const std::optional<double> v = parse_double(f[i]); v && std::abs(*v - 1.0) > 1e-4) {
        return true;
      }
    }
  }
  return false;
}

std::vector<PsdTextParagraphRun> paragraph_runs_from_text_line_breaks(std::string_view text,
                                                                      int justification) {
  std::vector<PsdTextParagraphRun> runs;
  std::int64_t start = 0;
  std::size_t piece = 0;
  while (piece < text.size()) {
    std::size_t end = text.find('\n', piece);
    // The LF is counted in the line it ends, so the runs join without gaps: "ab\ncd" gives 0..3
    // and then 2 units from 3. A text ending in LF gets no extra empty run.
    end = end == std::string_view::npos ? text.size() : end + 1;
    PsdTextParagraphRun run;
    // The running start is 64-bit and saturates here, so a huge text cannot make it negative.
    run.start = static_cast<std::int32_t>(std::min<std::int64_t>(start, 0x7FFFFFFF));
    run.length = clamp_units(utf16_unit_count(text.substr(piece, end - piece)));
    run.justification = justification;
    start += run.length;
    runs.push_back(std::move(run));
    piece = end;
  }
  if (runs.empty()) {
    PsdTextParagraphRun whole;
    whole.length = 1;
    whole.justification = justification;
    runs.push_back(whole);
  }
  return runs;
}

std::vector<PsdTextStyleRun> split_single_style_run_on_line_breaks(
    std::vector<PsdTextStyleRun> runs, std::string_view text) {
  const std::size_t units = utf16_unit_count(text);
  // The split is made only when the one run starts at 0 and reaches the end of the text. A length
  // beyond the end is accepted, because the new lengths come from the lines.
  if (runs.size() != 1 || text.find('\n') == std::string_view::npos || units < 1 ||
      runs[0].start != 0 || static_cast<std::size_t>(std::max(runs[0].length, 0)) < units) {
    return runs;
  }
  // Only the start and length of each piece are used below, so the justification passed here has
  // no effect.
  const std::vector<PsdTextParagraphRun> pieces = paragraph_runs_from_text_line_breaks(text, 0);
  // A text whose only LF is its last character is still one line: "ab\n" gives one piece, and the
  // run comes back untouched.
  if (pieces.size() < 2) return runs;
  std::vector<PsdTextStyleRun> split;
  split.reserve(pieces.size());
  for (const PsdTextParagraphRun& piece : pieces) {
    // Each line gets the full style of the original run; only its position differs.
    PsdTextStyleRun run = runs[0];
    run.start = piece.start;
    run.length = piece.length;
    split.push_back(std::move(run));
  }
  return split;
}

}  // namespace kestro::psd
