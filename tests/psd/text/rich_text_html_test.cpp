// Tests of the rich-text HTML handed to the host's text editor.
#include "psd/text/rich_text_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro::psd {
namespace {

const std::string kHead =
    "<!DOCTYPE HTML><html><head><meta name=\"qrichtext\" content=\"1\" /></head><body "
    "style=\"margin:0px;\"><p style=\"margin:0px; text-align:";
const std::string kTail = "</p></body></html>";

PsdTextStyleRun html_run_over(std::int32_t start, std::int32_t length) {
  PsdTextStyleRun run;
  run.start = start;
  run.length = length;
  return run;
}

std::string span_open(const std::string& family = "Arial", const std::string& size = "36",
                      const std::string& extra = "", const std::string& color = "#000000") {
  return "<span style=\" font-family:'" + family + "'; font-size:" + size + "px;" + extra +
         " color:" + color + ";\">";
}

TEST(RichTextHtml, FixedFrameAndAlignment) {
  EXPECT_EQ(kHead.size(), 130u);
  EXPECT_EQ(html_from_text_runs("abc", {}, {}), kHead + "left;\">" + kTail);
  std::vector<PsdTextParagraphRun> paragraphs(2);
  paragraphs[0].justification = 3;
  paragraphs[1].justification = 1;
  EXPECT_EQ(html_from_text_runs("", {}, paragraphs), kHead + "justify;\">" + kTail);
  for (const int justified : {4, 5, 6}) {
    paragraphs[0].justification = justified;
    EXPECT_EQ(html_from_text_runs("", {}, paragraphs), kHead + "justify;\">" + kTail) << justified;
  }
}

TEST(RichTextHtml, RunsWriteTheirOwnCharactersEscaped) {
  PsdTextStyleRun styled = html_run_over(0, 8);
  styled.font_size = 1.4;
  styled.bold = true;
  styled.italic = true;
  styled.color = {255, 128, 0};
  // Units: < & " ' TAB CR LF at 0..6, the astral character at 7 and 8, x at 9. A run from
  // unit 8 starts inside the astral character, which belongs to the run holding unit 7.
  const std::vector<PsdTextStyleRun> runs{styled, html_run_over(3, 0), html_run_over(2, 4), html_run_over(8, 2)};
  const std::string text = "<&\"'\t\r\n\xF0\x9F\x98\x80x";
  const std::string html = html_from_text_runs(text, runs, {});
  EXPECT_EQ(html, kHead + "left;\">" +
                      span_open("Arial", "1", " font-weight:700; font-style:italic;", "#ff8000") +
                      "&lt;&amp;&quot;'\t\r<br />\xF0\x9F\x98\x80</span>" + span_open() + "</span>" +
                      span_open() + "&quot;'\t\r</span>" + span_open() + "x</span>" + kTail);
}

TEST(RichTextHtml, SizesRoundAndBadBytesBecomeQuestionMarks) {
  const struct {
    double size;
    const char* written;
  } cases[] = {{0.4, "1"}, {1.4, "1"}, {1.5, "2"}, {36.5, "37"}};
  for (const auto& c : cases) {
    PsdTextStyleRun run = html_run_over(0, 2);
    run.font_size = c.size;
    EXPECT_EQ(html_from_text_runs("a\xFF", {&run, 1}, {}),
              kHead + "left;\">" + span_open("Arial", c.written) + "a?</span>" + kTail);
  }
}

// The family comes from the file and sits in a quoted attribute of markup the host parses:
// nothing in it may end the CSS string, the attribute or the tag.
TEST(RichTextHtml, FontFamilyCannotBreakOutOfTheAttribute) {
  PsdTextStyleRun run = html_run_over(0, 1);
  run.font_family = "O'Brien\\\"><script>&";
  const std::string html = html_from_text_runs("a", {&run, 1}, {});
  EXPECT_EQ(html, kHead + "left;\">" + span_open("O\\'Brien\\\\&quot;&gt;&lt;script&gt;&amp;") +
                      "a</span>" + kTail);
}

TEST(RichTextHtml, ManyRunsOverALongTextStayProportional) {
  // Each run writes its own character only; a walk from the text's start for every run
  // would take 10^10 steps here.
  const std::string text(100000, 'x');
  std::vector<PsdTextStyleRun> runs;
  for (std::int32_t i = 0; i < 100000; ++i) runs.push_back(html_run_over(i, 1));
  const std::string html = html_from_text_runs(text, runs, {});
  EXPECT_EQ(html.size(), kHead.size() + 7 + kTail.size() + runs.size() * (span_open().size() + 1 + 7));
}

}  // namespace
}  // namespace kestro::psd
