// Font name resolution: PostScript font names of PSD text turned into a family name with
// bold and italic flags, by an installed resolver or a fixed heuristic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

struct ResolvedPhotoshopFont {
  std::string family;          // UTF-8
  std::string secondary_name;  // filled only by an installed resolver
  bool bold = false;
  bool italic = false;

  friend bool operator==(const ResolvedPhotoshopFont&, const ResolvedPhotoshopFont&) = default;
};

using PhotoshopFontResolver = std::optional<ResolvedPhotoshopFont> (*)(std::string_view name);

// The installed resolver's answer when it gives one, else the heuristic's.
ResolvedPhotoshopFont resolve_photoshop_font_name(std::string_view name);
// Strips style suffixes ("-BoldItalicMT", "-It", ...) into the flags, then "-roman", "mt" and
// "ps", and spells the rest as words ("MyriadPro" becomes "Myriad Pro"). An empty name
// gives "Arial".
ResolvedPhotoshopFont heuristic_resolved_photoshop_font(std::string_view name);
// Installs a resolver for every later resolution (null removes it). Safe to call while
// other threads resolve names: the pointer is swapped atomically.
void set_photoshop_font_resolver(PhotoshopFontResolver resolver);
// The resolver signature's answer for fonts known to be installed: always nothing here.
std::optional<ResolvedPhotoshopFont> installed_font_for_name(std::string_view name);
// The name spelled as words.
std::string humanized_postscript_font_name(std::string_view name);

}  // namespace psd
}  // namespace kestro
