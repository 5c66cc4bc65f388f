// parameters.xml as the settings store reads and writes it: the first start,
// the start-up read of an existing file, single saves and removals, damaged
// files, failed saves, and saves from two threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "foundation/data_file_decrypt.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "foundation/status_sink.h"
#include "foundation/text_utils.h"
#include "foundation/user_errors.h"
#include "support/full_disk.h"
#include "support/sync_recorder.h"
#include "test_settings_support.h"

namespace qhv {
namespace {

using test::parametersXml;
using test::readFile;
using test::writeFile;

// Drives the settings store against a real parameters.xml in a temporary folder and compares the
// file, the values in memory and the log. A start-up read goes through gf_readParameters with the
// start-up lists; single changes go through the save functions, the setter or removeFromFile.
// Failures are produced by a replaced rename step, a simulated full disk or damaged text, and the
// tests then check that the former file survives. The settings, the data folder, the replacer and
// the sinks are global state shared by these tests.
class SettingsStoreTest : public test::SettingsFolderTest {};

// Sets an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied at once, because the pointer from getenv may not survive the setenv
    // that follows.
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again; setting it to an empty text would not
    // be the same.
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST_F(SettingsStoreTest, FirstStartWritesEveryDefaultInTheFilesForm) {
  // The per-user folder comes from XDG_CONFIG_HOME.
  const ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  // An empty folder takes back the fixture's own choice, so the path is worked out from the
  // environment set above.
  gf_setDataFolder({});
  ASSERT_EQ(gf_parametersPath(), parametersFile());

  gf_readParameters(gf_startupLists());

  std::string expected = readFile(test::sourceDir() / "tests/fixtures/settings/fresh_parameters.xml");
  const std::string keyMark = "@DATA_FILE_KEY@";
  // The key is filled in from the program's constant, so the fixture file needs only a mark in its
  // place.
  expected.replace(expected.find(keyMark), keyMark.size(), defaultDataFileKeyHex);
  EXPECT_EQ(readFile(parametersFile()), expected);
  EXPECT_NE(logText().find(gf_parametersPathUtf8() + " not found, default values taken:\n"), std::string::npos);

  // The version check that follows stores the running version at once.
  gf_migrateParameters();
  EXPECT_EQ(fileValue("PROGRAM_VERSION"), "11.7.0");
}

TEST_F(SettingsStoreTest, StartupReadLogsBetweenBannersAndNeverShowsTheKey) {
  gf_readParameters(gf_startupLists());
  const std::string text = logText();
  // 34 stars, the 12 characters of the title with its blanks, and 34 stars again make 80, as wide
  // as the closing banner.
  const std::string stars34(34, '*');
  EXPECT_NE(text.find("\n\n" + stars34 + " parameters " + stars34 + "\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(80, '*') + "\n\n"), std::string::npos);
  EXPECT_TRUE(logHasLine("RANDOM=true"));
  EXPECT_TRUE(logHasLine("ALWAYS_ON_TOP=false"));
  EXPECT_TRUE(logHasLine("MAIN_WINDOW_X=400"));
  EXPECT_TRUE(logHasLine("PORT_NUMBER=\"10747\""));
  EXPECT_TRUE(logHasLine("SIM_INSTALL_PATH=\"\""));
  EXPECT_TRUE(logHasLine("DATA_FILE_KEY=(not shown)"));
  // Searches the whole log, so the key must not turn up on any other line either.
  EXPECT_EQ(text.find(defaultDataFileKeyHex), std::string::npos);
}

TEST_F(SettingsStoreTest, ExistingFileKeepsItsOrderAndValuesAndGetsTheMissingOnesAppended) {
  writeParameters(parametersXml({{"WEEK", "true"}, {"MAX_HOLDING_MINUTES", "33"}, {"UNKNOWN", "kept"}}));
  gf_readParameters(gf_startupLists());

  EXPECT_TRUE(WEEK.value);
  EXPECT_EQ(MAX_HOLDING_MINUTES.value, 33);
  const auto names = fileNames();
  ASSERT_GT(names.size(), 3u);
  // The three stored entries keep their places, the unknown one included. RANDOM is the first of
  // the missing settings, so it follows directly.
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 4)),
            (std::vector<std::string>{"WEEK", "MAX_HOLDING_MINUTES", "UNKNOWN", "RANDOM"}));
  EXPECT_EQ(fileValue("UNKNOWN"), "kept");
  // A setting that the file already holds is not appended a second time.
  EXPECT_EQ(std::count(names.begin(), names.end(), "WEEK"), 1);
  EXPECT_EQ(fileValue("LOG"), "true");
  // Neither folders nor the older integers are ever added.
  for (const char* name : {"lfolder0", "afolder9", "MAX_LIVE", "CUSTOM_MAX_PARK", "LATERAL_RANGE", "AIRPORT_RANGE",
                           "AUTO_RANGE_ABOVE_HEIGHT", "AIRPORT_HEIGHT"})
    EXPECT_EQ(fileValue(name), std::nullopt) << name;
}

TEST_F(SettingsStoreTest, ValuesAreConvertedAndClampedAsRead) {
  struct Case {
    const char* name;
    const char* stored;
    int32_t expected;
  };
  const Case intCases[] = {
      {"MAX_LIVE", "999", 300},           // above the maximum
      {"CUSTOM_PARKING_PERCENTAGE", "-7", -1},  // below the minimum
      {"MAX_HOLDING_MINUTES", "abc", 1},  // no number reads as 0, then clamped
      {"HOLDING_THRESHOLD_METERS", "99999999999", 4000},  // beyond 32 bits
      {"RANGE", "45", 45},                // between two choices: kept
      {"AIRP_HEIGHT", "1", 2000},         // a combo clamps to its first choice
      {"AR_ABOVE_HEIGHT", "60000", 48000},
  };
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Case& c : intCases) entries.emplace_back(c.name, c.stored);
  // Flags accept more than true and false: yes, 1 and True read as true, while no, 0 and an empty
  // value read as false.
  entries.emplace_back("LOG", "no");
  entries.emplace_back("WEEK", "yes");
  entries.emplace_back("PARK_SOFT", "1");
  entries.emplace_back("AEROWINX", "0");
  entries.emplace_back("GUID_CHANGES", "");
  entries.emplace_back("LIG_PRIORITIZE", "True");
  writeParameters(parametersXml(entries));

  // Installed before the read, so that the selection made for RANGE can be checked at the end.
  test::RecordingControls controls;
  controls.created = {RANGE.controlId};
  gf_setSettingControls(&controls);
  gf_readParameters(gf_startupLists());

  // Leads from the stored name to the global setting. The combos fit in because they can be used
  // as IntParameter.
  const std::map<std::string, IntParameter*> ints = {
      {"MAX_LIVE", &MAX_LIVE},       {"CUSTOM_PARKING_PERCENTAGE", &CUSTOM_PARKING_PERCENTAGE},
      {"MAX_HOLDING_MINUTES", &MAX_HOLDING_MINUTES}, {"HOLDING_THRESHOLD_METERS", &HOLDING_THRESHOLD_METERS},
      {"RANGE", &RANGE},             {"AIRP_HEIGHT", &AIRP_HEIGHT}, {"AR_ABOVE_HEIGHT", &AR_ABOVE_HEIGHT}};
  for (const Case& c : intCases) EXPECT_EQ(ints.at(c.name)->value, c.expected) << c.name;
  EXPECT_FALSE(LOG.value);
  EXPECT_TRUE(WEEK.value);
  EXPECT_TRUE(PARK_SOFT.value);
  EXPECT_FALSE(AEROWINX.value);
  EXPECT_FALSE(GUID_CHANGES.value);
  EXPECT_TRUE(LIG_PRIORITIZE.value);

  // The file keeps what it held until the setting itself is saved.
  EXPECT_EQ(fileValue("MAX_LIVE"), "999");
  // The save writes the clamped value from memory, so 300 replaces the stored 999.
  gf_saveIntParameter(MAX_LIVE);
  EXPECT_EQ(fileValue("MAX_LIVE"), "300");
  // A value between two choices selects no entry of its list.
  EXPECT_EQ(controls.selected.at(RANGE.controlId), -1);
}

TEST_F(SettingsStoreTest, EmptyFolderSettingsLeaveTheFileAndFilledOnesAreLogged) {
  // Two folders stored empty and one filled. The read takes the empty ones out of the file, with a
  // log line for their removal, and keeps the filled one.
  writeParameters(parametersXml({{"lfolder3", ""}, {"lfolder4", "/liveries/a"}, {"afolder0", ""}}));
  gf_readParameters(gf_startupLists());
  EXPECT_EQ(fileValue("lfolder3"), std::nullopt);
  EXPECT_EQ(fileValue("afolder0"), std::nullopt);
  EXPECT_EQ(fileValue("lfolder4"), "/liveries/a");
  EXPECT_EQ(lfolder4.value.get(), "/liveries/a");
  EXPECT_TRUE(logHasLine("Parameter 'lfolder3' removed"));
  EXPECT_TRUE(logHasLine("Parameter 'afolder0' removed"));
  EXPECT_TRUE(logHasLine("lfolder4=\"/liveries/a\""));
  // lfolder5 is not in the file at all, and a folder without a value gets no log line.
  EXPECT_FALSE(logHasLine("lfolder5=\"\""));
}

TEST_F(SettingsStoreTest, ElementWithoutValueReadsEmptyAndIsNotRepairedBySaving) {
  writeParameters("<parameters><parameter name=\"PORT_NUMBER\"/><parameter name=\"LOG\"/></parameters>");
  gf_readParameters(gf_startupLists());
  // An element without a value counts as present and empty, so the default 10747 is not used. LOG
  // reads as false in the same way, although its default is true.
  EXPECT_TRUE(PORT_NUMBER.value.empty());
  EXPECT_FALSE(LOG.value);
  PORT_NUMBER.value = std::string("1234");
  EXPECT_TRUE(gf_saveStringParameter(PORT_NUMBER));
  EXPECT_EQ(fileValue("PORT_NUMBER"), "");
}

TEST_F(SettingsStoreTest, FileWithoutRootIsReadWithDefaultsAndGetsNothingAdded) {
  // Well-formed XML with another root element, so this is not the damaged-file case: no setting is
  // found in it.
  writeParameters("<settings><parameter name=\"LOG\" value=\"false\"/></settings>\n");
  gf_readParameters(gf_startupLists());
  // The false stored under the wrong root is not taken; LOG keeps its default.
  EXPECT_TRUE(LOG.value);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(parametersFile().c_str()));
  EXPECT_FALSE(document.child("parameters"));
  // Still the single element from above, so no default was appended.
  EXPECT_EQ(std::distance(document.child("settings").begin(), document.child("settings").end()), 1);
}

size_t lf_entries(const std::filesystem::path& folder) {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Gives the file the time it was last written, so the name its kept copy
// takes is known; returns that name.
std::filesystem::path lf_writtenAt(const std::filesystem::path& path, int64_t sinceEpochS) {
  std::filesystem::last_write_time(
      path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(sinceEpochS))));
  return gf_unreadableCopyPath(path);
}

// Ways a parameters.xml is found damaged: cut by a crash, left empty,
// overwritten with other bytes.
const std::vector<std::pair<const char*, std::string>> damagedFiles = {
    {"truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n  <parameter name=\"lfolder0\" va"},
    {"zero-length", ""},
    {"garbage", std::string("\x7f" "ELF\x02\x01\x01\x00\xff\xfe<<&&", 14)},
};

TEST_F(SettingsStoreTest, ADamagedFileIsKeptUnderANameOfItsOwnAndTheBackupIsTaken) {
  const std::string good = parametersXml({{"lfolder0", "/my/liveries"}, {"MAX_FIT", "12"}, {"LOG", "false"}});
  const std::filesystem::path backup = dataFolder() / "parameters0.xml";
  for (const auto& [what, damaged] : damagedFiles) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(dataFolder());
    std::filesystem::create_directories(dataFolder());
    std::vector<std::string> shown;
    gf_setStatusSink([&](std::string_view text, bool) { shown.emplace_back(text); });

    // A start that reads the file keeps it as the backup.
    writeParameters(good);
    gf_readParameters(gf_startupLists());
    ASSERT_EQ(readFile(backup), good);
    const std::string started = readFile(parametersFile());

    // Damaged while the program runs: the saves keep it and go on with the backup.
    writeParameters(damaged);
    const std::filesystem::path first = lf_writtenAt(parametersFile(), 1'800'000'000);
    LOG.value = true;
    EXPECT_TRUE(gf_saveBoolParameter(LOG));
    MAX_LIVE_SEL.value = 100;
    EXPECT_TRUE(gf_saveIntParameter(MAX_LIVE_SEL));
    EXPECT_TRUE(readFile(first) == damaged);
    EXPECT_EQ(readFile(backup), good) << "the backup was overwritten";
    EXPECT_EQ(fileValue("lfolder0"), "/my/liveries");
    EXPECT_EQ(fileValue("MAX_FIT"), "12");
    EXPECT_EQ(fileValue("LOG"), "true");
    EXPECT_EQ(fileValue("MAX_LIVE_SEL"), "100");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind(gf_parametersPathUtf8() + " could not be read (", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(fmt::format("), the settings of {} taken; your file is kept as {}", path_to_utf8(backup),
                                        path_to_utf8(first))),
              std::string::npos)
        << shown[0];

    // Damaged again before the next start: the first copy stays, the second
    // gets its own name, and the start goes on with the backup.
    writeParameters(damaged + "<more");
    const std::filesystem::path second = lf_writtenAt(parametersFile(), 1'800'000'600);
    gf_readParameters(gf_startupLists());
    EXPECT_TRUE(readFile(first) == damaged);
    EXPECT_TRUE(readFile(second) == damaged + "<more");
    EXPECT_EQ(readFile(backup), good);
    EXPECT_EQ(lfolder0.value.get(), "/my/liveries");
    EXPECT_EQ(MAX_FIT.value, 12);
    EXPECT_EQ(readFile(parametersFile()), started);
    ASSERT_EQ(gf_unreadSettingsAtStart().has_value(), true);
    EXPECT_TRUE(gf_unreadSettingsAtStart()->fromBackup);
    EXPECT_EQ(gf_unreadSettingsAtStart()->copy, second);
    EXPECT_NE(shown.back().find(fmt::format("the settings of {} taken; your file is kept as {}", path_to_utf8(backup),
                                            path_to_utf8(second))),
              std::string::npos)
        << shown.back();
    gf_setStatusSink(nullptr);
  }
}

TEST_F(SettingsStoreTest, WithoutABackupADamagedFileGivesTheDefaultsAndEveryCopyStays) {
  const std::string damaged = "<parameters><parameter name=\"lfolder0\" value=\"/my/liveries\"/>";
  writeParameters(damaged);
  const std::filesystem::path first = lf_writtenAt(parametersFile(), 1'800'000'000);
  gf_readParameters(gf_startupLists());
  EXPECT_EQ(readFile(first), damaged);
  EXPECT_EQ(fileValue("RANDOM"), "true");
  EXPECT_TRUE(lfolder0.value.empty());
  EXPECT_NE(logText().find("==> " + gf_parametersPathUtf8() + " could not be read ("), std::string::npos);
  EXPECT_FALSE(gf_unreadSettingsAtStart()->fromBackup);

  // A copy of the same bytes is not made twice; other bytes get their own
  // copy, and a single save without a backup writes its setting alone.
  writeParameters(damaged);
  EXPECT_EQ(lf_writtenAt(parametersFile(), 1'800'000'000), first);
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  writeParameters("<parameters>");
  const std::filesystem::path second = lf_writtenAt(parametersFile(), 1'800'000'000);
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  EXPECT_EQ(fileNames(), std::vector<std::string>{"LOG"});
  EXPECT_EQ(readFile(first), damaged);
  std::filesystem::path numbered = first;
  numbered.replace_filename(first.stem().string() + "-2.xml");
  EXPECT_EQ(readFile(numbered), "<parameters>");
  EXPECT_EQ(lf_entries(dataFolder()), 3u) << "parameters.xml and two copies";
}

TEST_F(SettingsStoreTest, AnUnreadableBackupIsKeptBeforeAReadableFileReplacesIt) {
  // An older version kept a damaged file as parameters0.xml.
  const std::filesystem::path backup = dataFolder() / "parameters0.xml";
  const std::string olderCopy = "<parameters><parameter name=\"lfolder0\"";
  writeFile(backup, olderCopy);
  const std::filesystem::path kept = lf_writtenAt(backup, 1'700'000'000);
  const std::string good = parametersXml({{"LOG", "false"}});
  writeParameters(good);
  gf_readParameters(gf_startupLists());
  EXPECT_EQ(readFile(kept), olderCopy);
  EXPECT_EQ(readFile(backup), good);
}

TEST_F(SettingsStoreTest, SingleSavesUpdateInPlaceAppendOrCreateTheFile) {
  // No file: the save creates one that holds this setting alone.
  MAX_FIT.value = 12;
  // Unlike the start-up read, a single save does not add the defaults of the other settings.
  EXPECT_TRUE(gf_saveIntParameter(MAX_FIT));
  EXPECT_EQ(fileNames(), std::vector<std::string>{"MAX_FIT"});
  EXPECT_EQ(fileValue("MAX_FIT"), "12");

  writeParameters(parametersXml({{"LOG", "true"}, {"DESTINATION", "EHAM"}}));
  LOG.value = false;
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  // Changes the value, saves it and logs it in one call; the three effects are checked below.
  EXPECT_TRUE(gf_setStringParameter(SIM_INSTALL_PATH, "/opt/p3d"));
  EXPECT_EQ(SIM_INSTALL_PATH.value.get(), "/opt/p3d");
  // LOG was updated where it stood, and SIM_INSTALL_PATH, which the file lacked, was put at the
  // end.
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"LOG", "DESTINATION", "SIM_INSTALL_PATH"}));
  EXPECT_EQ(fileValue("LOG"), "false");
  EXPECT_EQ(fileValue("SIM_INSTALL_PATH"), "/opt/p3d");
  EXPECT_TRUE(logHasLine("SIM_INSTALL_PATH=\"/opt/p3d\""));

  const std::string saved = readFile(parametersFile());
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
  // file begins with these lines.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n  <parameter name=\"LOG\"", 0), 0u)
      << saved;
}

TEST_F(SettingsStoreTest, RemovalTakesOutTheFirstMatchOnlyWhenThereIsOne) {
  // With nothing to remove the answer is false, and the attempt must not create a file.
  EXPECT_FALSE(Parameter("PARK_FAKE").removeFromFile());  // no file
  EXPECT_FALSE(std::filesystem::exists(parametersFile()));

  // The name occurs twice. One removal takes out the entry with value 1 and leaves the one with
  // value 2 behind LOG.
  writeParameters(parametersXml({{"PARK_FAKE", "1"}, {"LOG", "true"}, {"PARK_FAKE", "2"}}));
  EXPECT_TRUE(Parameter("PARK_FAKE").removeFromFile());
  EXPECT_EQ(fileNames(), (std::vector<std::string>{"LOG", "PARK_FAKE"}));
  EXPECT_EQ(fileValue("PARK_FAKE"), "2");
  EXPECT_TRUE(logHasLine("Parameter 'PARK_FAKE' removed"));
  EXPECT_FALSE(Parameter("CALLSIGN_OBJECTIDS").removeFromFile());
}

// Takes the place of the rename that puts the new file over the old one, and throws the same type
// of exception as std::filesystem::rename does.
void lf_failingRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  throw std::filesystem::filesystem_error("rename", from, to, std::make_error_code(std::errc::device_or_resource_busy));
}

TEST_F(SettingsStoreTest, SaveWhoseRenameFailsLeavesThePreviousFileWhole) {
  const std::string before = parametersXml({{"LOG", "true"}, {"PORT_NUMBER", "10747"}});
  writeParameters(before);
  gf_setFileReplacer(&lf_failingRename);
  LOG.value = false;
  // The exception must not reach the caller: a failed save returns false and writes a log line.
  EXPECT_FALSE(gf_saveBoolParameter(LOG));
  EXPECT_EQ(readFile(parametersFile()), before);
  // Only parameters.xml may be in the folder, which shows that the temporary file was removed
  // after the failure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dataFolder()), std::filesystem::directory_iterator()), 1)
      << "the temporary file is left behind";
  EXPECT_NE(logText().find("==> Saving " + gf_parametersPathUtf8() + " failed: "), std::string::npos);

  // A null pointer puts the normal rename back, and the same save then succeeds.
  gf_setFileReplacer(nullptr);
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  EXPECT_EQ(fileValue("LOG"), "false");
}

TEST_F(SettingsStoreTest, FullDiskWhileKeepingAnUnparsableFileLeavesNoPartialCopyAndTheOriginal) {
  const std::string damaged = "<parameters><parameter name=\"LOG\" value=\"true\"/>" + std::string(8000, 'x');
  writeParameters(damaged);
  const std::filesystem::path kept = lf_writtenAt(parametersFile(), 1'800'000'000);
  {
    const test::FullDisk full(16);
    LOG.value = false;
    EXPECT_FALSE(gf_saveBoolParameter(LOG));
  }
  EXPECT_TRUE(readFile(parametersFile()) == damaged) << "parameters.xml changed";
  EXPECT_EQ(lf_entries(dataFolder()), 1u) << "a copy or a temporary file is left behind";
  EXPECT_NE(logText().find("no copy could be kept"), std::string::npos) << logText();

  // With room again, the damaged file is kept whole before it is replaced.
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  EXPECT_TRUE(readFile(kept) == damaged) << "no whole copy";
  EXPECT_EQ(fileValue("LOG"), "false");
}

// A power cut after the rename must not find an empty file: the new file is
// flushed to the disk before it replaces parameters.xml, its folder after.
TEST_F(SettingsStoreTest, ASaveFlushesTheNewFileBeforeTheRenameAndTheFolderAfter) {
  writeParameters(parametersXml({{"LOG", "true"}}));
  // Records from here on, so the writing of the test's own file above is not part of the list.
  const test::SyncRecorder recorder;
  LOG.value = false;
  EXPECT_TRUE(gf_saveBoolParameter(LOG));
  std::filesystem::path temporary = parametersFile();
  // The new file is written beside the old one under this name. It is flushed before the rename,
  // so the record shows it with the ending .tmp.
  temporary += ".tmp";
  // Compares the whole list: exactly two flushes, in this order.
  EXPECT_EQ(recorder.synced(), (std::vector<std::filesystem::path>{test::canonicalPath(temporary),
                                                                    test::canonicalPath(dataFolder())}));
}

TEST_F(SettingsStoreTest, TheFirstFailedSaveShowsOnTheStatusLineWhatFailedAndWhere) {
  std::vector<std::string> shown;
  // The text is copied because the view may end with the call.
  gf_setStatusSink([&](std::string_view text, bool) { shown.emplace_back(text); });
  writeParameters(parametersXml({{"LOG", "true"}}));
  gf_setFileReplacer(&lf_failingRename);
  EXPECT_FALSE(gf_saveBoolParameter(LOG));
  EXPECT_FALSE(gf_saveStringParameter(PORT_NUMBER));
  // The sink refers to the local shown, so it is removed here, before the ASSERT below can leave
  // the function early.
  gf_setStatusSink(nullptr);
  // Two saves failed, but only the first reaches the status line, so the user is not told again
  // for each setting.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Saving " + gf_parametersPathUtf8() + " failed: ", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("Device or resource busy"), std::string::npos) << shown[0];
  const std::string log = logText();
  size_t failures = 0;
  // Counts the failures in the log, where both must appear. The search goes on one character after
  // the last hit until npos ends it.
  for (size_t at = log.find("failed: "); at != std::string::npos; at = log.find("failed: ", at + 1)) ++failures;
  EXPECT_EQ(failures, 2u) << log;
}

TEST_F(SettingsStoreTest, AFreshStartThatCannotWriteItsSettingsSaysSo) {
  // With no file yet, the defaults have to be written, and this makes that first write fail.
  gf_setFileReplacer(&lf_failingRename);
  try {
    gf_readParameters(gf_startupLists());
    FAIL() << "no error";
  } catch (const UserErrorException& error) {
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("The settings cannot be saved (", 0), 0u) << text;
    EXPECT_NE(text.find("Make the folder " + path_to_utf8(dataFolder()) + " writable"), std::string::npos) << text;
  }
  // Neither a partial nor an empty file may remain, or the next start would not be treated as a
  // first one.
  EXPECT_FALSE(std::filesystem::exists(parametersFile()));
}

// A temp folder in memory where there is one: renaming over a file on a disk
// file system waits for the new file's data, two thousand times here.
class MemoryTempDir {
 public:
  MemoryTempDir() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "qhv-test-XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, so it needs a buffer it can
    // write to; path_ is set from the changed text.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~MemoryTempDir() {
    std::error_code ec;
    // The overload with an error code does not throw, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST_F(SettingsStoreTest, TwoThreadsSavingDifferentSettingsLoseNothing) {
  constexpr int SAVES = 1000;
  gf_closeLog();  // two thousand log lines say nothing here
  const MemoryTempDir memory;
  gf_setDataFolder(memory.path());
  // Starts from a file without entries, so the names found at the end all come from the two
  // threads.
  writeFile(memory.path() / "parameters.xml", parametersXml({}));
  // Every save stores a setting of its own, so any save that another thread
  // overwrote with an older copy of the file is missing at the end.
  auto saveInts = [] {
    for (int i = 0; i < SAVES; ++i) {
      // The setting is local to its thread, so the file is what the two loops share. i stays below
      // the maximum SAVES and is not clamped.
      IntParameter setting(fmt::format("INT_{}", i), i, 0, SAVES);
      gf_saveIntParameter(setting);
    }
  };
  auto saveTexts = [] {
    for (int i = 0; i < SAVES; ++i) {
      StringParameter setting(fmt::format("TEXT_{}", i), fmt::format("t{}", i));
      gf_saveStringParameter(setting);
    }
  };
  std::thread first(saveInts);
  std::thread second(saveTexts);
  // Both threads must be done before the file is read, and before memory removes the folder at the
  // end of the test.
  first.join();
  second.join();

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file((memory.path() / "parameters.xml").c_str()));
  std::map<std::string, std::string> saved;
  for (const auto element : document.child("parameters").children("parameter"))
    saved[element.attribute("name").as_string()] = element.attribute("value").as_string();
  std::vector<std::string> lost;
  for (int i = 0; i < SAVES; ++i) {
    // Looking up a missing name yields an empty text, which never equals the expected one, so a
    // lost save is noticed here.
    if (saved[fmt::format("INT_{}", i)] != std::to_string(i)) lost.push_back(fmt::format("INT_{}", i));
    if (saved[fmt::format("TEXT_{}", i)] != fmt::format("t{}", i)) lost.push_back(fmt::format("TEXT_{}", i));
  }
  // The message is built only when the check fails, so front is not called on an empty list.
  EXPECT_TRUE(lost.empty()) << lost.size() << " saves lost, the first: " << lost.front();
  // The lookups above add missing names to the map, so this size can only reveal names beyond the
  // 2000 expected ones.
  EXPECT_EQ(saved.size(), 2u * SAVES);
}

TEST_F(SettingsStoreTest, ControlsShowTheValuesReadOnceTheyExist) {
  writeParameters(parametersXml({{"LOG", "false"}, {"RANGE", "25"}, {"BLOCK_CALLSIGN", "KLM123"}}));
  // Without controls nothing is shown, and nothing fails.
  gf_readParameters(gf_startupLists());

  test::RecordingControls controls;
  // Only three of the settings get a control; the read still goes through all of them.
  controls.created = {LOG.controlId, RANGE.controlId, BLOCK_CALLSIGN.controlId};
  gf_setSettingControls(&controls);
  // The second read of the same file brings the values into the controls, which the first one
  // could not do.
  gf_readParameters(gf_startupLists());
  EXPECT_EQ(controls.checked.at(LOG.controlId), false);
  EXPECT_EQ(controls.selected.at(RANGE.controlId), RANGE.choiceIndex(25));
  EXPECT_EQ(controls.texts.at(BLOCK_CALLSIGN.controlId), "KLM123");
  // Controls the window lacks are reported by id.
  EXPECT_TRUE(logHasLine(fmt::format("GetDlgItem failed for ID {}", MATCHING_DEPTH.controlId)));
  // WEEK has no control here, so nothing may be recorded for it.
  EXPECT_EQ(controls.checked.count(WEEK.controlId), 0u);
}

}  // namespace
}  // namespace qhv
