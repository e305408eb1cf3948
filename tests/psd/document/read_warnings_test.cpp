// Tests of the read's warning texts: each written out in full for the counts 0, 1 and 2, and
// the damaged-groups warning on the corpus's damaged divider file and its intact original.
#include "psd/document/read_warnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "psd/document/document_io.h"
#include "support/corpus_bytes.h"

namespace kestro::psd {
namespace {

// Checks the warning functions by running them and comparing the whole list of strings they leave
// with texts written out in full, so wording, order and number of warnings are all pinned. Calls
// are made both with a list and with a null pointer, which the functions must accept without
// touching it. Texts that depend on a count go through a table that feeds each function 0, 1 and
// 2; texts without a count go through a small helper that returns the list. The last test takes
// its warnings from real reads of corpus files instead.
std::vector<std::string> warnings_of(const std::function<void(std::vector<std::string>*)>& make) {
  std::vector<std::string> warnings;
  make(&warnings);
  make(nullptr);  // no list: nothing happens
  return warnings;
}

TEST(ReadWarnings, CountedTextsAgreeWithTheirCount) {
  using Texts = std::vector<std::string>;
  // One warning function under test, wrapped so that the list and the count are its only
  // arguments; any further argument, such as the limit of 53 channels, is fixed in the wrapper.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>*, std::size_t)> make;
    // Holds two texts for three counts: a count of 0 must add nothing, so the first text belongs
    // to 1 and the second to 2.
    Texts expected;  // for 0, 1 and 2
  };
  // Makes the wrapper for one kind of smart object: 0 is imported, 1 preview, 2 external, anything
  // else missing.
  const auto smart = [](int field) {
    // The field is captured by value because the returned lambda is called long after this call
    // has ended.
    return [field](std::vector<std::string>* warnings, std::size_t n) {
      // The conditional below yields a reference to the chosen member, so the assignment sets that
      // count alone and a text of another kind would show up as a mismatch.
      SmartObjectImportCounts counts;
      (field == 0 ? counts.imported : field == 1 ? counts.preview : field == 2 ? counts.external : counts.missing) = n;
      append_smart_object_warnings(counts, warnings);
    };
  };
  // The order of the rows matters: the check after the loop picks rows 4 (preview) and 6 (missing
  // source) by their index.
  const Case cases[] = {
      {"damaged rows", [](auto* w, std::size_t n) { append_damaged_row_notice(n, w); },
       {"1 compressed image row in this file is damaged and was recovered as far as they decoded; those parts of "
        "the image may be wrong.",
        "2 compressed image rows in this file are damaged and were recovered as far as they decoded; those parts "
        "of the image may be wrong."}},
      {"colour balance", [](auto* w, std::size_t n) { warn_unrendered_color_balance(w, n); },
       {"1 Color Balance layer carries shadow/highlight or preserve-luminosity settings that Kestro preserves but "
        "does not render.",
        "2 Color Balance layers carry shadow/highlight or preserve-luminosity settings that Kestro preserves but "
        "does not render."}},
      {"saved channels", [](auto* w, std::size_t n) { warn_dropped_saved_channels(w, n, 53); },
       {"1 saved channel was left out because the document can hold at most 53 saved channels.",
        "2 saved channels were left out because the document can hold at most 53 saved channels."}},
      {"imported smart objects", smart(0),
       {"Imported 1 smart object layer; click a layer's smart-object badge to edit its embedded contents.",
        "Imported 2 smart object layers; click a layer's smart-object badge to edit its embedded contents."}},
      {"smart objects shown by their preview", smart(1),
       {"1 smart object layer uses warp, perspective, smart filters, or unsupported data; Photoshop's preview is "
        "shown (rasterize the layer to edit it in Kestro).",
        "2 smart object layers use warp, perspective, smart filters, or unsupported data; Photoshop's preview is "
        "shown (rasterize the layer to edit it in Kestro)."}},
      {"external smart objects", smart(2),
       {"1 smart object layer references external files; the embedded preview is shown.",
        "2 smart object layers reference external files; the embedded preview is shown."}},
      {"smart objects without a source", smart(3),
       {"1 smart object layer references missing source data and was imported as a regular layer.",
        "2 smart object layers reference missing source data and were imported as regular layers."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texts made;
    // One list collects the texts of all three counts, so a function that replaced the list's
    // contents instead of appending would fail too.
    for (std::size_t n = 0; n < 3; ++n) {
      c.make(&made, n);
      c.make(nullptr, n);
    }
    EXPECT_EQ(made, c.expected);
  }
  // All four kinds at once come in the order of the counts.
  std::vector<std::string> all;
  // The values are imported 3, preview 1, external 0 and missing 2. The external count of 0 adds
  // no text, which leaves three: the preview text in its singular and the missing-source text in
  // its plural.
  append_smart_object_warnings(SmartObjectImportCounts{3, 1, 0, 2}, &all);
  EXPECT_EQ(all, (Texts{"Imported 3 smart object layers; click a layer's smart-object badge to edit its embedded "
                        "contents.",
                        cases[4].expected[0], cases[6].expected[1]}));
}

TEST(ReadWarnings, FixedTexts) {
  // Three calls give two texts: a depth of 8 needs no conversion and must stay silent.
  EXPECT_EQ(warnings_of([](auto* w) {
              warn_depth_conversion(w, 8);
              warn_depth_conversion(w, 16);
              warn_depth_conversion(w, 32);
            }),
            (std::vector<std::string>{"Converted 16-bit color to 8-bit; some precision was lost.",
                                      "Converted 32-bit (HDR) color to 8-bit; precision and dynamic range beyond "
                                      "the 8-bit gamut were lost."}));
  // Each kind of profile has its own wording, and the unusable ones also name their fallback: a
  // formula for CMYK, an unchanged copy for gray.
  EXPECT_EQ(warnings_of([](auto* w) {
              warn_profile_used(w, ProfileConversion::cmyk, "U.S. Web Coated (SWOP) v2");
              warn_profile_used(w, ProfileConversion::gray, "");
              warn_profile_unusable(w, ProfileConversion::cmyk);
              warn_profile_unusable(w, ProfileConversion::gray);
            }),
            (std::vector<std::string>{
                "Converted CMYK colors to RGB using the document's embedded color profile 'U.S. Web Coated (SWOP) "
                "v2'.",
                "Converted grayscale values to RGB using the document's embedded color profile.",
                "The document's embedded CMYK color profile could not be used; colors were converted with a basic "
                "CMYK-to-RGB formula.",
                "The document's embedded grayscale color profile could not be used; gray values were copied to RGB "
                "unchanged."}));
  // The full wording is pinned here only; the corpus test below gets it by calling the function.
  EXPECT_EQ(warnings_of([](auto* w) { warn_damaged_groups(w); }),
            (std::vector<std::string>{"The layer groups of this file are damaged: a group's start or end marker is "
                                      "missing or invalid. The layers were kept in their order, but some may lie "
                                      "outside the group they belonged to."}));
}

// The corpus's file whose group divider has a type the format lacks (0xCAFEBABE) opens with
// the damaged-groups warning; the file it was made from gives no warning at all.
TEST(ReadWarnings, ADamagedDividerIsReportedAndTheIntactOriginalIsNot) {
  const auto read_warnings = [](const char* file) {
    std::vector<std::string> warnings;
    ReadOptions options;
    // The list must be hooked up before the read and outlive it; the document returned by the read
    // is dropped, as only the warnings count here.
    options.warnings = &warnings;
    DocumentIo::read(kestro::test::corpus_bytes(file), options);
    return warnings;
  };
  std::vector<std::string> damaged;
  warn_damaged_groups(&damaged);
  // Whole lists are compared, so any further warning from the damaged file would fail as well.
  EXPECT_EQ(read_warnings("webtoon-psd/errors/layer-section-divider-invalid.psd"), damaged);
  EXPECT_EQ(read_warnings("webtoon-psd/errors/original-with-group.psd"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestro::psd
