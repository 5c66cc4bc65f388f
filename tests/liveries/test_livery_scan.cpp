// The liveries scan driver: the folder settings and their errors, the walk
// of each folder (which files, which subfolders), the log lines, folder
// priority, the workers with their throttle, time-outs and errors, the order
// of the collected liveries, and the ends of a scan (stopped, nothing found,
// done).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <pugixml.hpp>

#include "foundation/settings_store.h"
#include "foundation/user_errors.h"
#include "liveries/liveries_scanned_xml.h"
#include "platform/message_box.h"
#include "shell/display_values.h"
#include "shell/status_line.h"
#include "test_livery_scan_support.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::makeLiveries;
using test::titlesOf;

// Exercises the scan at three depths. loadCode runs gf_loadLiveries, which takes its folders from
// the lfolder settings; lf_scanLiveries gets the folders directly and leaves its result in
// LiveriesScanned.xml; lf_searchLiveriesInFolder walks one folder and leaves its liveries in the
// global liveriesList. Tests of threading, stops and progress put their own fileTask into
// FolderWalkOptions, so that empty files are enough and timing is under their control. The
// settings, stop flags, titles and lists are globals shared by all these calls.
class LiveryScanDriverTest : public test::LiveryScanTest {
 protected:
  void SetUp() override {
    LiveryScanTest::SetUp();
    // Message boxes are collected instead of shown, so a test can check that none came up.
    gf_setMessageBoxHandler([this](std::string_view text, std::string_view, MessageIcon) {
      boxes.emplace_back(text);
    });
    gf_setStatusEcho([this](bool isError, std::string_view text) {
      // Error statuses are dropped here; statuses holds the ordinary ones in the order they came.
      if (!isError) statuses.emplace_back(text);
    });
    // Makes a scan due, as gf_loadLiveries is to scan in these tests.
    SCAN_LIVERIES.value = true;
  }
  void TearDown() override {
    // Both handlers capture this, so they are removed before the fixture goes; a later call would
    // otherwise use a destroyed object.
    gf_setStatusEcho(nullptr);
    gf_setMessageBoxHandler(nullptr);
    LiveryScanTest::TearDown();
  }

  // The code of the user error gf_loadLiveries raises; 0 for none.
  int loadCode() {
    try {
      gf_loadLiveries();
    } catch (const UserErrorException& e) {
      // Kept for checks of the exact text and as the explanation when a test expected no error. It
      // is not cleared by a run that succeeds.
      message = e.what();
      return e.code();
    }
    return 0;
  }
  // The liveries of LiveriesScanned.xml (with their order).
  static LiveryList scannedFile() {
    // The reader delivers into the global liveriesList, so calling this replaces whatever a walk
    // left there.
    lf_readLiveriesScanned();
    LiveryList list = std::move(liveriesList);
    // A moved-from list has no specified content, so it is cleared to give the next step an empty
    // one.
    liveriesList.clear();
    return list;
  }
  // The title "old" occurs in no scanned folder, so a test can tell whether this file survived or
  // was replaced.
  void writePreviousScan() const {
    test::writeFile("output/LiveriesScanned.xml",
                    "<liveries><liv airl=\"DLH\" type=\"A320\" title=\"old\"/></liveries>\n");
  }

  std::vector<std::string> boxes;
  std::vector<std::string> statuses;
  std::string message;
};

TEST_F(LiveryScanDriverTest, WithoutFolderSettingTheUserIsShownWhereToSetOne) {
  writePreviousScan();
  EXPECT_EQ(loadCode(), 48);
  EXPECT_EQ(message, "48: Exit first! Then set lfolder0 in " + gf_parametersPathUtf8() + " to your liveries, see README");
  EXPECT_TRUE(boxes.empty()) << "no box holds up the run";
  EXPECT_TRUE(fs::exists("output/LiveriesScanned.xml")) << "nothing is removed";
  // The scan stays due, so it can run once a folder has been set.
  EXPECT_TRUE(SCAN_LIVERIES.value);
}

TEST_F(LiveryScanDriverTest, AMissingFolderSettingStopsBeforeAnythingIsRemoved) {
  writePreviousScan();
  makeLiveries(liveryRoot() / "a" / "plane", "A320", "DLH", {"DLH 1"});
  // lfolder0 is valid, which shows that one usable folder is not enough: the missing lfolder3 ends
  // the run before the first folder is scanned.
  lfolder0.value = (liveryRoot() / "a").string();
  lfolder3.value = (liveryRoot() / "missing").string();
  EXPECT_EQ(loadCode(), 243);
  EXPECT_EQ(message, "243: the folder '" + (liveryRoot() / "missing").string() +
                         "' that parameter lfolder3 names does not exist");
  EXPECT_TRUE(logHasLine("==> lfolder3: '" + (liveryRoot() / "missing").string() + "' does not exist"));
  EXPECT_TRUE(fs::exists("output/LiveriesScanned.xml"));
}

TEST_F(LiveryScanDriverTest, ScanOfSeveralFolders) {
  writePreviousScan();
  test::writeFile(liveryRoot() / "a-file.txt", "");
  fs::create_directories(liveryRoot() / "empty");
  makeLiveries(liveryRoot() / "one" / "plane", "A320", "DLH", {"DLH 1"});
  makeLiveries(liveryRoot() / "two" / "x", "B738", "KLM", {"KLM 2", "KLM 1"});
  // The numbers 0, 2, 5 and 9 leave gaps, so unset settings in between must be passed over. A path
  // that names a file is only logged and skipped, unlike a missing path, which is error 243.
  lfolder0.value = (liveryRoot() / "a-file.txt").string();
  lfolder2.value = (liveryRoot() / "empty").string();
  lfolder5.value = (liveryRoot() / "one").string();
  lfolder9.value = (liveryRoot() / "two").string();

  EXPECT_EQ(loadCode(), 0) << message;
  const std::string root = liveryRoot().string();
  EXPECT_TRUE(logHasLine(root + "/a-file.txt is not a folder name, skipped!"));
  EXPECT_TRUE(logHasLine("No liveries found in " + root + "/empty"));
  EXPECT_TRUE(logHasLine("1 liverie found in " + root + "/one"));
  EXPECT_TRUE(logHasLine("2 liveries found in " + root + "/two"));
  // The total is 0 + 1 + 2 from the three real folders.
  EXPECT_TRUE(logHasLine("3 in total"));
  EXPECT_TRUE(logContains("\n++++++++++++++++++++++++ liveries scan manual starts ++++++++++++++++++++++++++++++++\n"));
  EXPECT_TRUE(logContains("\n++++++++++++++++++++++++ liveries scan ends ++++++++++++++++++++++++++++++++\n"));
  EXPECT_TRUE(logHasLine("3 liveries in output/LiveriesScanned.xml"));
  EXPECT_TRUE(logHasLine("No errors"));
  EXPECT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Scanning  for liveries ...");

  // The file is in airline, type and title order, not in the order of the folders or sections: KLM
  // 2 stands before KLM 1 in its aircraft.cfg.
  EXPECT_EQ(titlesOf(scannedFile()), (std::vector<std::string>{"DLH 1", "KLM 1", "KLM 2"}));
  EXPECT_FALSE(SCAN_LIVERIES.value);
  // The cleared setting must also reach the parameters file, or the next start would scan again.
  EXPECT_NE(test::readFile(gf_parametersPath()).find("name=\"SCAN_LIVERIES\" value=\"false\""), std::string::npos);
  EXPECT_EQ(gf_display().scannedLiveryCount.load(), 3) << "the scanned liveries were processed";
  // Titles taken during a scan are released at its end; left in place, they would make the same
  // liveries look like duplicates in the next scan.
  EXPECT_EQ(scannedTitles.size(), 0u);
}

TEST_F(LiveryScanDriverTest, SingleFolderHasNoTotalLine) {
  makeLiveries(liveryRoot() / "one" / "plane", "A320", "DLH", {"DLH 1", "DLH 2"});
  EXPECT_TRUE(lf_scanLiveries({liveryRoot() / "one"}));
  EXPECT_TRUE(logHasLine("2 liveries found in " + (liveryRoot() / "one").string()));
  EXPECT_FALSE(logContains("in total"));
  // After the scan the result is only in the file; the list used for collecting is empty again.
  EXPECT_TRUE(liveriesList.empty());
}

TEST_F(LiveryScanDriverTest, PriorityKeepsTheLowestFolderPerAirlineAndType) {
  makeLiveries(liveryRoot() / "f1" / "p", "A320", "DLH", {"DLH A320 f1"});
  makeLiveries(liveryRoot() / "f2" / "p", "B738", "KLM", {"KLM B738 f2"});
  makeLiveries(liveryRoot() / "f3" / "p", "A320", "DLH", {"DLH A320 f3"});
  makeLiveries(liveryRoot() / "f3" / "q", "A321", "DLH", {"DLH A321 f3"});
  makeLiveries(liveryRoot() / "f3" / "r", "B738", "KLM", {"KLM B738 f3"});
  const std::vector<fs::path> folders{liveryRoot() / "f1", liveryRoot() / "f2", liveryRoot() / "f3"};

  EXPECT_TRUE(lf_scanLiveries(folders));
  // Without priority all five liveries are kept, including both for DLH A320 and both for KLM
  // B738.
  EXPECT_EQ(scannedFile().size(), 5u);

  LIG_PRIORITIZE.value = true;
  EXPECT_TRUE(lf_scanLiveries(folders));
  // Priority is decided per pair of airline and type, not per folder: f1 wins DLH A320 and f2 wins
  // KLM B738, while f3 still supplies DLH A321, which no earlier folder has. The second scan also
  // shows that the first left no titles behind.
  EXPECT_EQ(titlesOf(scannedFile()), (std::vector<std::string>{"DLH A320 f1", "DLH A321 f3", "KLM B738 f2"}));
}

TEST_F(LiveryScanDriverTest, OnlyAircraftAndSimCfgFilesAreRead) {
  // The whole name has to match, in upper or lower case: a further ending, an added digit or a
  // longer word rules a file out.
  const std::vector<std::pair<std::string, bool>> names{
      {"Aircraft.CFG", true}, {"SIM.cfg", true}, {"aircraft.cfg.bak", false}, {"aircraft1.cfg", false},
      {"simobjects.cfg", false},
  };
  for (const auto& [name, read] : names) {
    EXPECT_EQ(lf_isLiveryCfgName(name), read) << name;
    const std::string cfg =
        test::aircraftCfg("A320", {test::fltsim(0, test::usableSection("title of " + name, "DLH"))});
    // Each file gets a folder of its own made from the two parts of its name, for example
    // names/Aircraft/CFG/Aircraft.CFG.
    test::makeAircraft(liveryRoot() / "names" / name.substr(0, name.find('.')) / name.substr(name.find('.') + 1), cfg,
                       name);
  }
  lf_searchLiveriesInFolder(1, liveryRoot() / "names");
  // Folder iteration has no specified order, so the list is sorted before it is compared.
  liveriesList.sort(LiveryOrder{});
  EXPECT_EQ(titlesOf(liveriesList), (std::vector<std::string>{"title of Aircraft.CFG", "title of SIM.cfg"}));
}

TEST_F(LiveryScanDriverTest, FoldersThatAreNotEntered) {
  const fs::path root = liveryRoot() / "walk";
  makeLiveries(root / "airports" / "p", "A320", "DLH", {"below airports"});
  // The test for "airport" minds the case: this folder is walked, while the lower-case ones are
  // not.
  makeLiveries(root / "Airport" / "p", "A320", "DLH", {"below Airport"});
  makeLiveries(root / "the_airport" / "p", "A320", "DLH", {"two below an airport folder"});
  // A folder whose path is longer than 249 bytes is not entered.
  fs::path deep = root / std::string(200, 'd');
  while (deep.string().size() <= MAX_DESCEND_PATH_BYTES) deep /= "sub";
  // The loop above stops at the first path beyond the limit, so its parent is the last one within
  // it. The two liveries sit on either side of the limit.
  makeLiveries(deep.parent_path(), "A320", "DLH", {"just short enough"});
  makeLiveries(deep, "A320", "DLH", {"too deep"});

  lf_searchLiveriesInFolder(1, root);
  liveriesList.sort(LiveryOrder{});
  EXPECT_EQ(titlesOf(liveriesList),
            (std::vector<std::string>{"below Airport", "just short enough"}));

  // An lfolder whose own path holds "airport": its files are read, its
  // subfolders are not.
  liveriesList.clear();
  lf_searchLiveriesInFolder(1, root / "the_airport");
  // Nothing is found because the_airport holds no aircraft.cfg itself, only the subfolder p.
  EXPECT_TRUE(liveriesList.empty());
  lf_searchLiveriesInFolder(1, root / "the_airport" / "p");
  EXPECT_EQ(titlesOf(liveriesList), std::vector<std::string>{"two below an airport folder"});
}

// Whether every worker ended (and freed its slot) within a few seconds.
bool lf_allTasksEnd() {
  // Polls for about five seconds at least, so a worker that is still finishing is not taken for
  // one that kept its slot.
  for (int i = 0; i < 5000 && inFlightTasks.load() != 0; ++i) std::this_thread::sleep_for(1ms);
  return inFlightTasks.load() == 0;
}

// A task that makes one livery titled with its file's name.
LiveryList lf_fileNameLivery(int32_t index, const fs::path& file) {
  LiveryList list;
  // The parent folder's name serves as title, since the files are all called aircraft.cfg. This
  // lets the tests compare titles with folder names.
  list.push_back({"DLH", "A320", file.parent_path().filename().string(), "", index, false});
  return list;
}

void lf_makeFiles(const fs::path& root, int count) {
  // The folders are p00, p01 and so on. The files are empty because the tests supply a fileTask
  // that does not read them.
  for (int i = 0; i < count; ++i) test::writeFile(root / fmt::format("p{:02}", i) / "aircraft.cfg", "");
}

TEST_F(LiveryScanDriverTest, ResultsKeepTheWalkOrderAndTheThrottleHolds) {
  maxScanTasks = 3;
  lf_makeFiles(liveryRoot() / "many", 16);
  std::mutex mutex;
  std::vector<std::string> started;
  std::vector<std::string> walkOrder;
  // The expected order comes from iterating the same unchanged folder, not from sorted names,
  // because the walk is to keep the order in which the file system lists the folders.
  for (const fs::directory_entry& entry : fs::directory_iterator(liveryRoot() / "many")) {
    walkOrder.push_back(entry.path().filename().string());
  }
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
  FolderWalkOptions options;
  options.fileTask = [&](int32_t index, const fs::path& file) {
    const int now = ++running;
    int most = mostRunning.load();
    // Raises the maximum without a lock. When another worker changed it first, the exchange fails
    // and loads the new value into most: with now 2 and most 1, a worker that stored 3 meanwhile
    // ends the loop.
    while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
    }
    std::size_t position = 0;
    {
      // Several workers append to started at once, so taking the position and adding the name must
      // be one step.
      std::lock_guard lock(mutex);
      position = started.size();
      started.push_back(file.parent_path().filename().string());
    }
    // Later files finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (16 - static_cast<int>(position % 4) * 4)));
    --running;
    return lf_fileNameLivery(index, file);
  };
  lf_searchLiveriesInFolder(4, liveryRoot() / "many", options);
  EXPECT_EQ(titlesOf(liveriesList), walkOrder);
  EXPECT_EQ(liveriesList.size(), 16u);
  EXPECT_LE(mostRunning.load(), 3);
  // At least two tasks must have overlapped; if they ran one by one, the limit of three and the
  // kept order would prove nothing.
  EXPECT_GE(mostRunning.load(), 2);
  EXPECT_TRUE(lf_allTasksEnd());
}

// A task that ran past the wait once lost its liveries while its titles
// stayed taken, and the scan reported success.
TEST_F(LiveryScanDriverTest, ASlowTaskKeepsItsLiveries) {
  maxScanTasks = 2;
  lf_makeFiles(liveryRoot() / "slow", 4);
  std::vector<std::string> walkOrder;
  for (const fs::directory_entry& entry : fs::directory_iterator(liveryRoot() / "slow")) {
    walkOrder.push_back(entry.path().filename().string());
  }
  std::atomic<int> calls{0};
  FolderWalkOptions options;
  // The wait is shortened to 50 ms so that the 400 ms sleep of the first call runs past it without
  // making the test slow.
  options.futureWait = 50ms;
  options.fileTask = [&](int32_t index, const fs::path& file) {
    if (calls++ == 0) std::this_thread::sleep_for(400ms);
    return lf_fileNameLivery(index, file);
  };
  lf_searchLiveriesInFolder(1, liveryRoot() / "slow", options);
  // Running past the wait costs a log line but no result: the slow livery is still in its place in
  // the walk order.
  EXPECT_EQ(titlesOf(liveriesList), walkOrder);
  // The wording names 10 seconds even though this test waits only 50 ms.
  EXPECT_TRUE(logHasLine("==> liveries search in " + (liveryRoot() / "slow" / walkOrder.front() / "aircraft.cfg").string() +
                         " runs longer than 10 seconds, waiting for it"));
  EXPECT_EQ(inFlightTasks.load(), 0);
}

// A directory link back to a folder above it once ended the walk of the
// whole folder silently at the link limit of the kernel.
TEST_F(LiveryScanDriverTest, AFolderLinkThatLoopsBackIsSkippedWithOneLine) {
  const fs::path root = liveryRoot() / "looped";
  makeLiveries(root / "a" / "plane", "A320", "DLH", {"DLH a"});
  // This link leads to the top of the walk, while the one in c leads to its own parent folder, so
  // both a long and a short loop are covered.
  fs::create_directory_symlink(root, root / "a" / "back");
  makeLiveries(root / "b" / "plane", "A320", "DLH", {"DLH b"});
  makeLiveries(root / "c" / "plane", "A320", "DLH", {"DLH c"});
  fs::create_directory_symlink(root / "c", root / "c" / "again");

  lf_searchLiveriesInFolder(1, root);
  liveriesList.sort(LiveryOrder{});
  EXPECT_EQ(titlesOf(liveriesList), (std::vector<std::string>{"DLH a", "DLH b", "DLH c"}));
  // A second reading would find its titles taken already and add duplicate lines here, so an empty
  // list shows that the loops were not followed.
  EXPECT_TRUE(incompleteSectionLines.snapshot().empty()) << "no aircraft.cfg is read twice";
  for (const fs::path& link : {root / "a" / "back", root / "c" / "again"}) {
    EXPECT_TRUE(logHasLine("==> liveries search: " + link.string() +
                           " is a folder walked already (a link back?), skipped"));
  }
  const std::vector<std::string> lines = test::fileLines(dir() / "Log.txt");
  // One line per link: following a loop even once would meet the links again and raise the count.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("walked already") != std::string::npos; }),
            2);
}

TEST_F(LiveryScanDriverTest, TaskErrorsAreLoggedAndTheWalkGoesOn) {
  // With a single slot for three files, a failed task that kept its slot would hold up the next
  // one.
  maxScanTasks = 1;
  lf_makeFiles(liveryRoot() / "broken", 3);
  FolderWalkOptions options;
  options.fileTask = [](int32_t, const fs::path&) -> LiveryList { throw std::runtime_error("unreadable file"); };
  lf_searchLiveriesInFolder(1, liveryRoot() / "broken", options);
  EXPECT_TRUE(liveriesList.empty());
  const std::string log = logText();
  // A task's error is logged where it is thrown, and again below when its result is collected.
  // Neither reaches the caller of the walk.
  EXPECT_NE(log.find("==> liveries inner search aborted: unreadable file"), std::string::npos);
  EXPECT_NE(log.find("==> liveries search aborted, futs outer, unreadable file"), std::string::npos);
  EXPECT_TRUE(lf_allTasksEnd()) << "a task that fails frees its slot";
}

TEST_F(LiveryScanDriverTest, AStopRequestKeepsThePreviousFileAndTheScanDue) {
  writePreviousScan();
  const std::string previous = test::readFile("output/LiveriesScanned.xml");
  makeLiveries(liveryRoot() / "one" / "p", "A320", "DLH", {"DLH 1"});
  lfolder0.value = (liveryRoot() / "one").string();
  // Set before the scan begins, so no folder gets as far as its "found in" line.
  stopRequested = true;
  EXPECT_EQ(loadCode(), 0) << "a stopped scan is no user error: " << message;
  // The previous file is compared byte for byte: a stopped scan neither removes nor rewrites it.
  EXPECT_EQ(test::readFile("output/LiveriesScanned.xml"), previous);
  EXPECT_TRUE(SCAN_LIVERIES.value) << "the scan runs at the next start";
  EXPECT_FALSE(fs::exists(gf_parametersPath())) << "SCAN_LIVERIES was not saved";
  EXPECT_FALSE(logContains("found in"));
  EXPECT_TRUE(logHasLine("The liveries scan was stopped before its end, it runs again at the next start"));
  // A stopped scan still cleans up after itself: the titles are released and the list is emptied,
  // and the liveries are not marked as processed.
  EXPECT_EQ(scannedTitles.size(), 0u);
  EXPECT_TRUE(liveriesList.empty());
  EXPECT_FALSE(liveriesProcessed.load());
}

// A close during the scan once waited for the whole livery folder, and the
// scan had deleted the previous LiveriesScanned.xml before it began.
TEST_F(LiveryScanDriverTest, AStopInTheMiddleEndsTheWalkBeforeTheNextFolderAndKeepsThePreviousFile) {
  writePreviousScan();
  const std::string previous = test::readFile("output/LiveriesScanned.xml");
  maxScanTasks = 1;  // the second file waits until the first has asked for the stop
  lf_makeFiles(liveryRoot() / "one", 6);
  lf_makeFiles(liveryRoot() / "two", 2);
  std::atomic<int> calls{0};
  FolderWalkOptions options;
  options.fileTask = [&](int32_t index, const fs::path& file) {
    // This test ends the scan through closeRequested, the one before through stopRequested; either
    // flag has to stop it.
    if (++calls == 1) closeRequested = true;
    return lf_fileNameLivery(index, file);
  };
  // The result is true although the scan ended early, so it does not tell a complete scan from a
  // stopped one.
  EXPECT_TRUE(lf_scanLiveries({liveryRoot() / "one", liveryRoot() / "two"}, options));
  // Two calls are allowed because the second file may already be waiting for the single slot when
  // the first sets the flag. The other six of the eight files must not be started.
  EXPECT_LE(calls.load(), 2) << "aircraft folders walked after the close";
  EXPECT_EQ(test::readFile("output/LiveriesScanned.xml"), previous);
  for (const fs::directory_entry& entry : fs::directory_iterator("output")) {
    // No temporary or half-written file may be left beside the old one.
    EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "LiveriesScanned.xml") << entry.path();
  }
  EXPECT_TRUE(liveriesList.empty());
  EXPECT_TRUE(lf_allTasksEnd());
}

// 40,000 folders once took 12 s behind one unchanging status text.
TEST_F(LiveryScanDriverTest, TheStatusLineCountsTheFoldersWhileTheScanRuns) {
  // The priority setting changes the status text to "prioritized liveries", which the prefix below
  // relies on.
  LIG_PRIORITIZE.value = true;
  maxScanTasks = 1;
  lf_makeFiles(liveryRoot() / "one", 5);
  FolderWalkOptions options;
  options.fileTask = [](int32_t index, const fs::path& file) {
    // Each task outlasts the progress interval, and with one slot they run one after another, so
    // counts between the first and the last must appear.
    std::this_thread::sleep_for(LIVERY_PROGRESS_INTERVAL_MS + 50ms);
    return lf_fileNameLivery(index, file);
  };
  EXPECT_TRUE(lf_scanLiveries({liveryRoot() / "one"}, options));
  const std::string prefix = "Scanning " + (liveryRoot() / "one").string() + " for prioritized liveries: ";
  std::vector<int> counts;
  for (const std::string& status : statuses) {
    if (!status.starts_with(prefix)) continue;
    // stoi reads the digits after the prefix and stops at the space before the unit.
    counts.push_back(std::stoi(status.substr(prefix.size())));
    const std::string_view unit = std::stoi(status.substr(prefix.size())) == 1 ? " folder so far" : " folders so far";
    EXPECT_TRUE(status.ends_with(unit)) << status;
  }
  // An assertion, not an expectation: front and back below must not be called on an empty vector.
  ASSERT_GE(counts.size(), 3u) << fmt::format("{}", fmt::join(statuses, "\n"));
  EXPECT_EQ(counts.front(), 0);
  // The count includes the folder the walk starts in: 1 + 5 = 6.
  EXPECT_EQ(counts.back(), 6) << "the livery folder and its five aircraft folders";
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](int c) { return c > 0 && c < 6; }))
      << "a count while the walk runs";
}

TEST_F(LiveryScanDriverTest, NothingFoundIsAUserErrorWithItsReasonsReported) {
  writePreviousScan();
  // An old count is set on purpose, to show that a scan without result puts it back to 0.
  gf_display().scannedLiveryCount = 12;
  // The section has only a title and a parking code, so it is incomplete and gives no livery.
  test::makeAircraft(liveryRoot() / "bad" / "p",
                     test::aircraftCfg("A320", {test::fltsim(0, {"title=no files", "atc_parking_codes=DLH"})}));
  lfolder0.value = (liveryRoot() / "bad").string();
  EXPECT_EQ(loadCode(), 53);
  EXPECT_EQ(message, "53: no liveries found");
  EXPECT_EQ(gf_display().scannedLiveryCount.load(), 0);
  // Here the old file does go, unlike after a stop: the scan reached its end and its result is
  // that there are no liveries.
  EXPECT_FALSE(fs::exists("output/LiveriesScanned.xml"));
  EXPECT_TRUE(SCAN_LIVERIES.value);
  EXPECT_EQ(test::fileLines(incompleteSectionsFile).size(), 1u) << "the report says why";
  // The lines are held in memory until the report is written and then dropped, so the next scan
  // does not report them again.
  EXPECT_EQ(incompleteSectionLines.size(), 0u);
  EXPECT_EQ(scannedTitles.size(), 0u);
}

TEST_F(LiveryScanDriverTest, TheSameFolderTwiceAddsNothingTheSecondTime) {
  makeLiveries(liveryRoot() / "one" / "p", "A320", "DLH", {"DLH 1", "DLH 2"});
  lfolder0.value = (liveryRoot() / "one").string();
  lfolder1.value = (liveryRoot() / "one").string();
  EXPECT_EQ(loadCode(), 0) << message;
  EXPECT_TRUE(logHasLine("2 liveries found in " + (liveryRoot() / "one").string()));
  // The second visit finds both titles taken and adds nothing, yet the scan still succeeds with
  // the two liveries of the first.
  EXPECT_TRUE(logHasLine("No liveries found in " + (liveryRoot() / "one").string()));
  const std::vector<std::string> incomplete = test::fileLines(incompleteSectionsFile);
  // One line for each of the two repeated titles.
  EXPECT_EQ(incomplete.size(), 2u);
  EXPECT_TRUE(hasLineContaining(incomplete, "title 'DLH 1' already exists"));
  EXPECT_EQ(scannedFile().size(), 2u);
}

TEST_F(LiveryScanDriverTest, ScanRepeatsAndCorrectionsBeforeWriting) {
  // D-AIPA: operator CLH in the database; the scan writes the corrected
  // livery and its conversion line.
  test::makeAircraft(liveryRoot() / "one" / "p",
                     test::aircraftCfg("A320", {test::fltsim(0, test::usableSection("Cityline", "DLH",
                                                                                       {"atc_id=D-AIPA"}))}));
  EXPECT_TRUE(lf_scanLiveries({liveryRoot() / "one"}));
  const LiveryList scanned = scannedFile();
  ASSERT_EQ(scanned.size(), 1u);
  EXPECT_EQ(scanned.front().airl, "CLH");
  // The change from DLH to CLH is reported in exactly one line.
  EXPECT_EQ(test::fileLines(airlineModelConversionsFile).size(), 1u);
}

// Titles of an aircraft.cfg in Windows-1252 once went unconverted into the
// log and LiveriesScanned.xml and never matched the UTF-8 regcode and "don't
// use" titles; the simulator, though, holds them in Windows-1252.
TEST_F(LiveryScanDriverTest, Windows1252TitlesAreReadAsUtf8AndGoBackToTheSimulatorAsTheyWere) {
  const std::string dusseldorf = "Lufthansa D\xC3\xBCsseldorf";  // UTF-8
  // \xFC is the single Windows-1252 byte for the letter that UTF-8 writes as C3 BC. The name in
  // the utf8 folder is valid UTF-8 already and must not be converted a second time.
  makeLiveries(liveryRoot() / "ansi" / "p", "A320", "DLH",
               {"Lufthansa D\xFCsseldorf", "Lufthansa D\xFCsseldorf Retro"});
  makeLiveries(liveryRoot() / "utf8" / "p", "A321", "DLH", {"Lufthansa M\xC3\xBCnchen"});
  // A title followed by a registration assigns the livery to it; a title alone on its line marks
  // it as "don't use". Both are in UTF-8, so they match only if the scanned titles were converted.
  test::writeFile("input/my_regcodes/mine.txt", dusseldorf + ";D-AIDU\n" + dusseldorf + " Retro\n");
  lfolder0.value = liveryRoot().string();

  EXPECT_EQ(loadCode(), 0) << message;
  const std::string xml = test::readFile("output/LiveriesScanned.xml");
  // The charset attribute records that the title was converted, so that the original bytes can be
  // restored after the file is read again.
  EXPECT_NE(xml.find("title=\"" + dusseldorf + "\" charset=\"ANSI\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Retro"), std::string::npos) << "the \"don't use\" title matches";
  // The element ends right after the title, so a title that was UTF-8 from the start carries no
  // charset mark.
  EXPECT_NE(xml.find("title=\"Lufthansa M\xC3\xBCnchen\" />"), std::string::npos) << xml;
  EXPECT_EQ(regcodeLiveries.at("D-AIDU"), dusseldorf);
  // The program works with the UTF-8 title and turns it back only for the simulator. A title that
  // was never converted passes through unchanged, as the next line checks.
  EXPECT_EQ(gf_simulatorTitle(regcodeLiveries.at("D-AIDU")), "Lufthansa D\xFCsseldorf");
  EXPECT_EQ(gf_simulatorTitle("Lufthansa M\xC3\xBCnchen"), "Lufthansa M\xC3\xBCnchen");
}

// The published AI aircraft, scanned with the database the program ships:
// its model name is fixed to a designator, its military parking codes are no
// airline, and its registrations are unknown, so both liveries are private.
TEST_F(LiveryScanDriverTest, RealAircraftCfgGivesItsLiveriesWithTheShippedDatabase) {
  fs::copy_file(test::sourceDir() / "input" / "dbase.enc", "input/dbase.enc", fs::copy_options::overwrite_existing);
  // Copying the file does not change the database already in memory, so it has to be read again
  // before the scan.
  gf_readDbase(gf_parseDataFileKey(defaultDataFileKeyHex));
  test::makeRealAircraft(liveryRoot());

  EXPECT_TRUE(lf_scanLiveries({liveryRoot()}));
  const LiveryList scanned = scannedFile();
  ASSERT_EQ(scanned.size(), 2u);
  EXPECT_EQ(titlesOf(scanned),
            (std::vector<std::string>{"MAIW_NBAI_T1_SAF Ala14 CE-16 11", "MAIW_NBAI_T1_SAF Ala14 CE-16 12"}));
  for (const LiveryData& livery : scanned) {
    EXPECT_EQ(livery.type, "EUFI");
    EXPECT_EQ(livery.airl, "PVT");
  }
  // The registration is kept as written even though the database does not know it.
  EXPECT_EQ(scanned.front().atcid, "14-70");
  // The type was fixed to a designator, so no invalid aircraft code is reported.
  EXPECT_FALSE(fs::exists(invalidAircraftCodesFile));
}

}  // namespace
}  // namespace qhv
