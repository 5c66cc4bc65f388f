// The version check against a loopback download server: data files that are
// older or missing are fetched and their version kept, unreadable answers
// leave the start-up going, and a newer program's installer archive is
// unpacked safely into new_version (never run) and ends the program. Also the
// zip wrapper the installer is read with.
#include <fmt/format.h>
#include <zip.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/parameter_catalogue.h"
#include "foundation/scan_tasks.h"
#include "foundation/zip_archive.h"
#include "platform/message_box.h"
#include "platform/platform_test_helpers.h"
#include "foundation/download.h"
#include "shell/self_update.h"
#include "shell_fixture.h"
#include "support/http_test_server.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::readFile;
using test::ShellTest;
using test::writeFile;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The version is part of the file name, so a test that offers another version must serve another
// target.
const std::string archiveTarget = "/downloads/release/setup_Quillhaven_P3D_d_v11.8.0.zip";
const std::string notesTarget = "/downloads/docs/ReleaseNotes.pdf";

std::string lf_randomBytes(std::size_t count) {
  // The fixed seed gives the same bytes in every run. Random bytes hardly compress, so an archive
  // made from them is about as large as its content, which the tests of size caps and of damage
  // rely on.
  std::mt19937 random(4711);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// An archive with entries in this order, made with libzip directly so that it
// may hold names our own writer refuses.
std::string lf_rawArchive(const fs::path& path, const Entries& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // the entries must stay alive and unchanged until then; the reference parameter holds them for
    // the whole call.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  // The archive is written to disk here, so the file can be read only after this call. It is then
  // removed, and just the bytes go to the caller, so that no stray archive lies in the test
  // folder.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  const std::string bytes = readFile(path);
  fs::remove(path);
  return bytes;
}

// The same archive with one byte of the first entry's compressed data flipped.
std::string lf_damaged(std::string archive) {
  // Zip numbers are little-endian: the bytes 0x88 0x13 give 0x1388, which is 5000. The casts to
  // unsigned char keep bytes from 0x80 up from becoming negative and filling the higher bits.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(archive[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(archive[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // A local header has 30 fixed bytes, followed by the name and the extra field, whose lengths
  // stand at 26 and 28. For the name "s.exe" and no extra field the data starts at 35.
  const std::size_t dataStart = 30 + u16(26) + u16(28);
  // The compressed size stands at 18, and half of it lands in the middle of the data. Headers and
  // directory stay intact, so the archive still opens and the damage shows only when the entry is
  // unpacked.
  archive[dataStart + u32(18) / 2] ^= 0x5a;
  return archive;
}

class SelfUpdateTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    DOWNLOAD_URL.value = server.baseUrl();
    fs::create_directories(dir / "input");
    opener = std::make_unique<test::FakeOpener>(dir / "opener");
    // The handler is global and captures this fixture. It replaces real message boxes with lines
    // of the form text|caption|icon that a test can compare.
    gf_setMessageBoxHandler([this](std::string_view text, std::string_view caption, MessageIcon icon) {
      boxes.push_back(fmt::format("{}|{}|{}", text, caption, icon == MessageIcon::warning ? "warning" : "other"));
    });
  }
  void TearDown() override {
    // Cleared before the fixture goes away, since the handler would otherwise write into a vector
    // that no longer exists.
    gf_setMessageBoxHandler({});
    opener.reset();
    ShellTest::TearDown();
  }

  void serveVersions(const std::string& json) { server.setReply("/downloads/versions.json", HttpReply::ok(json)); }
  void serveInstaller(const Entries& entries) {
    server.setReply(archiveTarget, HttpReply::ok(lf_rawArchive(dir / "made.zip", entries)));
  }
  // Keeps the order of the requests, so a comparison with a full list checks what was fetched,
  // what was not, and in which sequence.
  std::vector<std::string> targets() const {
    std::vector<std::string> result;
    for (const auto& request : server.requests()) result.push_back(request.target);
    return result;
  }
  bool requested(const std::string& targetIn) const {
    for (const auto& target : targets())
      if (target == targetIn) return true;
    return false;
  }
  bool logged(const std::string& text) { return logText().find(text) != std::string::npos; }
  // Looks in the parameter file rather than in memory, which proves that a value will survive a
  // restart. A file that does not exist and a parameter that is not in it both give "(not saved)".
  std::string savedValue(const StringParameter& parameter) {
    if (!fs::exists(gf_parametersPath())) return "(not saved)";
    const std::string text = readFile(gf_parametersPath());
    const std::string key = "name=\"" + parameter.name + "\" value=\"";
    const auto at = text.find(key);
    if (at == std::string::npos) return "(not saved)";
    const auto begin = at + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
  }
  // A set, because the order of a directory listing is not defined. A folder that does not exist
  // counts as empty.
  std::set<std::string> newVersionFiles() const {
    std::set<std::string> names;
    if (fs::exists(dir / "new_version"))
      for (const auto& entry : fs::directory_iterator(dir / "new_version")) names.insert(entry.path().filename());
    return names;
  }

  test::HttpTestServer server;
  std::unique_ptr<test::FakeOpener> opener;
  std::vector<std::string> boxes;
};

// The test server is running, so an empty request list shows that the empty URL alone stops the
// check. The result true means that the start-up goes on.
TEST_F(SelfUpdateTest, WithoutADownloadServerNothingIsAsked) {
  DOWNLOAD_URL.value = "";
  EXPECT_TRUE(gf_checkVersions());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SelfUpdateTest, CurrentVersionsAndPresentFilesFetchNothing) {
  serveVersions(R"({"p3d": {"major": 11, "minor": 7, "patch": 0},
                    "airports": {"major": 2, "minor": 9, "patch": 9},
                    "aig": {"major": 1, "minor": 2, "patch": 3},
                    "dbase": {"major": 2, "minor": 3, "patch": 4}})");
  AIRPORTS_VERSION.value = "3.0.0";  // newer than the server's
  AIG_VERSION.value = "1.2.3";
  DBASE_VERSION.value = "2.3.4";
  // The files must exist, because a data file that is not there is fetched even when its version
  // is current. The content "old" would show any replacement.
  for (const char* name : {"airports.enc", "AIG-regcodes.enc", "dbase.enc"}) writeFile(dir / "input" / name, "old");

  EXPECT_TRUE(gf_checkVersions());
  EXPECT_EQ(targets(), std::vector<std::string>{"/downloads/versions.json"});
  // The downloaded version list is a working file and is removed once it has been read.
  EXPECT_FALSE(fs::exists(dir / "versions.json"));
  EXPECT_EQ(readFile(dir / "input" / "dbase.enc"), "old");
  const std::string log = logText();
  for (const char* line : {"p3d program version at web = 11.7.0\n", "p3d version up-to-date\n",
                           "airports version up-to-date\n", "aig version up-to-date\n", "dbase version up-to-date\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_FALSE(stopRequested);
}

TEST_F(SelfUpdateTest, OlderOrMissingDataFilesAreFetchedAndTheirVersionKept) {
  // Each data file has its own reason to be fetched: airports has no file, aig has neither version
  // nor file, and dbase is older, 2.3.4 against 2.4.0. The offered program 11.6.9 is older than
  // the running one, so no installer is requested.
  serveVersions(R"({"p3d": {"major": 11, "minor": 6, "patch": 9},
                    "airports": {"major": 2, "minor": 3, "patch": 4},
                    "aig": {"major": 0, "minor": 0, "patch": 1},
                    "dbase": {"major": 2, "minor": 4, "patch": 0}})");
  server.setReply("/downloads/11/airports.enc", HttpReply::ok("new airports"));
  server.setReply("/downloads/11/AIG-regcodes.enc", HttpReply::ok("new aig"));
  server.setReply("/downloads/11/dbase.enc", HttpReply::ok("new dbase"));
  AIRPORTS_VERSION.value = "2.3.4";  // current, but its file was deleted
  DBASE_VERSION.value = "2.3.4";     // AIG_VERSION empty: the first start
  writeFile(dir / "input" / "dbase.enc", "old dbase");

  EXPECT_TRUE(gf_checkVersions());
  EXPECT_EQ(readFile(dir / "input" / "airports.enc"), "new airports");
  EXPECT_EQ(readFile(dir / "input" / "AIG-regcodes.enc"), "new aig");
  EXPECT_EQ(readFile(dir / "input" / "dbase.enc"), "new dbase");
  EXPECT_EQ(savedValue(AIRPORTS_VERSION), "2.3.4");
  EXPECT_EQ(savedValue(AIG_VERSION), "0.0.1");
  EXPECT_EQ(savedValue(DBASE_VERSION), "2.4.0");
  // The new version must be in memory as well as in the file, or the running program would go on
  // with the old number.
  EXPECT_EQ(DBASE_VERSION.value.get(), "2.4.0");
  EXPECT_TRUE(logged("aig updated to 0.0.1\n"));
  EXPECT_TRUE(logged("p3d version up-to-date\n"));
  EXPECT_FALSE(requested(archiveTarget));
}

TEST_F(SelfUpdateTest, FailedDataFileDownloadKeepsFileAndVersion) {
  // No reply is set up for dbase.enc, so its download fails. The airports and aig members are left
  // out, which is logged but does not stop the check.
  serveVersions(R"({"p3d": {"major": 11, "minor": 7, "patch": 0},
                    "dbase": {"major": 2, "minor": 4, "patch": 0}})");
  DBASE_VERSION.value = "2.3.4";
  writeFile(dir / "input" / "dbase.enc", "old dbase");
  EXPECT_TRUE(gf_checkVersions());
  EXPECT_TRUE(requested("/downloads/11/dbase.enc"));
  EXPECT_EQ(readFile(dir / "input" / "dbase.enc"), "old dbase");
  // The version changes only after a successful download. Since 2.3.4 stays below the offered
  // 2.4.0, the next check finds the file out of date again.
  EXPECT_EQ(DBASE_VERSION.value.get(), "2.3.4");
  EXPECT_EQ(savedValue(DBASE_VERSION), "(not saved)");
  EXPECT_TRUE(logged("airports version not found\n"));
  EXPECT_TRUE(logged("aig version not found\n"));
}

TEST_F(SelfUpdateTest, UnreadableVersionsAreSkippedAndTheRestHandled) {
  // The p3d member in forms that name no version; dbase is fine every time.
  const char* badProgramVersions[] = {
      R"("11.8.0")",
      R"({"major": 11, "minor": 8})",
      R"({"major": "11", "minor": 8, "patch": 0})",
      R"({"major": 11.5, "minor": 8, "patch": 0})",
      R"({"major": -1, "minor": 8, "patch": 0})",
      R"({"major": 1e30, "minor": 8, "patch": 0})",
      R"({"major": 99999999999, "minor": 8, "patch": 0})",
  };
  server.setReply("/downloads/11/dbase.enc", HttpReply::ok("new dbase"));
  for (const char* program : badProgramVersions) {
    SCOPED_TRACE(program);
    // Emptied in each round so that dbase has to be fetched again. This proves that the check goes
    // on past the unreadable p3d and aig members every time.
    DBASE_VERSION.value = "";
    // The doubled braces are format escapes for single ones; only the lone pair after p3d takes
    // the value of the row.
    serveVersions(
        fmt::format(R"({{"p3d": {}, "aig": [1, 2, 3], "dbase": {{"major": 1, "minor": 0, "patch": 0}}}})", program));
    EXPECT_TRUE(gf_checkVersions());
    EXPECT_EQ(DBASE_VERSION.value.get(), "1.0.0");
  }
  EXPECT_FALSE(requested(archiveTarget));
  EXPECT_FALSE(stopRequested);
  EXPECT_TRUE(logged("p3d version in versions.json is not three whole numbers\n"));
  EXPECT_TRUE(logged("aig version in versions.json is not three whole numbers\n"));
}

TEST_F(SelfUpdateTest, NoOrBrokenVersionInfoLeavesTheStartUpGoing) {
  struct Row {
    const char* name;
    HttpReply reply;
    const char* warning;
  };
  // The last row is valid JSON but not an object, so it is treated as a list without versions
  // rather than as a broken file.
  const Row rows[] = {
      {"no such file", HttpReply::withStatus(404, "not here"), "Downloading version info from my web site failed!"},
      {"a login page", HttpReply::ok("<html>Please log in</html>"),
       "versions.json from the download server is not valid JSON"},
      {"empty", HttpReply::ok(""), "versions.json from the download server is not valid JSON"},
      {"no object", HttpReply::ok("[1, 2]"), "p3d version not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.setReply("/downloads/versions.json", row.reply);
    EXPECT_TRUE(gf_checkVersions());
    EXPECT_FALSE(fs::exists(dir / "versions.json"));
    EXPECT_TRUE(logged(row.warning));
  }
  EXPECT_FALSE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::notYetSet);
}

TEST_F(SelfUpdateTest, NewVersionWaitsInNewVersionAndEndsTheProgram) {
  serveVersions(R"({"p3d": {"major": 11, "minor": 8, "patch": 0},
                    "dbase": {"major": 9, "minor": 0, "patch": 0}})");
  // The line ends at the close would change if the installer were written in text mode, so the
  // comparison below also shows that its bytes pass through untouched.
  const std::string installer = lf_randomBytes(700000) + "\r\n\n";  // more than one unpacking block
  serveInstaller({{"Quillhaven_P3D_setup.exe", installer}});
  server.setReply(notesTarget, HttpReply::ok("%PDF-1.4 notes"));
  // Left from an earlier update.
  writeFile(dir / "new_version" / "install_new_version.exe", "11.7.0 installer");
  // Not in the expected set below: the folder is replaced as a whole, so nothing from an earlier
  // version stays beside the new installer.
  writeFile(dir / "new_version" / "notes_11.7.0.pdf", "old notes");

  EXPECT_FALSE(gf_checkVersions());
  EXPECT_EQ(newVersionFiles(), (std::set<std::string>{"install_new_version.exe", "README.txt", "ReleaseNotes.pdf"}));
  EXPECT_EQ(readFile(dir / "new_version" / "install_new_version.exe"), installer);
  EXPECT_EQ(readFile(dir / "new_version" / "ReleaseNotes.pdf"), "%PDF-1.4 notes");
  EXPECT_EQ(readFile(dir / "new_version" / "README.txt"), gf_newVersionNotice(dir.path()) + "\n");
  // Nothing is left in the working folder, and nothing was started but the file browser.
  EXPECT_FALSE(fs::exists(dir / "install_new_version.exe"));
  EXPECT_FALSE(fs::exists(dir / "setup_Quillhaven_P3D_d_v11.8.0.zip"));
  // One recorded line means that the opener ran once, with the folder as its argument and not the
  // installer.
  EXPECT_EQ(opener->recordedArgs(), (dir / "new_version").string() + "\n");
  // The list offers dbase 9.0.0 too, but it is not requested: a new program ends the check before
  // the data files. The notes are fetched only after the installer.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/downloads/versions.json", archiveTarget, notesTarget}));
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::newVersion);
  EXPECT_EQ(restartDelay, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(logged("Downloaded setup_Quillhaven_P3D_d_v11.8.0.zip\n"));
  EXPECT_TRUE(logged("setup_Quillhaven_P3D_d_v11.8.0.zip unzipped to install_new_version.exe\n"));
}

TEST_F(SelfUpdateTest, NewVersionWithoutNotesOrFileBrowserStillEnds) {
  // Replaces the opener of the fixture with one that fails, which leads to the warning box and the
  // status text below.
  opener = std::make_unique<test::FakeOpener>(dir / "opener", 4);
  serveVersions(R"({"p3d": {"major": 12, "minor": 0, "patch": 0}})");
  server.setReply("/downloads/release/setup_Quillhaven_P3D_d_v12.0.0.zip",
                  HttpReply::ok(lf_rawArchive(dir / "made.zip", {{"setup.exe", "MZ installer"}})));
  // The notes are optional. A failed download is only logged, and the installer and the README are
  // still put in place.
  server.setReply(notesTarget, HttpReply::withStatus(500, "broken"));

  EXPECT_FALSE(gf_checkVersions());
  EXPECT_EQ(newVersionFiles(), (std::set<std::string>{"install_new_version.exe", "README.txt"}));
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not open File Explorer at new version|QLHV|warning"});
  EXPECT_TRUE(logged("could not download ReleaseNotes.pdf to " + (dir / "new_version").string()));
  EXPECT_EQ(gf_statusSnapshot().statusText,
            "Opening file explorer at the new version failed? Try manually via the Varnholt website.");
  EXPECT_TRUE(logged("Opening file explorer at the new version failed? Try manually via the Varnholt website.\n"));
  EXPECT_EQ(exitReason, ExitReason::newVersion);
}

TEST_F(SelfUpdateTest, FailedInstallerLeavesTheOldProgramRunning) {
  const std::string good = lf_randomBytes(5000);
  struct Row {
    const char* name;
    std::function<void()> serve;
    std::string logged;
  };
  // Each row breaks another stage: download, opening the archive, a complete transfer, unpacking,
  // the entry names, and finally an archive that unpacks without error but holds no installer.
  const Row rows[] = {
      {"archive missing", [] {}, "Downloading program installer file version 11.8.0 failed"},
      {"no archive", [this] { server.setReply(archiveTarget, HttpReply::ok("<html>no zip</html>")); },
       "Could not open setup_Quillhaven_P3D_d_v11.8.0.zip"},
      {"cut short",
       [&] {
         server.setReply(archiveTarget, HttpReply::cut(lf_rawArchive(dir / "made.zip", {{"s.exe", good}})));
       },
       "Downloading program installer file version 11.8.0 failed"},
      {"damaged entry",
       [&] {
         server.setReply(archiveTarget, HttpReply::ok(lf_damaged(lf_rawArchive(dir / "made.zip", {{"s.exe", good}}))));
       },
       "Unzipping error code: "},
      {"names that leave the folder",
       [this] {
         serveInstaller({{"../escaped.exe", "MZ"}, {"/tmp/absolute.exe", "MZ"}, {"sub\\..\\..\\win.exe", "MZ"}});
       },
       "Refused entry '../escaped.exe' of setup_Quillhaven_P3D_d_v11.8.0.zip: its name leaves the folder"},
      {"only a folder",
       [this] {
         serveInstaller({{"setup/", ""}});
       },
       (dir / "install_new_version.exe").string() + " does not exists?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The stop flag and exit reason are global, so they are reset to keep one row from deciding
    // the next.
    resetRunState();
    // The server keeps its replies between rows. The 404 comes first so that a row whose serve
    // function does nothing finds no archive; the other rows then overwrite it.
    server.setReply(archiveTarget, HttpReply::withStatus(404, "gone"));
    row.serve();
    serveVersions(R"({"p3d": {"major": 11, "minor": 8, "patch": 0},
                      "dbase": {"major": 9, "minor": 0, "patch": 0}})");
    server.setReply("/downloads/11/dbase.enc", HttpReply::ok("new dbase"));
    // With no version known, dbase is due in every row, which shows that a failed program update
    // does not keep the data files from being fetched.
    DBASE_VERSION.value = "";
    // An installer left by an earlier attempt must not pass for the new one.
    writeFile(dir / "install_new_version.exe", "stale installer");

    EXPECT_TRUE(gf_checkVersions());
    EXPECT_TRUE(logged(row.logged));
    EXPECT_TRUE(newVersionFiles().empty());
    EXPECT_FALSE(fs::exists(dir / "install_new_version.exe"));
    EXPECT_FALSE(fs::exists(dir / "setup_Quillhaven_P3D_d_v11.8.0.zip"));
    EXPECT_EQ(gf_statusSnapshot().statusText,
              "The downloading/unzipping of the new version failed? Try manually via the Varnholt website.");
    EXPECT_EQ(DBASE_VERSION.value.get(), "9.0.0");  // the start-up went on with the data files
    EXPECT_FALSE(stopRequested);
  }
  // These are the places the three refused names would reach: one folder up, an absolute path, and
  // one folder up again once backslashes count as separators.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.exe"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.exe"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "win.exe"));
  EXPECT_EQ(opener->recordedArgs(), "(not run)");
}

TEST_F(SelfUpdateTest, TheOneExeEntryOfTheArchiveIsTheInstaller) {
  // The .exe is neither the first nor the last entry, so it must be found by its name and not by
  // its position.
  serveInstaller({{"readme.txt", "read me"}, {"setup.exe", "MZ the installer"}, {"extras/", ""}});
  EXPECT_TRUE(downloadInstaller(VersionData(11, 8, 0)));
  EXPECT_EQ(readFile(dir / "new_version" / "install_new_version.exe"), "MZ the installer");
  // Called directly, downloadInstaller stores the installer alone; the README and the notes belong
  // to the full version check.
  EXPECT_EQ(newVersionFiles(), std::set<std::string>{"install_new_version.exe"});
}

// The archive carries no signature, so what is unpacked is held to its form:
// exactly one ".exe" entry, within the caps. Whatever gives no installer
// leaves an earlier new_version as it was.
TEST_F(SelfUpdateTest, OnlyAnArchiveWithOneExeEntryWithinTheCapsGivesAnInstaller) {
  struct Case {
    const char* what;
    Entries entries;
    UpdateLimits limits;
    std::optional<std::string> installer;  // what new_version then holds, none: the earlier one stays
  };
  // With these limits the 5000 random bytes pass the download cap of 100000 but exceed the entry
  // cap of 1000. The last row does the reverse: 200000 bytes exceed the download cap, while its
  // entry cap of 1000000 would let them through.
  UpdateLimits small;
  small.archiveBytes = 100000;
  small.entryBytes = 1000;
  const std::string big = lf_randomBytes(5000);
  // The second name in the row with two installers has a folder and an upper-case ending, so
  // neither hides an .exe entry from the count.
  const Case cases[] = {
      {"a text file after the installer", {{"setup.exe", "MZ the installer"}, {"readme.txt", "read me"}}, {},
       "MZ the installer"},
      {"no .exe entry", {{"setup.txt", "not an installer"}}, {}, std::nullopt},
      {"two .exe entries", {{"setup.exe", "MZ one"}, {"tools/other.EXE", "MZ two"}}, {}, std::nullopt},
      {"an installer over the unpacked cap", {{"setup.exe", big}}, small, std::nullopt},
      {"an archive over the download cap", {{"setup.exe", lf_randomBytes(200000)}},
       {100000, 1000000}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each row, because a successful row replaces the whole folder, including the
    // earlier README.
    fs::remove_all(dir / "new_version");
    writeFile(dir / "new_version" / "install_new_version.exe", "11.7.0 installer");
    writeFile(dir / "new_version" / "README.txt", "the earlier notice");
    serveInstaller(c.entries);
    EXPECT_EQ(downloadInstaller(VersionData(11, 8, 0), c.limits), c.installer.has_value());
    if (c.installer) {
      EXPECT_EQ(readFile(dir / "new_version" / "install_new_version.exe"), *c.installer);
      EXPECT_EQ(newVersionFiles(), std::set<std::string>{"install_new_version.exe"});
    } else {
      EXPECT_EQ(readFile(dir / "new_version" / "install_new_version.exe"), "11.7.0 installer");
      EXPECT_EQ(newVersionFiles(), (std::set<std::string>{"install_new_version.exe", "README.txt"}));
    }
    EXPECT_FALSE(fs::exists(dir / "install_new_version.exe"));
    EXPECT_FALSE(fs::exists(dir / "setup_Quillhaven_P3D_d_v11.8.0.zip"));
  }
}

TEST(DownloadProtocol, HttpsOnlyAndHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    const char* protocol;
  };
  const Case cases[] = {
      {"https://downloads.example.org/downloads/versions.json", "https"},
      {"HTTPS://downloads.example.org/x", "https"},
      {"http://127.0.0.1:8080/downloads/versions.json", "http"},
      {"http://localhost/downloads/versions.json", "http"},
      {"http://[::1]:8080/x", "http"},
      {"http://downloads.example.org/downloads/versions.json", ""},
      {"http://127.0.0.1.example.org/x", ""},
      {"http://127.0.0.1@example.org/x", ""},
      {"ftp://downloads.example.org/x", ""},
      {"downloads.example.org/x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_allowedDownloadProtocol(c.url), c.protocol) << c.url;
}

TEST(ZipArchive, EntryNamesThatLeaveTheirFolder) {
  struct Row {
    const char* name;
    bool safe;
  };
  // Backslashes separate parts just as slashes do, and a drive letter or a leading separator is
  // refused. A part made only of dots and spaces is refused unless it is a single dot, so "a/..
  // /x" and "a/.../x" fail while "..x/y" and "a/x.." pass. "a\..\x" fails although it would end up
  // inside the folder.
  const Row rows[] = {
      {"setup.exe", true},
      {"docs/notes.pdf", true},
      {"a/./b", true},
      {"...hidden/x", true},
      {"..x/y", true},
      {"folder/", true},
      {"", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a\\..\\x", false},
      {"/etc/passwd", false},
      {"\\server\\share", false},
      {"C:\\Windows\\x", false},
      {"c:x", false},
      {"a/.. /x", false},
      {"a/. ./x", false},
      {"a/x..", true},
      {"a/.../x", false},
  };
  for (const Row& row : rows) EXPECT_EQ(gf_zipEntryNameIsSafe(row.name), row.safe) << row.name;
}

TEST(ZipArchive, WriterAndReaderRoundTrip) {
  test::TempDir dir;
  // The zero bytes at the end would be lost if the content were handled as a C string anywhere on
  // the way.
  const std::string binary = lf_randomBytes(100000) + std::string(3, '\0');
  {
    ZipWriter writer(dir / "tblo.zip");
    writer.addFile("EDDF.xml", "<airport/>\n");
    writer.addFile("sub/binary.bin", binary);
    writer.addFile("empty.txt", "");
    // A refused name and a duplicate give different exceptions, and neither spoils the archive:
    // the reader below finds exactly the three accepted entries.
    EXPECT_THROW(writer.addFile("../outside.xml", "x"), std::invalid_argument);
    EXPECT_THROW(writer.addFile("EDDF.xml", "again"), ZipError);
    writer.close();
  }
  ZipReader reader(dir / "tblo.zip");
  ASSERT_EQ(reader.entryCount(), 3u);
  EXPECT_EQ(reader.entryName(1), "sub/binary.bin");
  EXPECT_EQ(reader.entrySize(1), binary.size());
  EXPECT_FALSE(reader.isFolder(1));
  const std::string expected[] = {"<airport/>\n", binary, ""};
  for (std::size_t i = 0; i < 3; ++i) {
    std::ostringstream out;
    // The 100003 bytes of the binary entry make 24 full blocks of 4093 and a rest of 1771, so a
    // short last block is covered too. The empty entry must also give 0.
    EXPECT_EQ(reader.extract(i, out, 4093), 0);  // blocks smaller than the content
    EXPECT_EQ(out.str(), expected[i]) << reader.entryName(i);
  }
  EXPECT_THROW(reader.entryName(3), ZipError);
  std::ostringstream refusing;
  // A stream marked bad accepts no output. The failure comes back as a return code of its own, not
  // as an exception.
  refusing.setstate(std::ios::badbit);
  EXPECT_EQ(reader.extract(1, refusing, 4096), zipWriteFailed);
}

TEST(ZipArchive, MissingOrDamagedArchives) {
  test::TempDir dir;
  EXPECT_THROW(ZipReader(dir / "absent.zip"), ZipError);
  writeFile(dir / "text.zip", "not an archive");
  EXPECT_THROW(ZipReader(dir / "text.zip"), ZipError);
  {
    // The folder does not exist, yet creating the writer and adding an entry both succeed. The
    // error appears only in close, so a caller that skips close never learns of it here.
    ZipWriter writer(dir / "no" / "folder" / "x.zip");
    writer.addFile("a.xml", "<a/>");
    EXPECT_THROW(writer.close(), ZipError);
    EXPECT_THROW(writer.addFile("b.xml", "<b/>"), ZipError);  // closed
  }

  writeFile(dir / "damaged.zip", lf_damaged(lf_rawArchive(dir / "made.zip", {{"data.bin", lf_randomBytes(20000)}})));
  // Opening succeeds because the directory of the archive is intact. Damage to the content is
  // reported only by the nonzero result of extract, so that result has to be checked.
  ZipReader reader(dir / "damaged.zip");
  std::ostringstream out;
  EXPECT_NE(reader.extract(0, out, 4096), 0);
}

}  // namespace
}  // namespace qhv
