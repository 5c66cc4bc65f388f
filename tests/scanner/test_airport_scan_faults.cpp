// What can go wrong in an airports scan and what the user is then told:
// damaged BGL files in the tree, link, stand and zip files that cannot be
// written, folder links that lead back up, a file task that runs past its
// time; and the status line that shows the scan going on.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "scan_tree.h"
#include "scanner/scan_log.h"
#include "shell/status_line.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AirportScanTest;
using test::readFile;

// A folder that no rename can replace and no removal of files empties.
void lf_blockWithFolder(const fs::path& path) { test::writeFile(path / "keep", "x"); }

// Two damaged files and a sound one lie in separate folders; the scan must name both damaged ones
// and still generate EGLL.
TEST_F(AirportScanTest, DamagedFilesInTheTreeAreReportedAndTheScanGoesOn) {
  const fs::path addons = root() / "addons";
  // Cut inside its airport record, and a copy whose parking count lies.
  std::string lear = readFile(test::realBgl("LEAR_ADEX_ARV187.bgl"));
  // The headers survive the cut but the airport record does not: it starts at 0x1e0, which is 480,
  // and claims 14076 bytes, so it would end at 14556 in a file of 1000.
  test::writeFile(addons / "cut" / "LEAR_cut.bgl", lear.substr(0, 1000));
  test::Bytes eddf = test::airportBgl("EDDF", 3, 0);
  // The parking list closes the file, so its count is found from the end: three plain entries of
  // 36 bytes, then the 2-byte count before them. The file has 280 bytes, which gives 280 - 108 - 2
  // = 170. The 0xFFFF written there claims 65535 entries where 108 bytes follow.
  const std::size_t countAt = eddf.size() - 3 * 36 - 2;  // the parking list's entry count
  eddf[countAt] = 0xFF;
  eddf[countAt + 1] = 0xFF;
  test::writeBytes(addons / "flipped" / "EDDF.bgl", eddf);
  test::writeBytes(addons / "good" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  afolder0.value = addons.string();
  scan();

  const std::string report = reportText();
  EXPECT_NE(report.find(fmt::format("===> BGL file {}: the airport record at file offset 0x1e0 claims 14076 bytes, "
                                    "past the end of the file (1000 bytes), skipped",
                                    (addons / "cut" / "LEAR_cut.bgl").string())),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(fmt::format("===> BGL file {}: airport EDDF skipped, its record is damaged",
                                    (addons / "flipped" / "EDDF.bgl").string())),
            std::string::npos)
      << report;
  EXPECT_TRUE(reportHas("Generated EGLL.xml: 3 positions"));
  EXPECT_EQ(test::fileNames("airports/my_thirdparty"), std::vector<std::string>{"EGLL.xml"});
  // Log.txt has them too.
  EXPECT_NE(logText().find("==> BGL file " + (addons / "cut" / "LEAR_cut.bgl").string()), std::string::npos);
}

TEST_F(AirportScanTest, FailedWritesAreReportedAndNotCountedAsSuccess) {
  // The folder name makes Aerosoft the publisher of both files. Its archive list has EDDF but not
  // EGLL, so EDDF tries a link first and EGLL goes straight to a stand file.
  const fs::path addons = root() / "Aerosoft";
  test::writeBytes(addons / "EDDF.bgl", test::airportBgl("EDDF", 41, 0));
  test::writeBytes(addons / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  afolder0.value = addons.string();
  // EDDF's link file and EGLL's stand file cannot be written.
  lf_blockWithFolder("airports/my_thirdparty/EDDF.txt");
  // A non-empty folder stands where the file should go, so the write fails even for root, whom
  // permission bits would not stop.
  lf_blockWithFolder("airports/my_thirdparty/EGLL.xml");
  scan();

  EXPECT_TRUE(reportHas("===> Writing link file airports/my_thirdparty/EDDF.txt did not succeed")) << reportText();
  EXPECT_FALSE(reportHas("thirdparty airport EDDF linked to archive/thirdparty/Aerosoft/EDDF.xml"));
  // Not linked, EDDF is generated instead.
  EXPECT_TRUE(reportHas("Generated EDDF.xml: 41 positions"));
  EXPECT_TRUE(reportHas("===> Generating airports/my_thirdparty/EGLL.xml did not succeed"));
  // The one file is EDDF.xml; the failed link and the failed EGLL.xml are left out of the counts.
  EXPECT_NE(logText().find("Airports scan: 0 airports linked, 1 stand file generated"), std::string::npos);
  EXPECT_FALSE(fs::exists("airports/my_thirdparty/EDDF.txt.tmp"));
}

TEST_F(AirportScanTest, AFailedScanOfOnlyUnwritableFilesFindsNothing) {
  test::writeBytes(root() / "addons" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  afolder0.value = (root() / "addons").string();
  // The one airport in the tree cannot be written, so nothing is linked or generated and the
  // outcome is the same warning as for a tree without airports.
  lf_blockWithFolder("airports/my_thirdparty/EGLL.xml");
  scan();
  EXPECT_NE(logText().find("Warning: Scan has not found any add-on airports"), std::string::npos);
}

TEST_F(AirportScanTest, AZipThatCannotBeWrittenKeepsTheCopiesInTblo) {
  test::writeBytes(root() / "addons" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  afolder0.value = (root() / "addons").string();
  // Blocks the archive itself while the folder around it stays writable, so the copies can be made
  // and the packing is what fails.
  lf_blockWithFolder("tblo/tblo.zip");
  scan();
  EXPECT_FALSE(tbloReady);
  EXPECT_TRUE(fs::exists("tblo/EGLL.xml")) << "the copy stays for the user";
  EXPECT_EQ(readFile("tblo/EGLL.xml"), readFile("airports/my_thirdparty/EGLL.xml"));
  const std::string log = logText();
  EXPECT_NE(log.find("==> Zippen TBLO folder failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("Please mail"), std::string::npos);
}

TEST_F(AirportScanTest, ReplacingATextFileLeavesTheOldOneWholeWhenItFails) {
  test::writeFile("link.txt", "archive/simaddon/EGLC.xml\n");
  // The new text goes to link.txt.tmp first and then takes the place of link.txt. With that name
  // held by a folder the first step fails, before the old file is touched.
  lf_blockWithFolder("link.txt.tmp");
  EXPECT_FALSE(gf_writeTextFileReplacing("archive/simaddon/EGLL.xml", "link.txt"));
  EXPECT_EQ(readFile("link.txt"), "archive/simaddon/EGLC.xml\n");
  fs::remove_all("link.txt.tmp");
  EXPECT_TRUE(gf_writeTextFileReplacing("archive/simaddon/EGLL.xml", "link.txt"));
  EXPECT_EQ(readFile("link.txt"), "archive/simaddon/EGLL.xml\n");
  EXPECT_FALSE(fs::exists("link.txt.tmp"));
}

TEST_F(AirportScanTest, FolderLinksAreFollowedButNeverRoundAgain) {
  const fs::path addons = root() / "addons";
  test::writeBytes(addons / "EGLL" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  test::writeBytes(root() / "elsewhere" / "EDDF" / "EDDF.bgl", test::airportBgl("EDDF", 45, 0));
  // This link leads back to the folder being scanned, so following it would find EGLL again under
  // ever longer paths. The next one leaves the tree and has to be followed.
  fs::create_directory_symlink(addons, addons / "EGLL" / "back up");
  fs::create_directory_symlink(root() / "elsewhere", addons / "linked");
  afolder0.value = addons.string();
  scan();
  EXPECT_TRUE(reportHas("Generated EDDF.xml: 45 positions")) << "a link to another folder is followed";
  EXPECT_TRUE(reportHas(fmt::format("{} skipped, it leads to {}, which is scanned already",
                                    (addons / "EGLL" / "back up").string(), addons.string())))
      << reportText();
  const auto lines = reportLines();
  // Counts equal lines, since a second walk through the link would go unnoticed in a mere search
  // for the line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Generated EGLL.xml: 3 positions"), 1);
}

TEST_F(AirportScanTest, AnUnreadableFolderIsPassedOverWithOneLine) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const fs::path addons = root() / "addons";
  test::writeBytes(addons / "closed" / "EDDF.bgl", test::airportBgl("EDDF", 45, 0));
  test::writeBytes(addons / "open" / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  fs::permissions(addons / "closed", fs::perms::none);
  afolder0.value = addons.string();
  scan();
  // Access is given back right after the scan, ahead of the checks, so that the folder can be
  // emptied when the test is over.
  fs::permissions(addons / "closed", fs::perms::owner_all);
  EXPECT_NE(reportText().find((addons / "closed").string() + " skipped, it cannot be read: "), std::string::npos);
  EXPECT_TRUE(reportHas("Generated EGLL.xml: 3 positions"));
}

TEST_F(AirportScanTest, ATaskPastItsTimeIsStoppedAndWaitedFor) {
  const fs::path addons = root() / "addons";
  for (const char* icao : {"EDDF", "EGLL", "EHAM"})
    test::writeBytes(addons / (std::string(icao) + ".bgl"), test::airportBgl(icao, 3, 0));
  AirportScanOptions options;
  options.references = references_;
  // Every airport takes longer than the scan waits for its file.
  options.references.isKnownAirport = [this](std::string_view icao) {
    std::this_thread::sleep_for(150ms);
    return airports_.isKnown(icao);
  };
  // A wait of 20 ms against at least 150 ms per airport lookup brings about the timeout without a
  // long test.
  options.taskWait = 20ms;
  // Called directly because scan() has no way to pass taskWait. It must not return while a task
  // still runs: the lookup uses airports_, which goes away with the fixture.
  gf_runAirportsScan({addons}, options);
  EXPECT_EQ(inFlightTasks, 0) << "no task is left running";
  const std::string report = reportText();
  EXPECT_NE(report.find(fmt::format("===>  airports search in {} aborted, futs outer error: Future wait timed out "
                                    "after 10 seconds",
                                    addons.string())),
            std::string::npos)
      << report;
  // Nothing reaches the report after it was written.
  EXPECT_TRUE(gf_takeScanLogLines().empty());
}

TEST_F(AirportScanTest, TheStatusLineShowsTheFolderTheFilesSoFarAndTheOutcome) {
  std::mutex mutex;
  std::vector<std::string> shown;
  // The lock allows for calls from more than one thread. Error texts are left out, so shown holds
  // the normal status lines in the order they came.
  gf_setStatusEcho([&](bool isError, std::string_view text) {
    std::lock_guard lock(mutex);
    if (!isError) shown.emplace_back(text);
  });
  const fs::path addons = root() / "addons";
  test::writeBytes(addons / "EGLL.bgl", test::airportBgl("EGLL", 3, 0));
  test::writeBytes(addons / "EGLC ORBX.bgl", test::airportBgl("EGLC", 3, 0));
  afolder0.value = addons.string();
  scan();
  // The handler holds mutex and shown by reference, so it has to be removed before they go out of
  // scope. From here on, shown is read without the lock.
  gf_setStatusEcho({});
  const auto has = [&shown](const std::string& text) { return std::find(shown.begin(), shown.end(), text) != shown.end(); };
  EXPECT_TRUE(has("Scanning for addon airports ..."));
  EXPECT_TRUE(has(fmt::format("Scanning {} for addon airports: 0 BGL files so far", addons.string())));
  EXPECT_TRUE(has(fmt::format("Scanning {} for addon airports: 2 BGL files so far", addons.string())));
  EXPECT_TRUE(has("Airports scan: 1 airport linked, 1 stand file generated")) << shown.back();
}

}  // namespace
}  // namespace qhv
