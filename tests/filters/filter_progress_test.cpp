// The reporting contract and the phase mappers of the filters and the renderers.
#include "filters/filter_progress.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"
#include "filters/renderer_frame.h"

namespace kestro {
namespace {

using Report = std::tuple<int, int, int>;

// The third member of a report is the stage as a number: rows is 0, convolution 1 and noise 10. A
// total of 0 is raised to 1 and the completed count is held between 0 and that total, so -4 of 0
// arrives as 0 of 1 and 9 of 5 as 5 of 5.
TEST(FilterProgress, ReporterClampsAndCancels) {
  test::ProgressRecorder recorder;
  report_filter_progress(&recorder.progress, -4, 0, FilterProgressStage::rows);
  report_filter_progress(&recorder.progress, 9, 5, FilterProgressStage::noise);
  EXPECT_EQ(recorder.reports, (std::vector<Report>{{0, 1, 0}, {5, 5, 10}}));
  // A null pointer and a progress without a callback both mean that nobody listens, and neither
  // may throw.
  report_filter_progress(nullptr, 1, 1, FilterProgressStage::rows);
  FilterProgress silent;
  report_filter_progress(&silent, 1, 1, FilterProgressStage::rows);
  // The two silent calls above never reached the recorder, so it holds two reports and the next
  // one is refused. The refusal has to surface as the exception.
  recorder.cancel_at = 2;
  try {
    report_filter_progress(&recorder.progress, 1, 2, FilterProgressStage::rows);
    FAIL();
  } catch (const FilterCancelled& e) {
    EXPECT_STREQ(e.what(), "Filter cancelled");
  }
}

TEST(FilterProgress, PhaseMappersMapIntoTheirShareOfTheRange) {
  struct Case {
    const char* name;
    bool renderer;  // millionths (renderers) or thousandths (filter engine)
    int phase, count, done, total;
    Report expected;
  };
  // The result is the unit times the phase plus the share of the phase done. Phase 2 of 5 at 50 of
  // 100 gives 2 * 1000 + 500 = 2500 of 5000. Renderers use a unit of 1000000, but 3000 such phases
  // would overflow an int, so the unit drops to 2147483647 / 3000 = 715827 and the total becomes
  // 2147481000.
  const Case cases[] = {
      {"phase 2 of 5 halfway", false, 2, 5, 50, 100, {2500, 5000, 1}},
      {"phase beyond the count is the last", false, 7, 3, 0, 10, {2000, 3000, 1}},
      {"negative phase is the first", false, -1, 3, 10, 10, {1000, 3000, 1}},
      {"total 0 counts as 1", false, 0, 2, 5, 0, {1000, 2000, 1}},
      {"done past the total is clamped", false, 1, 2, 300, 100, {2000, 2000, 1}},
      {"renderer phase 1 of 5", true, 1, 5, 50, 100, {1500000, 5000000, 1}},
      {"renderer with 3000 phases", true, 0, 3000, 1, 1, {715827, 2147481000, 1}},
      {"renderer negative phase", true, -1, 3000, 0, 1, {0, 2147481000, 1}},
      {"renderer phase beyond", true, 5000, 3000, 1, 1, {2147481000, 2147481000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgressRecorder recorder;
    const FilterProgress mapper = c.renderer ? phase_progress(&recorder.progress, c.phase, c.count)
                                             : filter_progress_phase(&recorder.progress, c.phase, c.count);
    // The callback is called directly, without the clamping of report_filter_progress, so the
    // mapper itself has to cope with a total of 0 or 300 done of 100.
    EXPECT_TRUE(mapper.callback(c.done, c.total, FilterProgressStage::convolution));
    EXPECT_EQ(recorder.reports, std::vector<Report>{c.expected});
  }
}

// A mapper runs inside another report, so it hands the refusal back as false. The exception comes
// from report_filter_progress, at the outer call.
TEST(FilterProgress, MapperPassesTheAnswerBackWithoutThrowing) {
  test::ProgressRecorder recorder;
  recorder.cancel_at = 0;
  const FilterProgress mapper = filter_progress_phase(&recorder.progress, 0, 2);
  EXPECT_FALSE(mapper.callback(1, 2, FilterProgressStage::rows));
  EXPECT_THROW(report_filter_progress(&mapper, 1, 2, FilterProgressStage::rows), FilterCancelled);
}

}  // namespace
}  // namespace kestro
