// The regcode processing: the scanned liveries' own ATC ids with their clash
// report, the AIG codes and the user's files merged over them with
// OfflineRegcodes.txt, the special liveries, the "don't use" titles, and the
// line-list writer the scan reports share.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "foundation/data_file_decrypt.h"
#include "liveries/scan_reports.h"
#include "test_livery_indexes_support.h"

namespace qhv {
namespace {

using test::livery;
using test::LiveryWorkTest;
namespace fs = std::filesystem;

using RegcodeTest = LiveryWorkTest;

// Most tests put the AIG codes and the user's file in place first, then index a small set of
// installed liveries, which also fills the map from registration to title, the special liveries
// and the reports. The inputs must exist before indexing, because the merge runs as part of it. A
// few tests call the merge, the reader of titles not to use, or the line writer directly. Results
// are checked in the shared lists and in the exact text of the report files, including their
// singular and plural forms.
std::vector<LiveryData> lf_installed() {
  return {livery("DLH", "A320", "Lufthansa A320"), livery("DLH", "A321", "Lufthansa A321"),
          livery("KLM", "B744", "KLM B744 Combi")};
}

// A line holds a title, then its registrations after a semicolon, separated by commas. A line with
// a title alone marks a livery not to be used. The path is relative, so it depends on the
// fixture's working folder.
void lf_writeUserFile(const std::string& text) { test::writeFile("input/my_regcodes/mine.txt", text); }

// The first livery in list order keeps a registration. The second with D-AIXX is only reported and
// does not replace it, so the one clash gives one report line and a count of 1.
TEST_F(RegcodeTest, FirstScannedLiveryKeepsItsAtcIdAndClashesAreReported) {
  indexLiveries({livery("DLH", "A320", "Lufthansa A320 a", false, "D-AIXX"),
                 livery("DLH", "A320", "Lufthansa A320 b", false, "D-AIXX"),
                 livery("DLH", "A321", "Lufthansa A321", false, "D-AISA")});

  EXPECT_EQ(regcodeLiveries.at("D-AIXX"), "Lufthansa A320 a");
  EXPECT_EQ(regcodeLiveries.at("D-AISA"), "Lufthansa A321");
  EXPECT_EQ(test::readFile(inlineRegcodesFile), "D-AIXX 'Lufthansa A320 b' => already in use by 'Lufthansa A320 a'\n");
  EXPECT_TRUE(logHas("1 in-line regcode clashes, see 'output/errors/InlineRegcodes.txt'"));
}

// The report file is created only when there is something to report.
TEST_F(RegcodeTest, NoClashWritesNoInlineReport) {
  indexLiveries({livery("DLH", "A320", "Lufthansa A320", false, "D-AIPA")});
  EXPECT_EQ(regcodeLiveries.size(), 1u);
  EXPECT_FALSE(fs::exists(inlineRegcodesFile));
  EXPECT_EQ(logCount("in-line regcode clashes"), 0u);
}

TEST_F(RegcodeTest, LiveryMissingFromTheIndexIsReported) {
  // Out of order, the second BAW group is dropped by the index build.
  liveriesList = {livery("BAW", "A319", "British Airways A319"), livery("DLH", "A320", "Lufthansa A320"),
                  livery("BAW", "A319", "British Airways A319 G-EUPA", false, "G-EUPA")};
  // Indexing needs the liveries of one airline and type to stand together. The second BAW A319
  // group is not in the index, so its registration is left out of the map too, which would
  // otherwise name a livery that cannot be found.
  gf_indexLiveriesList();
  EXPECT_FALSE(regcodeLiveries.contains("G-EUPA"));
  EXPECT_EQ(test::readFile(inlineRegcodesFile),
            "==> [BAW A319] G-EUPA 'British Airways A319 G-EUPA' not available, system error, should not happen?\n");
}

TEST_F(RegcodeTest, UserFileOverridesAigCodesAndReservesSpecialLiveries) {
  // Must come before indexing, which decrypts and merges this file.
  encryptFixture("AIG-regcodes.xml", aigRegcodesEncPath);
  // One registration alone reserves its livery; two do not.
  lf_writeUserFile("Lufthansa A321;D-AIPB,D-AIPZ\nNot Installed;D-XXXX\nKLM B744 Combi;PH-BFA;#\n");
  indexLiveries(lf_installed());

  // The AIG file is merged first and the user's files second, so the user's choice wins: D-AIPB
  // moves from the A320 to the A321 and counts as replaced, not as new. D-XXXX is not counted,
  // because its livery is not installed.
  EXPECT_EQ(test::readFile(offlineRegcodesFile),
            "Processing file input/AIG-regcodes.xml\n"
            "3 new regcodes added, 1 regcode defined as special\n"
            "Processing files in input/my_regcodes\n"
            "   regcode D-AIPB for 'Lufthansa A321', instead of the same for 'Lufthansa A320'\n"
            "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special\n");
  EXPECT_EQ(regcodeLiveries.at("D-AIPB"), "Lufthansa A321");
  EXPECT_EQ(regcodeLiveries.at("D-AIPZ"), "Lufthansa A321");
  EXPECT_EQ(regcodeLiveries.at("D-AIPC"), "Lufthansa A320");
  EXPECT_EQ(regcodeLiveries.at("PH-BFA"), "KLM B744 Combi");
  EXPECT_FALSE(regcodeLiveries.contains("D-AICA")) << "Condor A320 is not installed";
  EXPECT_FALSE(regcodeLiveries.contains("D-XXXX"));
  // The A321 is first because the AIG merge reserved it. The user's line for it has two
  // registrations and would not have done so.
  EXPECT_EQ(std::vector<std::string>(specialLiveries.begin(), specialLiveries.end()),
            (std::vector<std::string>{"Lufthansa A321", "KLM B744 Combi"}));
  // Special titles are the index's own texts.
  EXPECT_EQ(specialLiveries[0].data(), liveryIndexes.airlineIndex.at("DLH").at("A321")[0].title.data());
  EXPECT_TRUE(logHas("Offline regcode files processed, results can be found in 'output/info/OfflineRegcodes.txt'"));
  EXPECT_TRUE(logHas("2 special liveries"));
  // 3 from the AIG file plus 2 new ones from the user. The replaced D-AIPB was already among the
  // 3.
  EXPECT_TRUE(logHas("5 registration codes"));
  EXPECT_FALSE(fs::exists(aigRegcodesXmlFile)) << "the decrypted codes must not stay behind";
}

// Without decryptable AIG codes the user's own files were once never merged,
// and an older OfflineRegcodes.txt stayed.
TEST_F(RegcodeTest, WithoutAigCodesTheUserFilesAreMergedAlone) {
  lf_writeUserFile("Lufthansa A321;D-AIPB\n");
  test::writeFile(offlineRegcodesFile, "from an earlier start\n");
  indexLiveries(lf_installed());
  EXPECT_EQ(regcodeLiveries.size(), 1u);
  EXPECT_EQ(regcodeLiveries.at("D-AIPB"), "Lufthansa A321");
  EXPECT_EQ(std::vector<std::string>(specialLiveries.begin(), specialLiveries.end()),
            std::vector<std::string>{"Lufthansa A321"});
  // D-AIPB counts as new here, since no AIG entry came before it. There is no AIG heading either.
  EXPECT_EQ(test::readFile(offlineRegcodesFile),
            "Processing files in input/my_regcodes\n1 new regcode added, 1 regcode defined as special\n");
  // The failed decryption is logged once and does not stop the user's files from being merged.
  EXPECT_EQ(logCount("gf_streamDecrypt exception"), 1u);
}

// With no user files, the heading for their folder is left out as well.
TEST_F(RegcodeTest, EmptyUserFolderLeavesOnlyTheAigLines) {
  encryptFixture("AIG-regcodes.xml", aigRegcodesEncPath);
  indexLiveries(lf_installed());
  EXPECT_EQ(test::readFile(offlineRegcodesFile),
            "Processing file input/AIG-regcodes.xml\n3 new regcodes added, 1 regcode defined as special\n");
}

// The line with four fields is an error, but reading goes on with the next line, so PH-BFA is
// still merged.
TEST_F(RegcodeTest, ErrorsInUserFilesAreShownAndTheRestIsMerged) {
  encryptFixture("AIG-regcodes.xml", aigRegcodesEncPath);
  lf_writeUserFile("a;b;c;d\nKLM B744 Combi;PH-BFA\n");
  indexLiveries(lf_installed());
  EXPECT_TRUE(logHas("There were errors processing the regcode files in folder 'input/my_regcodes', see Log.txt"));
  EXPECT_EQ(regcodeLiveries.at("PH-BFA"), "KLM B744 Combi");
}

// The text decrypts correctly but its XML breaks off inside a tag, so this covers a parsing
// failure, not a failed decryption.
TEST_F(RegcodeTest, UnreadableAigDocumentIsNotedInTheReport) {
  encryptText("<AIG-regcodes><livery title=\"Lufthansa A320\" reg=\"D-AIPB\"", aigRegcodesEncPath);
  indexLiveries(lf_installed());
  const std::string report = test::readFile(offlineRegcodesFile);
  EXPECT_NE(report.find("There were errors processing the AIG-regcode file 'input/AIG-regcodes.xml', see Log.txt\n"),
            std::string::npos)
      << report;
}

// One call of the merge and the summary line it must leave at the end of the report.
struct MergeCase {
  const char* name;
  std::vector<RegcodeEntry> entries;
  std::string lastLine;
};

TEST_F(RegcodeTest, MergeCountLine) {
  indexLiveries(lf_installed());
  // The order matters, as each case builds on the map left by those before it. "The same again"
  // finds D-AIPA already with the same title and counts nothing. In the last case D-AISA and
  // D-AISB move from the A321 to the KLM livery, giving 2 replaced, while the entry without
  // registrations and the one not installed add nothing.
  const std::vector<MergeCase> cases{
      {"one new", {{"Lufthansa A320", {"D-AIPA"}, false}}, "1 new regcode added"},
      {"the same again", {{"Lufthansa A320", {"D-AIPA"}, false}}, "0 new regcodes added"},
      {"two new and special",
       {{"Lufthansa A321", {"D-AISA", "D-AISB"}, true}},
       "2 new regcodes added, 1 regcode defined as special"},
      {"two replaced",
       {{"KLM B744 Combi", {"D-AISA", "D-AISB"}, false}, {"Lufthansa A321", {}, true}, {"Nowhere", {"X-1"}, true}},
       "0 new regcodes added, 2 regcodes replaced"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that the last line can only come from this case's merge.
    regcodeReportLines.clear();
    lf_mergeRegcodes(c.entries);
    ASSERT_FALSE(regcodeReportLines.empty());
    EXPECT_EQ(regcodeReportLines.back(), c.lastLine);
  }
  // The one special livery is the A321 from the third case. It stays reserved although both its
  // registrations have moved away.
  EXPECT_EQ(specialLiveries.size(), 1u) << "entries without registrations or not installed reserve nothing";
}

// The AIG title comes first, then the user's in file order. The line with a registration is a
// regcode entry and adds no title to the list.
TEST_F(RegcodeTest, DontUseTitlesComeFromBothSources) {
  encryptFixture("AIG-regcodes.xml", aigRegcodesEncPath);
  lf_writeUserFile("Skip Me\nLufthansa A320;D-AIPA\nAlso skip\n");
  lf_readDontUseTitles();
  EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"Broken A319", "Skip Me", "Also skip"}));
  EXPECT_TRUE(logHas("1 don't use title read"));
  EXPECT_TRUE(logHas("2 don't use titles read from files in input/my_regcodes"));
  // The reader decrypts the codes to a plain XML file and removes it when done.
  EXPECT_FALSE(fs::exists(aigRegcodesXmlFile));

  // Without the AIG codes the user's titles still count.
  dontUseTitles.clear();
  fs::remove(aigRegcodesEncPath);
  lf_readDontUseTitles();
  EXPECT_EQ(dontUseTitles, (std::vector<std::string>{"Skip Me", "Also skip"}));
}

// The carriage return and the UTF-8 bytes must come out unchanged, with a single line feed after
// each line, including empty ones and the last.
TEST_F(RegcodeTest, LineListIsWrittenByteForByte) {
  const std::vector<std::string> lines{"first", "", "with\rreturn", "\xC3\xA9t\xC3\xA9"};
  ASSERT_TRUE(lf_writeLineList(lines, "list.txt"));
  EXPECT_EQ(test::readFile("list.txt"), "first\n\nwith\rreturn\n\xC3\xA9t\xC3\xA9\n");
  ASSERT_TRUE(lf_writeLineList({"short"}, "list.txt"));
  EXPECT_EQ(test::readFile("list.txt"), "short\n") << "an existing file is truncated";
  // A missing folder is not created, and the failure is told by the return value.
  EXPECT_FALSE(lf_writeLineList(lines, "no/such/folder/list.txt"));
}

}  // namespace
}  // namespace qhv
