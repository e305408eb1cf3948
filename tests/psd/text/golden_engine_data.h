// The EngineData that the type-tool writer generates for the text "Hi" in one Arial 36 black
// run, horizontal, anti-alias 3: written out from the fixed fragments of the format.
#pragma once

#include <string>

namespace kestro::psd::test {

// Point text, or box text with the box bounds given as "left top right bottom" in the %f
// form.
inline std::string golden_hi_engine_data(const std::string& box_bounds = "") {
  using namespace std::string_literals;
  // Written in two places below, on the shape and on its /Base, and it has to agree with the
  // ShapeType inside shape. An empty box_bounds selects point text.
  const std::string type = box_bounds.empty() ? "0" : "1";
  const std::string shape = box_bounds.empty() ? "/ShapeType 0 /PointBase [ 0.0 0.0 ]"
                                               : "/ShapeType 1 /BoxBounds [ " + box_bounds + " ]";
  const std::string adjustments = "<< /Axis [ 1.0 0.0 1.0 ] /XY [ 0.0 0.0 ] >>";
  // Used three times: for the one paragraph run and in both copies of the resources.
  const std::string paragraph =
      "<< /Justification 0 /FirstLineIndent 0.0 /StartIndent 0.0 /EndIndent 0.0 /SpaceBefore 0.0 "
      "/SpaceAfter 0.0 /AutoHyphenate true /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2 "
      "/ConsecutiveHyphens 8 /Zone 36.0 /WordSpacing [ 0.8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] "
      "/GlyphSpacing [ 1.0 1.0 1.0 ] /AutoLeading 1.2 /LeadingType 0 /Hanging false /Burasagari false "
      "/KinsokuOrder 0 /EveryLineComposer false >>";
  // The leading follows from the size: 36 x 1.2 = 43.2, with the 1.2 from the paragraph's
  // /AutoLeading. /Font 1 counts from zero and so names Arial, the second entry of the /FontSet
  // below. Size, leading and colour components are spelled with six decimals, unlike the fixed
  // numbers around them.
  const std::string style =
      "<< /Font 1 /FontSize 36.000000 /FauxBold false /FauxItalic false /AutoLeading true /Leading "
      "43.200000 /AutoKerning true /Kerning 0 /FillColor << /Type 1 /Values [ 1.0 0.000000 0.000000 "
      "0.000000 ] >> >>";
  // UTF-16BE after the mark FE FF. The s suffix keeps the zero bytes; a plain literal would be cut
  // at the first one. An octal escape takes up to three digits, so \0 works here because no digit
  // from 0 to 7 follows it.
  const std::string normal_rgb = "(\xFE\xFF\0N\0o\0r\0m\0a\0l\0 \0R\0G\0B)"s;
  // Written out twice at the end, once as /ResourceDict and once as /DocumentResources, so a
  // change here alters both.
  const std::string resources =
      "<< /KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 "
      "/ParagraphSheetSet [ << /Name " + normal_rgb + " /DefaultStyleSheet 0 /Properties " + paragraph +
      " >> ] /StyleSheetSet [ << /Name " + normal_rgb + " /StyleSheetData " + style +
      " >> ] /FontSet [ << /Name (\xFE\xFF\0A\0d\0o\0b\0e\0I\0n\0v\0i\0s\0F\0o\0n\0t)"s +
      " /Script 0 /FontType 0 /Synthetic 0 >> << /Name (\xFE\xFF\0A\0r\0i\0a\0l)"s +
      " /Script 0 /FontType 1 /Synthetic 0 >> ] /SuperscriptSize 0.583 /SuperscriptPosition 0.333 "
      "/SubscriptSize 0.583 /SubscriptPosition 0.333 /SmallCapSize 0.7 >>";
  // The stored text is "Hi" plus a closing CR, which is why both /RunLengthArray entries are 3 and
  // not 2. The s suffix matters here too, as this piece holds zero bytes.
  return "<<\n/EngineDict <<\n/Editor << /Text (\xFE\xFF\0H\0i\0\r) >>\n"s +
         "/ParagraphRun << /DefaultRunData << /ParagraphSheet << /DefaultStyleSheet 0 /Properties << >> >> "
         "/Adjustments " + adjustments + " >> /RunArray [ << /ParagraphSheet << /DefaultStyleSheet 0 /Properties " +
         paragraph + " >> /Adjustments " + adjustments + " >> ] /RunLengthArray [ 3 ] /IsJoinable 1 >>\n" +
         "/StyleRun << /DefaultRunData << /StyleSheet << /StyleSheetData << >> >> >> /RunArray [ << /StyleSheet "
         "<< /StyleSheetData " + style + " >> >> ] /RunLengthArray [ 3 ] /IsJoinable 2 >>\n" +
         "/GridInfo << /GridIsOn false /ShowGrid false /GridSize 18.0 /GridLeading 22.0 /GridColor << /Type 1 "
         "/Values [ 1.0 0.0 0.0 1.0 ] >> /GridLeadingFillColor << /Type 1 /Values [ 1.0 0.0 0.0 1.0 ] >> "
         "/AlignLineHeightToGridFlags false >>\n/AntiAlias 3 /UseFractionalGlyphWidths true\n" +
         "/Rendered << /Version 1 /Shapes << /WritingDirection 0 /Children [ << /ShapeType " + type + " /Procession 0 "
         "/Lines << /WritingDirection 0 /Children [ ] >> /Cookie << /Photoshop << " + shape + " /Base << /ShapeType " + type +
         " /TransformPoint0 [ 1.0 0.0 ] /TransformPoint1 [ 0.0 1.0 ] "
         "/TransformPoint2 [ 0.0 0.0 ] >> >> >> >> ] >> >>\n>>\n/ResourceDict " + resources +
         "\n/DocumentResources " + resources + "\n>>";
}


}  // namespace kestro::psd::test
