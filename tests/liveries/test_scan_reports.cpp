// The scan's report files: their line forms, order and count lines, the
// removal of the previous scan's files, and the correction of the scanned
// liveries from the aircraft database.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "liveries/scan_reports.h"
#include "test_livery_scan_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::fileLines;

// Adds nothing to LiveryScanTest; the derived type gives these tests a suite name of their own on
// top of that fixture's set-up.
class ScanReportsTest : public test::LiveryScanTest {};

TEST_F(ScanReportsTest, NoFindingsWriteNoFile) {
  // The folder has to be gone beforehand, or the later check could not tell whether the call
  // created it without having anything to put in it.
  fs::remove_all("output/errors");
  lf_writeScanReports();
  EXPECT_TRUE(logHasLine("No errors"));
  EXPECT_TRUE(logHasLine("Information:"));
  EXPECT_FALSE(logContains("Errors:"));
  EXPECT_FALSE(fs::exists("output/errors"));
  EXPECT_FALSE(fs::exists(noFltsimSectionFile));
  EXPECT_FALSE(fs::exists(airlineModelConversionsFile));
}

TEST_F(ScanReportsTest, ListsAreSortedWrittenAndCounted) {
  fs::remove_all("output/errors");
  // Entries go in against their sorted order, so a file in arrival order cannot pass for a sorted
  // one. The fixes are the exception: they go in as z, a and have to come out as z, a.
  lf_addInvalidAirline("XYZ", "b/aircraft.cfg", "[fltsim.1]");
  lf_addInvalidAirline("ABCD", "a/aircraft.cfg", "[fltsim.0]");
  lf_addInvalidModel("Q400", "c/aircraft.cfg");
  lf_addFix("Model fix: z");
  lf_addFix("Model fix: a");
  lf_addInvalidCfgFile("second");
  lf_addInvalidCfgFile("first");
  // This text is added twice on purpose: the file holds it once, while the count line further down
  // still says 3.
  lf_addIncompleteSection("same line");
  lf_addIncompleteSection("other line");
  lf_addIncompleteSection("same line");
  lf_addNoFltsimSection("z/aircraft.cfg");
  lf_addNoFltsimSection("a/sim.cfg");
  lf_writeScanReports();

  // The code is padded so that "in" starts in the same column for each entry: ABCD is followed by
  // nine blanks, XYZ by ten.
  EXPECT_EQ(fileLines(invalidAirlineCodesFile),
            (std::vector<std::string>{"ABCD         in a/aircraft.cfg [fltsim.0]",
                                      "XYZ          in b/aircraft.cfg [fltsim.1]"}));
  EXPECT_EQ(fileLines(invalidAircraftCodesFile), std::vector<std::string>{"Q400             in c/aircraft.cfg"});
  EXPECT_EQ(fileLines(fixesFile), (std::vector<std::string>{"Model fix: z", "Model fix: a"})) << "arrival order";
  EXPECT_EQ(fileLines(invalidAircraftCfgFilesFile), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(fileLines(incompleteSectionsFile), (std::vector<std::string>{"other line", "same line"}));
  EXPECT_EQ(fileLines(noFltsimSectionFile), (std::vector<std::string>{"a/sim.cfg", "z/aircraft.cfg"}));

  EXPECT_TRUE(logHasLine("Errors:"));
  EXPECT_TRUE(logHasLine("2 invalid airline codes, see output/errors/InvalidAirlineCodes.txt"));
  // A count of one takes the singular "code"; the other count lines here use the plural.
  EXPECT_TRUE(logHasLine("1 invalid model code, see output/errors/InvalidAircraftCodes.txt"));
  EXPECT_TRUE(logHasLine("2 code fixes, see output/errors/Fixes.txt"));
  EXPECT_TRUE(logHasLine("2 invalid aircraft.cfg files, see output/errors/InvalidAircraftCfgFiles.txt"));
  // The count is that of the lines added, repeats included, so it says 3 although the file has two
  // lines.
  EXPECT_TRUE(logHasLine("3 incomplete [fltsim.x] sections, see output/errors/IncompleFltsimSections.txt"));
  EXPECT_TRUE(logHasLine("2 empty aircraft.cfg files, see output/info/AircraftCfgWithNoFltsimSection.txt"));
  const std::string log = logText();
  // First positions show the order of the blocks: errors, then information. A missing
  // "Information:" would be found at npos, the largest value; it would pass as the right-hand side
  // but fail the last comparison as the left-hand side.
  EXPECT_LT(log.find("Errors:"), log.find("invalid airline"));
  EXPECT_LT(log.find("incomplete [fltsim.x]"), log.find("Information:"));
  EXPECT_LT(log.find("Information:"), log.find("empty aircraft.cfg"));

  lf_clearScanLists();
  // Sizes cannot be negative, so a sum of zero means that each of these six lists is empty.
  // conversionLines is not part of the sum.
  EXPECT_EQ(invalidAirlineLines.size() + invalidModelLines.size() + fixLines.size() + invalidCfgFileLines.size() +
                incompleteSectionLines.size() + noFltsimSectionLines.size(),
            0u);
}

TEST_F(ScanReportsTest, AFileThatCannotBeWrittenIsNamedInTheLog) {
  // Opening a directory for writing fails, so this forces the write error without changing
  // permissions.
  fs::create_directories(invalidAircraftCodesFile);  // a folder in the file's place
  lf_addInvalidModel("Q400", "c/aircraft.cfg");
  lf_writeScanReports();
  EXPECT_TRUE(logContains("Error writing file output/errors/InvalidAircraftCodes.txt"));
  // The count line is still logged after the failed write.
  EXPECT_TRUE(logHasLine("1 invalid model code, see output/errors/InvalidAircraftCodes.txt"));
}

TEST_F(ScanReportsTest, RemovalOfThePreviousScan) {
  for (const fs::path* file : {&invalidAirlineCodesFile, &invalidAircraftCodesFile, &fixesFile,
                               &invalidAircraftCfgFilesFile, &incompleteSectionsFile, &inlineRegcodesFile,
                               &noFltsimSectionFile, &airlineModelConversionsFile}) {
    test::writeFile(*file, "old\n");
  }
  test::writeFile("output/LiveriesScanned.xml", "<liveries/>");
  test::writeFile("output/errors/mine.txt", "keep\n");
  lf_removeScanFiles();
  for (const fs::path* file : {&invalidAirlineCodesFile, &invalidAircraftCodesFile, &fixesFile,
                               &invalidAircraftCfgFilesFile, &incompleteSectionsFile, &inlineRegcodesFile,
                               &noFltsimSectionFile}) {
    EXPECT_FALSE(fs::exists(*file)) << *file;
  }
  EXPECT_TRUE(fs::exists("output/LiveriesScanned.xml")) << "it stays until a scan replaces it";
  EXPECT_TRUE(fs::exists("output/errors/mine.txt"));
  EXPECT_TRUE(fs::exists(airlineModelConversionsFile)) << "the conversions of an earlier scan stay";
  EXPECT_TRUE(logContains("problems with removing previous files: "));

  // Nothing left to remove: the folder goes, and a missing file is no error.
  fs::remove("output/errors/mine.txt");
  lf_removeScanFiles();
  EXPECT_FALSE(fs::exists("output/errors"));
  lf_removeScanFiles();
  const std::string log = logText();
  EXPECT_EQ(log.find("problems with removing previous files"), log.rfind("problems with removing previous files"))
      << "only the first removal failed";
}

TEST_F(ScanReportsTest, CorrectionsFromTheDatabase) {
  const std::string title = "Lufthansa Cityline";
  // The last field is the cargo flag. The rows cover a livery wrong in three fields, one that
  // already agrees, one with a wrong airline, one without a registration and one whose
  // registration is not found.
  liveriesList = {
      {"DLH", "A321", title, "D-AIPA", 1, true},   // operator CLH, type A320, passenger
      {"FDX", "MD11", "FedEx", "N12345", 1, true},  // as in the database
      {"PVT", "C172", "Club", "N172S", 1, false},   // airline XYZ
      {"ZZZ", "A320", "Generic", "", 1, false},
      {"KLM", "B738", "Unknown reg", "PH-ZZZ", 1, false},
  };
  lf_applyDbaseCorrections();
  const LiveryList expected{
      {"CLH", "A320", title, "D-AIPA", 1, false}, {"FDX", "MD11", "FedEx", "N12345", 1, true},
      {"XYZ", "C172", "Club", "N172S", 1, false}, {"ZZZ", "A320", "Generic", "", 1, false},
      {"KLM", "B738", "Unknown reg", "PH-ZZZ", 1, false},
  };
  EXPECT_EQ(liveriesList, expected);
  // The title is padded to 80 columns: 18 characters and 62 blanks here, 4 and 76 for "Club"
  // below.
  const std::string padded = title + std::string(80 - title.size(), ' ');
  // Each changed field gets its own line, in the order cargo, airline, model, and the liveries
  // follow their order in the list.
  EXPECT_EQ(conversionLines, (std::vector<std::string>{
                                 padded + " D-AIPA cargo true => false",
                                 padded + " D-AIPA airl DLH => CLH",
                                 padded + " D-AIPA model A321 => A320",
                                 "Club" + std::string(76, ' ') + " N172S airl PVT => XYZ",
                             }));
  lf_writeScanReports();
  EXPECT_EQ(fileLines(airlineModelConversionsFile), conversionLines);
  // The figure counts conversion lines: three for D-AIPA and one for N172S make 4, though two
  // liveries changed.
  EXPECT_TRUE(
      logHasLine("4 liveries updated with real live data from dbase, see output/info/AirlineModelConversions.txt"));
}

TEST_F(ScanReportsTest, ListsTakeLinesFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) lf_addIncompleteSection(fmt::format("{} {}", t, i));
    });
  }
  // The list is read after all threads have ended, so its size needs no lock. Eight threads with
  // 100 lines each must give 800; a lost insertion would show as a smaller number.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(incompleteSectionLines.size(), 800u);
}

}  // namespace
}  // namespace qhv
