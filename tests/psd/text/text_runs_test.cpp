// Tests of the style-run and paragraph-run text forms, their readers and the helpers they
// share, in the C locale and under a comma-decimal locale.
#include "psd/text/text_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "psd/text/text_run_forms.h"
#include "support/comma_decimal_locale.h"

namespace kestro::psd {
namespace {

// Fields other than start and length keep the struct's defaults, which the expected forms below
// spell out as size 36, colour #000000 and family Arial.
PsdTextStyleRun run_over(std::int32_t start, std::int32_t length) {
  PsdTextStyleRun run;
  run.start = start;
  run.length = length;
  return run;
}

// Runs every case once in the process's own locale and once under a comma-decimal one: the
// forms must not follow the host's locale.
template <typename Check>
void in_both_locales(Check check) {
  {
    // The block ends this trace before the second pass, so a failure there carries only the
    // comma-decimal label.
    SCOPED_TRACE("C locale");
    check();
  }
  CommaDecimalLocale comma;
  // Without this stop, a host that lacks such a locale would run the check twice under the same
  // one and pass. The assertion returns from this helper only; the calling test goes on, already
  // marked as failed.
  ASSERT_TRUE(comma.active());
  SCOPED_TRACE("comma-decimal locale");
  check();
}

TEST(TextRuns, StyleFormPicksTheLowestVersionThatHoldsTheRuns) {
  // Applies one change to a fresh 5-unit run, so a case shows only the field that decides its
  // version.
  const auto with = [](auto change) {
    PsdTextStyleRun run = run_over(0, 5);
    change(run);
    return run;
  };
  // A version appends columns to the one below it, and the highest column needed decides for the
  // whole form. Columns in between hold defaults: faux italic needs v6, so its 1 comes after a 0
  // for faux bold and an empty secondary name. Bold is already a v1 column, so it changes the line
  // but not the version.
  const struct {
    const char* name;
    PsdTextStyleRun run;
    const char* line;
  } cases[] = {
      {"plain", with([](auto&) {}), "v1\n0\t5\t36\t0\t0\t#000000\tArial"},
      {"size a hair off an integer", with([](auto& r) { r.font_size = 12.00005; }),
       "v1\n0\t5\t12\t0\t0\t#000000\tArial"},
      {"leading", with([](auto& r) { r.leading = 0.1; }),
       "v2\n0\t5\t36\t0\t0\t#000000\tArial\t0.10000000000000001"},
      {"fractional size", with([](auto& r) { r.font_size = 12.5; }),
       "v3\n0\t5\t12.5\t0\t0\t#000000\tArial\tauto\t0\t1\t1"},
      {"leading with scale", with([](auto& r) { r.leading = 20; r.vertical_scale = 1.5; }),
       "v3\n0\t5\t36\t0\t0\t#000000\tArial\t20\t0\t1\t1.5"},
      {"faux bold", with([](auto& r) { r.faux_bold = true; r.bold = true; }),
       "v4\n0\t5\t36\t1\t0\t#000000\tArial\tauto\t0\t1\t1\t1"},
      {"secondary name", with([](auto& r) { r.secondary_font_name = "Bold Italic"; }),
       "v5\n0\t5\t36\t0\t0\t#000000\tArial\tauto\t0\t1\t1\t0\tBold%20Italic"},
      {"faux italic", with([](auto& r) { r.faux_italic = true; r.tracking = -50; }),
       "v6\n0\t5\t36\t0\t0\t#000000\tArial\tauto\t-50\t1\t1\t0\t\t1"},
      {"vertical baseline", with([](auto& r) { r.baseline_direction = 2; r.color = {255, 128, 0}; }),
       "v7\n0\t5\t36\t0\t0\t#ff8000\tArial\tauto\t0\t1\t1\t0\t\t0\t2"},
      {"font set name", with([](auto& r) { r.postscript_name = "Arial-BoldMT"; r.bold = true; }),
       "v8\n0\t5\t36\t1\t0\t#000000\tArial\tauto\t0\t1\t1\t0\t\t0\t0\tArial-BoldMT"},
      {"family to encode", with([](auto& r) { r.font_family = "Times New Roman\t%"; }),
       "v1\n0\t5\t36\t0\t0\t#000000\tTimes%20New%20Roman%09%25"},
  };
  in_both_locales([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(serialize_kestro_text_runs({&c.run, 1}), c.line);
    }
    // No runs leave the version line alone, with no line break after it; the reader test below
    // starts from this same form.
    EXPECT_EQ(serialize_kestro_text_runs({}), "v1");
  });
}

TEST(TextRuns, StyleFormReadsWhatItWroteAndSortsStably) {
  // Written out of order, with a zero-length run at the start of another. The text has 7 units, so
  // the reader must return the runs at 0 and 4, in that order, and not the empty one.
  std::vector<PsdTextStyleRun> runs{run_over(4, 3), run_over(0, 4), run_over(4, 0)};
  runs[0].font_size = 12.25;
  runs[0].leading = 14.5;
  // Has no exact double, so it compares equal after reading only because 17 digits are written.
  runs[0].tracking = 0.1;
  runs[0].horizontal_scale = 0.75;
  runs[0].faux_italic = true;
  runs[0].secondary_font_name = "Light";
  runs[0].baseline_direction = 2;
  runs[0].color = {1, 2, 3};
  // Needed for the comparison below: the font set name makes the form v8, which writes "auto" for
  // a run without leading, and the reader turns "auto" into this flag. Left false, the run would
  // come back different.
  runs[1].auto_leading = true;
  runs[1].font_family = "Myriad Pro";
  // The space and the percent sign must both be encoded, or the name would not come back
  // unchanged.
  runs[1].postscript_name = "MyriadPro-Regular %";
  in_both_locales([&] {
    const std::string form = serialize_kestro_text_runs(runs);
    const std::vector<PsdTextStyleRun> read = parse_kestro_text_runs_metadata(form, "abcdefg", {});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], runs[1]);
    EXPECT_EQ(read[1], runs[0]);
  });

  // Runs with equal starts keep the order they were written in: enough of them that an
  // unstable sort would shuffle them.
  std::vector<PsdTextStyleRun> same_start;
  for (int i = 0; i < 40; ++i) {
    same_start.push_back(run_over(0, 1));
    same_start.back().font_family = "F" + std::to_string(i);
  }
  same_start.push_back(run_over(1, 1));
  // Reversed, the run at 1 is written first and must move to the end, while the forty at 0 must
  // stay as written, from F39 down to F0. Hence read[0] is matched with same_start[39]. It also
  // shows that overlapping runs are neither merged nor dropped.
  const std::vector<PsdTextStyleRun> written(same_start.rbegin(), same_start.rend());
  const std::vector<PsdTextStyleRun> read =
      parse_kestro_text_runs_metadata(serialize_kestro_text_runs(written), "ab", {});
  ASSERT_EQ(read.size(), same_start.size());
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(read[i], same_start[39 - i]) << i;
  EXPECT_EQ(read.back(), same_start.back());
}

TEST(TextRuns, StyleFormReaderTakesWhatItCanAndFallsBackToTheBase) {
  // Values differ from the struct's defaults, so a field taken from the base can be told from one
  // merely left unset. Bold is on, so a 0 read from a line shows up as a change.
  PsdTextStyleRun base;
  base.font_family = "Base";
  base.font_size = 20;
  base.color = {9, 9, 9};
  base.bold = true;
  // Expected runs start from the base and list only what the line changed; a field missing from
  // the change is a claim that the base value was kept.
  const auto run = [&](std::int32_t start, std::int32_t length, auto change) {
    PsdTextStyleRun r = base;
    r.start = start;
    r.length = length;
    change(r);
    return r;
  };
  const auto same = [](auto&) {};
  // Fields fail one by one, not by the line: "big" keeps size 20 and "x" keeps bold, while the 1
  // after them still sets italic. A size of 1e9 is cut to 8192, and the family "PSD Text" leaves
  // the base family in place. Units after the last run get a base run, as 1 to 3 in the third
  // case, but a gap between two runs is left open.
  const struct {
    const char* name;
    std::string form;
    std::string text;
    std::vector<PsdTextStyleRun> runs;
  } cases[] = {
      {"empty form over text", "v1", "abc", {run(0, 3, same)}},
      {"empty form over empty text", "v1", "", {}},
      {"short lines are skipped, a base run fills the end", "v1\n0\t1\t36\n0\t1\t12\t0\t0\t#FFA500\tA",
       "abc", {run(0, 1, [](auto& r) { r.font_size = 12; r.bold = false; r.color = {255, 165, 0}; r.font_family = "A"; }),
               run(1, 2, same)}},
      {"bad colours and sizes keep the base", "v1\n0\t3\tbig\tx\t1\tffa500\t\n", "abc",
       {run(0, 3, [](auto& r) { r.italic = true; })}},
      {"colour of five digits", "v1\n0\t3\t1e9\t0\t0\t#ffa50\tPSD Text", "abc",
       {run(0, 3, [](auto& r) { r.font_size = 8192; r.bold = false; })}},
      {"start past the text, length past its end", "v1\n7\t2\t10\t0\t0\t#000000\tA\n1\t99\t10\t0\t0\t#000000\tA",
       "abc", {run(1, 2, [](auto& r) { r.font_size = 10; r.bold = false; r.color = {0, 0, 0}; r.font_family = "A"; })}},
      {"negative start clamps to 0, gap in the middle stays", "v1\n-5\t1\t10\t1\t0\t#000000\tA\n2\t1\t10\t1\t0\t#000000\tB",
       "abc", {run(0, 1, [](auto& r) { r.font_size = 10; r.color = {0, 0, 0}; r.font_family = "A"; }),
               run(2, 1, [](auto& r) { r.font_size = 10; r.color = {0, 0, 0}; r.font_family = "B"; })}},
      {"v7 fields under a v2 line, CRLF", "v2\r\n0\t3\t9.5\t0\t1\t#010203\tF%2fG%2F%4%zz\t11\t5\t2\t3\t1\tS%20N\t1\t2\r",
       "abc", {run(0, 3, [](auto& r) {
         // Columns are read as far as they are present, whatever the version line says: the v2
         // header doesn't stop the baseline direction, a v7 column, from being read. "%2f" and
         // "%2F" both decode to a slash, "%4%zz" stays as it is, and the carriage return after the
         // last column doesn't spoil its number.
         r.font_size = 9.5; r.bold = false; r.italic = true; r.color = {1, 2, 3}; r.font_family = "F/G/%4%zz";
         r.leading = 11; r.tracking = 5; r.horizontal_scale = 2; r.vertical_scale = 3; r.faux_bold = true;
         r.secondary_font_name = "S N"; r.faux_italic = true; r.baseline_direction = 2; })}},
      {"leading 0 is no leading, out-of-range scales and tracking ignored",
       "v3\n0\t3\t10\t0\t0\t#000000\tA\t0\t20000\t100\t0.01", "abc",
       {run(0, 3, [](auto& r) { r.font_size = 10; r.bold = false; r.color = {0, 0, 0}; r.font_family = "A"; })}},
      {"auto clears a leading", "v3\n0\t3\t10\t0\t0\t#000000\tA\tauto", "abc",
       {run(0, 3, [](auto& r) { r.font_size = 10; r.bold = false; r.color = {0, 0, 0}; r.font_family = "A"; r.auto_leading = true; })}},
      {"astral characters count two units", "v1\n0\t9\t10\t0\t0\t#000000\tA", "a\xF0\x9F\x98\x80",
       {run(0, 3, [](auto& r) { r.font_size = 10; r.bold = false; r.color = {0, 0, 0}; r.font_family = "A"; })}},
  };
  in_both_locales([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Whole runs are compared, so a field that a line should not touch is checked as well.
      // Lengths count UTF-16 units: the letter and the four-byte character of the last case make 1
      // + 2 = 3, to which the length 9 is cut.
      EXPECT_EQ(parse_kestro_text_runs_metadata(c.form, c.text, base), c.runs);
    }
  });
}

TEST(TextRuns, ParagraphFormsWriteAndRead) {
  PsdTextParagraphRun a;
  a.length = 3;
  a.justification = 2;
  PsdTextParagraphRun b = a;
  b.start = 3;
  // Outside the range of alignments: it is written as "left" and so comes back as 0, which is why
  // the expected run is corrected below.
  b.justification = 7;
  b.first_line_indent = -0.5;
  b.auto_leading = 1.25;
  b.direction = "rtl";
  in_both_locales([&] {
    EXPECT_EQ(serialize_kestro_paragraph_runs({&a, 1}), "v1\n0\t3\tcenter");
    const std::vector<PsdTextParagraphRun> both{a, b};
    const std::string form = serialize_kestro_paragraph_runs(both);
    // One run with a direction puts both lines in v4. The first has none and gets the word "auto",
    // which must read back as no direction for the comparison with the unchanged run to hold.
    EXPECT_EQ(form, "v4\n0\t3\tcenter\t0\t0\t0\t0\t0\t1.2\tauto\n3\t3\tleft\t-0.5\t0\t0\t0\t0\t1.25\trtl");
    std::vector<PsdTextParagraphRun> expected{a, b};
    expected[1].justification = 0;
    EXPECT_EQ(parse_kestro_paragraph_runs_metadata(form, "abcdef"), expected);

    // The alignment word is matched in any case. The second line starts at 9, past the 4 units of
    // the text, and gives no run.
    const auto read = parse_kestro_paragraph_runs_metadata("v1\n0\t4\tCENTER\n9\t1\tright", "abcd");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].justification, 2);
    EXPECT_EQ(read[0].auto_leading, 1.2);
    // The line lacks its alignment and the text is empty, yet one run of length 1 comes back:
    // callers get a paragraph even for no text.
    const auto none = parse_kestro_paragraph_runs_metadata("v1\n0\t4", "");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].length, 1);
  });

  // Every alignment of the text engine has its word, read back in any case.
  const char* const words[] = {"left", "right", "center", "justify", "justify-last-right", "justify-last-center",
                               "justify-all"};
  // The number is the index into the words, so their order is part of the check. Raising the
  // maximum needs a word added at the matching place, or the lookup runs past the array.
  for (std::int32_t justification = 0; justification <= kMaxParagraphJustification; ++justification) {
    SCOPED_TRACE(justification);
    PsdTextParagraphRun run;
    run.length = 2;
    run.justification = justification;
    const std::string form = serialize_kestro_paragraph_runs({&run, 1});
    EXPECT_EQ(form, std::string("v1\n0\t2\t") + words[justification]);
    EXPECT_EQ(parse_kestro_paragraph_runs_metadata(form, "ab"), std::vector<PsdTextParagraphRun>{run});
    std::string upper = form;
    // Takes the character as unsigned because toupper is undefined for negative values other than
    // EOF. The version line is raised too, so the reader must also accept "V1".
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(parse_kestro_paragraph_runs_metadata(upper, "ab")[0].justification, justification);
  }
}

TEST(TextRuns, ColoursNumbersAndPercentCoding) {
  in_both_locales([] {
    EXPECT_EQ(rgb_hex_color({255, 128, 0}), "#ff8000");
    EXPECT_EQ(rgb_color_from_hex("#FFA500"), (RgbColor{255, 165, 0}));
    // In turn: no number sign, five digits, seven digits, a digit that is not hex, and nothing at
    // all.
    for (const char* bad : {"ffa500", "#ffa50", "#ffa5000", "#ffa5g0", ""}) {
      EXPECT_FALSE(rgb_color_from_hex(bad)) << bad;
    }
    EXPECT_EQ(serialize_paragraph_metric(36), "36");
    EXPECT_EQ(serialize_paragraph_metric(0.1), "0.10000000000000001");
    // A magnitude below one millionth gives "0" without a minus sign; infinity gives "0" as well,
    // so no word such as "inf" gets into a form.
    EXPECT_EQ(serialize_paragraph_metric(-1e-7), "0");
    EXPECT_EQ(serialize_paragraph_metric(std::numeric_limits<double>::infinity()), "0");
    // An escape needs two hex digits after the percent sign. "%4%", "%zz" and the lone sign at the
    // end are copied through unchanged rather than dropped.
    EXPECT_EQ(percent_decode("a%2fb%2F%4%zz%"), "a/b/%4%zz%");
  });
}

TEST(TextRuns, LeadingSignals) {
  // A signal is a leading above 0, a tracking other than 0 or a scale other than 1. A leading
  // column of 0 counts the same as a missing one, so both v2 cases give none.
  const struct {
    const char* form;
    bool signal;
  } cases[] = {
      {"", false},
      {"v3\n0\t1\t12\t0\t0\t#000000\tA\tauto\t0\t1\t1", false},
      {"v3\n0\t1\t12\t0\t0\t#000000\tA\t14\t0\t1\t1", true},
      {"v3\n0\t1\t12\t0\t0\t#000000\tA\tauto\t0.001\t1\t1", true},
      {"v3\n0\t1\t12\t0\t0\t#000000\tA\tauto\t0\t1\t1.01", true},
      {"v2\n0\t1\t12\t0\t0\t#000000\tA\t0", false},
      {"v2\n0\t1\t12\t0\t0\t#000000\tA", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialized_runs_have_photoshop_leading_signals(c.form), c.signal) << c.form;
  }
}

TEST(TextRuns, RunsCutAtLineBreaks) {
  // The break belongs to the line it ends: "ab" and its break make 3 units, so the second run
  // starts at 3 with 2. The second argument is the justification given to the runs.
  const auto lines = paragraph_runs_from_text_line_breaks("ab\ncd", 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].length, 3);
  EXPECT_EQ(lines[1].start, 3);
  EXPECT_EQ(lines[1].length, 2);
  EXPECT_EQ(lines[1].justification, 2);
  // A break at the very end opens no further paragraph.
  EXPECT_EQ(paragraph_runs_from_text_line_breaks("ab\n", 0).size(), 1u);
  EXPECT_EQ(paragraph_runs_from_text_line_breaks("", 0)[0].length, 1);

  PsdTextStyleRun whole = run_over(0, 5);
  whole.font_size = 11;
  // The pieces copy the run's other fields and differ in start and length, so the size 11 must
  // appear in the second one too.
  const auto split = split_single_style_run_on_line_breaks({whole}, "ab\ncd");
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].start, 3);
  EXPECT_EQ(split[1].font_size, 11);
  // Left whole, as it covers only 4 of the 5 units. The list of two below is also returned with
  // its count unchanged, though both runs span the text.
  EXPECT_EQ(split_single_style_run_on_line_breaks({run_over(0, 4)}, "ab\ncd").size(), 1u);
  EXPECT_EQ(split_single_style_run_on_line_breaks({whole, whole}, "ab\ncd").size(), 2u);
}

}  // namespace
}  // namespace kestro::psd
