// The text forms of style and paragraph runs against strings worked out by hand: the lowest
// version that holds the runs decided at each threshold, and the numbers written with 17
// significant digits or as "0" below one millionth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "psd/text/text_runs.h"

namespace kestro::psd {
namespace {

// Gives a run of 4 units whose colour is ab, cd, ef in hex (171, 205, 239), so the form shows
// digit order and lower case, and whose family holds a space that must come out as %20. Start
// stays at its default, and the cases vary the rest.
PsdTextStyleRun form_values_run(double size) {
  PsdTextStyleRun run;
  run.length = 4;
  run.font_size = size;
  run.color = {171, 205, 239};
  run.font_family = "Noto Sans";
  return run;
}

TEST(TextFormValues, StyleFormVersionsAndNumbers) {
  struct Case {
    const char* name;
    PsdTextStyleRun run;
    const char* form;
  };
  std::vector<Case> cases;
  cases.push_back({"plain, size within 1e-4 of an integer", form_values_run(12.00005),
                   "v1\n0\t4\t12\t0\t0\t#abcdef\tNoto%20Sans"});
  PsdTextStyleRun leading = form_values_run(12.5);
  // Overwrites the 12.5 given to the helper: a fractional size needs v3 and would hide that
  // leading alone needs only v2.
  leading.font_size = 12.0;
  leading.leading = 14.25;
  cases.push_back({"leading", leading, "v2\n0\t4\t12\t0\t0\t#abcdef\tNoto%20Sans\t14.25"});
  PsdTextStyleRun tracking = form_values_run(12);
  // Just the tracking needs v3, yet the line also carries its neighbours' defaults: "auto" for the
  // leading and 1 for both scales.
  tracking.tracking = 0.0002;  // above 1e-4
  cases.push_back({"small tracking", tracking,
                   "v3\n0\t4\t12\t0\t0\t#abcdef\tNoto%20Sans\tauto\t0.00020000000000000001\t1\t1"});
  PsdTextStyleRun tiny = form_values_run(12);
  tiny.tracking = 0.00005;  // not above 1e-4
  cases.push_back({"tracking below the threshold", tiny, "v1\n0\t4\t12\t0\t0\t#abcdef\tNoto%20Sans"});
  // At 17 significant digits 10.1 rounds to 10.100000000000000 and loses its zeros, while 0.1
  // keeps a last digit 1. The leading alone would need v2; the fractional size raises the form to
  // v3.
  PsdTextStyleRun fractional = form_values_run(10.1);
  fractional.leading = 0.1;
  cases.push_back({"fractional size", fractional,
                   "v3\n0\t4\t10.1\t0\t0\t#abcdef\tNoto%20Sans\t0.10000000000000001\t0\t1\t1"});
  PsdTextStyleRun scaled = form_values_run(30);
  // Lies 0.00011 from 1, just past the 1e-4 tolerance, so a tolerance loosened even slightly fails
  // here.
  scaled.vertical_scale = 1.00011;
  cases.push_back({"vertical scale", scaled,
                   "v3\n0\t4\t30\t0\t0\t#abcdef\tNoto%20Sans\tauto\t0\t1\t1.0001100000000001"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PsdTextStyleRun> runs = {c.run};
    EXPECT_EQ(serialize_kestro_text_runs(runs), c.form);
  }
}

TEST(TextFormValues, ParagraphFormVersionsAndNumbers) {
  struct Case {
    const char* name;
    PsdTextParagraphRun run;
    const char* form;
  };
  std::vector<Case> cases;
  PsdTextParagraphRun plain;
  plain.length = 6;
  plain.justification = 2;
  plain.space_after = 5e-7;  // below 1e-6: no metric
  cases.push_back({"plain", plain, "v1\n0\t6\tcenter"});
  PsdTextParagraphRun metric = plain;
  // Ten times the plain value and above 1e-6, so the five metric columns of v2 appear, with the
  // space after in the last one.
  metric.space_after = 5e-6;
  metric.justification = 3;
  cases.push_back({"small metric", metric, "v2\n0\t6\tjustify\t0\t0\t0\t0\t5.0000000000000004e-06"});
  // The copy keeps the space after of 5e-7. It doesn't raise the version, but v3 has a column for
  // it, where it must appear as "0" before the factor.
  PsdTextParagraphRun factor = plain;
  factor.auto_leading = 1.2002;
  factor.justification = 1;
  cases.push_back({"leading factor", factor, "v3\n0\t6\tright\t0\t0\t0\t0\t0\t1.2001999999999999"});
  PsdTextParagraphRun near_default = plain;
  near_default.auto_leading = 1.20005;  // within 1e-4 of 1.2
  cases.push_back({"factor near the default", near_default, "v1\n0\t6\tcenter"});
  PsdTextParagraphRun direction = plain;
  direction.direction = "rtl";
  // A metric alone would need v2; the direction forces v4, so the untouched factor is written as
  // 1.2 between the metrics and "rtl".
  direction.first_line_indent = -7.5;
  cases.push_back({"direction", direction, "v4\n0\t6\tcenter\t-7.5\t0\t0\t0\t0\t1.2\trtl"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PsdTextParagraphRun> runs = {c.run};
    EXPECT_EQ(serialize_kestro_paragraph_runs(runs), c.form);
  }
}

}  // namespace
}  // namespace kestro::psd
