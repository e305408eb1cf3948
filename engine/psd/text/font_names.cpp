// Font name resolution: the style-suffix heuristic, the readable family spelling and the
// process-wide resolver hook.
#include "psd/text/font_names.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace kestro::psd {

namespace {

// Font names are matched and spelled here in two stages. An installed resolver, held in one atomic
// pointer that is the only state shared between calls, is asked first; with no resolver, or no
// answer from it, the heuristic runs. The heuristic peels table suffixes off the end of the name,
// merges their flags, trims what is left and splits mixed-case names into words. The pointer
// starts as null, so names can be resolved before a host installs anything.
struct StyleSuffix {
  std::string_view suffix;  // lower case
  bool bold;
  bool italic;
};

// The array size must equal the number of rows: a spare element would hold an empty suffix, which
// matches any text and would keep the stripping loop from ending. Each suffix has its only hyphen
// at the front, so "-italic" cannot match the end of "-bolditalic" and row order does not affect
// the result.
constexpr std::array<StyleSuffix, 25> kStyleSuffixes{{
    {"-bolditalicmt", true, true},  {"-boldobliquemt", true, true}, {"-bolditalic", true, true},
    {"-boldoblique", true, true},   {"-boldital", true, true},      {"-boldit", true, true},
    {"-semibolditalic", true, true}, {"-demibolditalic", true, true}, {"-blackitalic", true, true},
    {"-heavyitalic", true, true},   {"-extrabold", true, false},    {"-ultrabold", true, false},
    {"-semibold", true, false},     {"-demibold", true, false},     {"-boldmt", true, false},
    {"-bold", true, false},         {"-black", true, false},        {"-heavy", true, false},
    {"-italicmt", false, true},     {"-obliquemt", false, true},    {"-italic", false, true},
    {"-oblique", false, true},      {"-ital", false, true},         {"-it", false, true},
    {"-regular", false, false},
}};

// Read and written from any thread: document reads on several threads may resolve names
// while a host installs its resolver.
std::atomic<PhotoshopFontResolver> g_installed_photoshop_font_resolver{nullptr};

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only the text is folded, so the suffix must be passed in lower case. The text is left unchanged
// unless the whole suffix matches.
bool strip_ascii_ci_suffix(std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::size_t start = text.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (fold(text[start + i]) != suffix[i]) return false;
  }
  text.resize(start);
  return true;
}

std::string humanized_postscript_family_name(std::string name) {
  if (name.empty() || name.find(' ') != std::string::npos) return name;
  std::string out;
  out.reserve(name.size() + 8);
  // Skips the space at the start or after another space, so a run of separators yields one.
  const auto append_space = [&out] {
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i > 0 && (is_letter(c) || is_digit(c))) {
      const char p = name[i - 1];
      const bool has_next = i + 1 < name.size();
      const char n = has_next ? name[i + 1] : '\0';
      // A break falls between letter and digit, lower and upper case, and before the last capital
      // of a run when a lower-case letter follows: "ITCGaramond75" becomes "ITC Garamond 75".
      if ((is_letter(p) && is_digit(c)) || (is_lower(p) && is_upper(c)) ||
          (is_upper(p) && is_upper(c) && has_next && is_lower(n)) ||
          (is_digit(p) && is_letter(c))) {
        append_space();
      }
    }
    if (c == '_' || c == '-' || c == ' ') {
      append_space();
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

ResolvedPhotoshopFont heuristic_resolved_photoshop_font(std::string_view name) {
  const std::string original = name.empty() ? std::string("Arial") : std::string(name);
  ResolvedPhotoshopFont font;
  font.family = original;
  bool stripped = true;
  // Runs until no row matches, because suffixes can be stacked: "Foo-Bold-Italic" loses "-Italic",
  // then "-Bold", and ends with both flags set.
  while (stripped) {
    stripped = false;
    for (const StyleSuffix& row : kStyleSuffixes) {
      if (strip_ascii_ci_suffix(font.family, row.suffix)) {
        font.bold = font.bold || row.bold;
        font.italic = font.italic || row.italic;
        stripped = true;
        break;
      }
    }
  }
  strip_ascii_ci_suffix(font.family, "-roman");
  // "mt" has to go before "ps": "ArialPSMT" becomes "ArialPS", then "Arial". In the reverse order
  // "ps" would not be at the end and would stay.
  strip_ascii_ci_suffix(font.family, "mt");
  strip_ascii_ci_suffix(font.family, "ps");
  while (!font.family.empty() &&
         (font.family.back() == '-' || font.family.back() == '_' || is_space(font.family.back()))) {
    font.family.pop_back();
  }
  // PostScript names are written in mixed case (ArialMT, MyriadPro-Regular); a name without
  // an upper-case letter is a family as a host spells it ("sans-serif", "monospace") and
  // keeps that spelling.
  if (font.family.empty()) {
    // A name made up of suffixes alone, such as "-Bold", keeps its full spelling as the family,
    // along with the flags already found.
    font.family = original;
  } else if (std::any_of(font.family.begin(), font.family.end(), is_upper)) {
    font.family = humanized_postscript_family_name(font.family);
  }
  return font;
}

ResolvedPhotoshopFont resolve_photoshop_font_name(std::string_view name) {
  // The pointer is loaded once, so the null test and the call use the same resolver even if
  // another thread swaps it in between.
  if (const PhotoshopFontResolver resolver = g_installed_photoshop_font_resolver.load()) {
    if (std::optional<ResolvedPhotoshopFont> resolved = resolver(name)) return *resolved;
  }
  return heuristic_resolved_photoshop_font(name);
}

void set_photoshop_font_resolver(PhotoshopFontResolver resolver) {
  g_installed_photoshop_font_resolver.store(resolver);
}

std::optional<ResolvedPhotoshopFont> installed_font_for_name(std::string_view) {
  return std::nullopt;
}

std::string humanized_postscript_font_name(std::string_view name) {
  return humanized_postscript_family_name(std::string(name));
}

}  // namespace kestro::psd
