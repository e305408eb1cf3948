// Tests of font name resolution: the suffix heuristic, the family spelling and the resolver
// hook.
#include "psd/text/font_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kestro::psd {
namespace {

// Checks how a PostScript font name becomes a family, a secondary name and bold and italic flags.
// The first test covers the heuristic, which works from the name alone; the second covers the
// resolver hook, which is asked first and falls back to the heuristic when it returns nothing. The
// resolver is state shared by the whole process, so the second test removes it before ending.
TEST(FontNames, HeuristicStripsStyleSuffixesIntoFlags) {
  const struct {
    const char* name;
    ResolvedPhotoshopFont font;
  } cases[] = {
      {"ArialMT", {"Arial", "", false, false}},
      {"Arial-BoldMT", {"Arial", "", true, false}},
      {"Arial-BoldItalicMT", {"Arial", "", true, true}},
      {"TimesNewRomanPS-BoldItalicMT", {"Times New Roman", "", true, true}},
      {"MyriadPro-Regular", {"Myriad Pro", "", false, false}},
      {"SourceSansPro-It", {"Source Sans Pro", "", false, true}},
      {"Helvetica-Oblique", {"Helvetica", "", false, true}},
      {"Foo-Bold-Italic", {"Foo", "", true, true}},
      {"-Bold", {"-Bold", "", true, false}},
      {"", {"Arial", "", false, false}},
      {"Times New Roman", {"Times New Roman", "", false, false}},
      {"ABCFont", {"ABC Font", "", false, false}},
      {"Roboto2Mono", {"Roboto 2 Mono", "", false, false}},
      // Names without an upper-case letter are families as hosts spell them.
      {"my_font-name", {"my_font-name", "", false, false}},
      {"sans-serif", {"sans-serif", "", false, false}},
      {"ui-monospace", {"ui-monospace", "", false, false}},
      {"serif-bold", {"serif", "", true, false}},
      {"_Lead", {"Lead", "", false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heuristic_resolved_photoshop_font(c.name), c.font) << c.name;
  }
  // No resolver is installed at this point, so even a name the heuristic knows yields nothing.
  EXPECT_FALSE(installed_font_for_name("ArialMT"));
  EXPECT_EQ(humanized_postscript_font_name("KozGoPr6N"), "Koz Go Pr 6 N");
  // Called directly, this turns underscores and hyphens into spaces; the heuristic above keeps the
  // same lower-case name unchanged.
  EXPECT_EQ(humanized_postscript_font_name("my_font-name"), "my font name");
}

std::optional<ResolvedPhotoshopFont> resolve_only_arial(std::string_view name) {
  if (name != "ArialMT") return std::nullopt;
  return ResolvedPhotoshopFont{"Arial Installed", "Regular", false, false};
}

// Documents may be read on several threads while the host installs its resolver.
TEST(FontNames, ResolverCanBeSwappedWhileOtherThreadsResolve) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&stop] {
      while (!stop) {
        const ResolvedPhotoshopFont font = resolve_photoshop_font_name("ArialMT");
        // A swap may fall between two lookups, so either answer is right. What must not appear is
        // a mixture or an empty family.
        EXPECT_TRUE(font.family == "Arial" || font.family == "Arial Installed");
      }
    });
  }
  for (int i = 0; i < 1000; ++i) set_photoshop_font_resolver(i % 2 == 0 ? resolve_only_arial : nullptr);
  // The readers loop until this is set, so it has to come before the joins.
  stop = true;
  for (std::thread& reader : readers) reader.join();

  set_photoshop_font_resolver(resolve_only_arial);
  EXPECT_EQ(resolve_photoshop_font_name("ArialMT").secondary_name, "Regular");
  // The resolver declines this name, so the heuristic's answer must come through unchanged.
  EXPECT_EQ(resolve_photoshop_font_name("Arial-BoldMT"), heuristic_resolved_photoshop_font("Arial-BoldMT"));
  set_photoshop_font_resolver(nullptr);
  EXPECT_EQ(resolve_photoshop_font_name("ArialMT").family, "Arial");
}

}  // namespace
}  // namespace kestro::psd
