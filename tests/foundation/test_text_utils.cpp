// Trimming, comma lists, case-blind extensions, plural suffixes, number
// texts, log banners, XML attributes and names built from stems.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/text_utils.h"

namespace qhv {
namespace {

using Pieces = std::vector<std::string>;

// Blanks between words survive, and a text made only of trim characters becomes empty.
TEST(TextUtilsTest, TrimRemovesBlanksTabsAndLineEndsAtBothEndsOnly) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"abc", "abc"},
      {" \t\r\nabc def\t\n ", "abc def"},
      {"a \t b", "a \t b"},
      {" \t\r\n", ""},
      {"", ""},
      {"\vabc\f", "\vabc\f"},  // only the four trim characters count
  };
  for (const auto& c : cases) EXPECT_EQ(gf_trim(c.text), c.expected) << "'" << c.text << "'";
}

TEST(TextUtilsTest, SplitCutsAtEveryDelimiterAndTrimsThePieces) {
  // A text with n delimiters gives n + 1 pieces, so a lone comma gives two empty ones. Only the
  // empty text gives none: two blanks still count as one piece, which is then trimmed to nothing.
  // With ; as delimiter the comma is ordinary text.
  const struct {
    std::string text;
    char delimiter;
    Pieces expected;
  } cases[] = {
      {"X, Y ,,Z", ',', {"X", "Y", "", "Z"}},
      {"", ',', {}},
      {"a,b,", ',', {"a", "b", ""}},
      {",a", ',', {"", "a"}},
      {",", ',', {"", ""}},
      {"  ", ',', {""}},
      {" one piece ", ',', {"one piece"}},
      {"a;b , c", ';', {"a", "b , c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_split(c.text, c.delimiter), c.expected) << "'" << c.text << "'";
  EXPECT_EQ(gf_splitComma(" a ,b"), (Pieces{"a", "b"}));
}

TEST(TextUtilsTest, SplitToListKeepsBlanksAndMergesEqualNeighboursOnly) {
  using List = std::list<std::string>;
  // Pieces are compared untrimmed, so A and a blank followed by A stay apart. A,,,B has two empty
  // pieces side by side, which merge into one, while an A that returns after B is kept.
  const struct {
    std::string text;
    List expected;
  } cases[] = {
      {"A,A,B,A", {"A", "B", "A"}},
      {"A, A", {"A", " A"}},
      {"", {}},
      {"A,,,B", {"A", "", "B"}},
      {"A,", {"A", ""}},
      {"B,B,B", {"B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_splitToList(c.text), c.expected) << "'" << c.text << "'";
}

TEST(TextUtilsTest, TidyCommaListRemovesBlanksAroundPiecesOnlyWhenThereAreAny) {
  // Empty pieces are kept, so A, ,B still has three places after tidying. Blanks inside a piece,
  // as in Air Berlin, are left alone.
  const struct {
    std::string text, expected;
  } cases[] = {
      {"A , B", "A,B"},
      {"A,B", "A,B"},
      {" Air Berlin ,\tKLM\r\n", "Air Berlin,KLM"},
      {"A,,B", "A,,B"},
      {"A, ,B", "A,,B"},
      {"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The function changes its argument in place and the cases are const, so each one works on a
    // copy.
    std::string text = c.text;
    gf_tidyCommaList(text);
    EXPECT_EQ(text, c.expected) << "'" << c.text << "'";
  }
}

TEST(TextUtilsTest, EqualsUpperUpperCasesOnlyTheSecondTextsAsciiLetters) {
  // The comparison is lopsided: only the second text is upper-cased. With abc on both sides it
  // compares abc with ABC and fails, so callers must pass the first text in upper case.
  const struct {
    std::string upper, text;
    bool expected;
  } cases[] = {
      {".TXT", ".txt", true}, {".TXT", ".TxT", true}, {".XML", ".XML", true},
      {".TXT", ".TX", false}, {".TXT", ".txt ", false}, {".XML", ".txt", false},
      {"abc", "abc", false},                 // the first text is taken as already upper-case
      {"\xC3\x84", "\xC3\xA4", false},       // no case folding beyond ASCII
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_equalsUpper(c.upper, c.text), c.expected) << c.upper << " / " << c.text;
}

TEST(TextUtilsTest, PluralSuffixOfEachCountForm) {
  // Zero takes the s, while 1 and the negative counts tested here do not. The explicit types make
  // sure that each integer width is covered.
  EXPECT_EQ(gf_pluralS(int64_t{1}), "");
  EXPECT_EQ(gf_pluralS(int64_t{-3}), "");
  EXPECT_EQ(gf_pluralS(int64_t{0}), "s");
  EXPECT_EQ(gf_pluralS(std::numeric_limits<int64_t>::max()), "s");
  EXPECT_EQ(gf_pluralS(int32_t{1}), "");
  EXPECT_EQ(gf_pluralS(int32_t{-1}), "");
  EXPECT_EQ(gf_pluralS(int32_t{2}), "s");
  EXPECT_EQ(gf_pluralS(std::size_t{1}), "");
  EXPECT_EQ(gf_pluralS(std::size_t{0}), "s");
  // Converted to a signed 64-bit count this value would be -1 and lose its s.
  EXPECT_EQ(gf_pluralS(std::numeric_limits<std::size_t>::max()), "s");  // no negative unsigned counts
  EXPECT_EQ(gf_pluralS(std::vector<int>(3).size()), "s");
}

TEST(TextUtilsTest, FloatTextShowsOneDecimalOnlyForFractions) {
  // Whether a decimal is shown depends on the value before rounding: 0.04 has a fraction and so
  // gives 0.0, while 0 gives plain 0. Large whole numbers are written out without an exponent.
  const struct {
    float x;
    std::string expected;
  } cases[] = {
      {2.0f, "2"}, {2.5f, "2.5"}, {-3.0f, "-3"}, {0.0f, "0"}, {0.04f, "0.0"}, {1234567.0f, "1234567"}, {-0.75f, "-0.8"},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_floatText(c.x), c.expected) << c.x;
}

TEST(TextUtilsTest, StarBannerCentresTheTitleInAnEvenWidth) {
  // Half of the width 70, less one for the blank beside the title: 70 / 2 - 1 = 34.
  const std::string stars34(34, '*');
  // Width and extra are added first and the sum is then rounded up to even: 69 + 2 = 71 gives 72
  // stars. The title does not shorten the stars, so the first banner is 34 + 1 + 10 + 1 + 34 = 80
  // characters long, not 70. A title too long for the width drops the stars and the leading line
  // feed but keeps the trailing one.
  const struct {
    int width, extra;
    bool before, after;
    std::string title, expected;
  } cases[] = {
      {70, 0, false, false, "parameters", stars34 + " parameters " + stars34},
      {70, 10, false, false, "", std::string(80, '*')},
      {69, 0, false, false, "", std::string(70, '*')},  // one odd part: rounded up to even
      {69, 1, false, false, "", std::string(70, '*')},  // both odd: already even
      {69, 2, false, false, "", std::string(72, '*')},
      {10, 0, true, true, "", "\n" + std::string(10, '*') + "\n"},
      {10, 0, true, true, "abcdef", "\n**** abcdef ****\n"},  // w / 2 - 1 stars each side, whatever the title
      {10, 0, true, true, "abcdefgh", "abcdefgh\n"},  // too long: the title alone, no leading line feed
      {10, 0, false, false, "abcdefghijkl", "abcdefghijkl"},
      {0, 0, false, true, "", "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_starBanner(c.width, c.extra, c.before, c.after, c.title), c.expected)
        << c.width << "+" << c.extra << " '" << c.title << "'";
  }
}

TEST(TextUtilsTest, PercentRoundsHalvesAwayFromZero) {
  // 1 of 8 is 12.5 and becomes 13, its negative becomes -13, and 1 of 201 is just under one half
  // and becomes 0. A whole of zero or less gives 0 instead of a division, and results above 100
  // are not capped.
  const struct {
    int64_t part, whole;
    int expected;
  } cases[] = {
      {1, 3, 33}, {2, 3, 67}, {5, 0, 0}, {5, -2, 0}, {0, 7, 0}, {7, 7, 100}, {3, 2, 150},
      {1, 8, 13}, {-1, 8, -13}, {1, 200, 1}, {1, 201, 0}, {-2, 3, -67},
      {int64_t{1} << 40, int64_t{1} << 40, 100},  // large counts do not overflow
  };
  for (const auto& c : cases) EXPECT_EQ(gf_percent(c.part, c.whole), c.expected) << c.part << " of " << c.whole;
}

TEST(TextUtilsTest, PercentThatDoesNotFitAnIntThrows) {
  // 30,000,000 times 100 is 3,000,000,000, beyond the int maximum of 2,147,483,647.
  EXPECT_THROW(gf_percent(30'000'000, 1), std::range_error);
  EXPECT_THROW(gf_percent(-30'000'000, 1), std::range_error);
  // Here the part times 100 does not even fit 64 bits, and the result must still be an exception,
  // not a wrapped number.
  EXPECT_THROW(gf_percent(std::numeric_limits<int64_t>::max(), 1), std::range_error);
  // The largest part that fits for a whole of 1: one more would give 2,147,483,700.
  EXPECT_EQ(gf_percent(21'474'836, 1), 2'147'483'600);
}

TEST(TextUtilsTest, GetAttributeGivesTheTextOrEmptyWhenAbsent) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<stand name="A12" radius="" heading="271.5"/>)"));
  // A pugixml node is only a handle into its document, so doc has to outlive it.
  const pugi::xml_node stand = doc.child("stand");
  EXPECT_EQ(gf_getAttribute(stand, "name"), "A12");
  EXPECT_EQ(gf_getAttribute(stand, "heading"), "271.5");
  // An attribute that is present but empty looks the same as a missing one, so callers cannot tell
  // them apart by the result.
  EXPECT_EQ(gf_getAttribute(stand, "radius"), "");
  EXPECT_EQ(gf_getAttribute(stand, "missing"), "");
  EXPECT_EQ(gf_getAttribute(doc.child("none"), "name"), "");  // a null element has no attributes
}

TEST(TextUtilsTest, NamesAndPathsFromStems) {
  // The ending is simply appended to the stem, so folders in it are kept and an empty stem gives
  // the bare ending.
  EXPECT_EQ(gf_xmlName("dbase"), "dbase.xml");
  EXPECT_EQ(gf_xmlPath("airports/EGLL"), std::filesystem::path("airports/EGLL.xml"));
  EXPECT_EQ(gf_txtPath("output/info/scan"), std::filesystem::path("output/info/scan.txt"));
  EXPECT_EQ(gf_xmlName(""), ".xml");
  EXPECT_EQ(path_to_utf8(std::filesystem::path("liveries/Z\xC3\xBCrich \xE2\x9C\x88/aircraft.cfg")),
            "liveries/Z\xC3\xBCrich \xE2\x9C\x88/aircraft.cfg");
  // Takes a stem to a path and back to text, which shows that the two conversions agree.
  EXPECT_EQ(path_to_utf8(gf_xmlPath("LiveriesScanned")), "LiveriesScanned.xml");
}

TEST(TextUtilsTest, ConstantsHoldTheFourTrimCharactersAndAnEmptyText) {
  // Compares the whole sequence, so a change in the order of the characters fails here too,
  // although trimming does not depend on it.
  EXPECT_EQ(trimChars, std::string_view(" \t\n\r"));
  EXPECT_TRUE(emptyString.empty());
}

}  // namespace
}  // namespace qhv
