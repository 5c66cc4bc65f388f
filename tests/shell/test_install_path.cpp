// Prepar3D detection and the install path: the registry keys of v5 and v6,
// the start-up detection with its two user errors, the major version from the
// path, and the Enter key of the install-path field, up to the restart out of
// the wait after an install-path error.
#include <sys/stat.h>

#include <functional>
#include <string>

#include "foundation/parameter_catalogue.h"
#include "foundation/user_errors.h"
#include "platform/platform_test_helpers.h"
#include "platform/registry.h"
#include "shell/install_path.h"
#include "shell_fixture.h"

namespace qhv {
namespace {

using test::ShellTest;

// Takes the install path from its two sources, the registry and the user's typing, to the saved
// parameter and the restart. The detection cases write registry keys, call detectInstallPath and
// check the path filled in or the user error thrown. The typing cases call onInstallPathEntered
// and check the parameter file, the status line and the stop state. The last ones join both
// through lf_closingDown, whose wait is driven by a step clock, so that a path can be typed in the
// middle of it. The settings and stop flags are process-wide, so cases with several rounds clear
// them in between.
class InstallPathTest : public ShellTest {
 protected:
  void SetUp() override {
    // The base set-up comes first and its tear-down last, because the configuration folder is
    // placed under the fixture's dir. The environment change is therefore undone while the base
    // fixture is still standing.
    ShellTest::SetUp();
    roaming = std::make_unique<test::ScopedEnv>("XDG_CONFIG_HOME", (dir / "roaming").string());
  }
  void TearDown() override {
    roaming.reset();
    ShellTest::TearDown();
  }
  static void lf_clearSettings() {
    SIM_INSTALL_PATH.value = "";
    ALL_INSTALL_PATH.value = "";
    P3D_VERSION.value = 5;
    for (auto* folder : {&lfolder0, &lfolder9, &afolder0, &afolder9}) folder->value = "";
  }
  void setSetupPath(int major, const std::string& path) {
    gf_writeRegistryValue(gf_registryFilePath(), p3dRegistryKey(major), "SetupPath", path);
  }
  std::string parametersText() { return test::readFile(gf_parametersPath()); }
  bool savedInstallPath(const std::string& path) {
    // The closing quote is part of the search, so a longer path that merely starts with this one
    // does not match. An empty path matches only an entry saved as empty.
    return parametersText().find("name=\"SIM_INSTALL_PATH\" value=\"" + path + "\"") != std::string::npos;
  }
  // The code of the user error that detectInstallPath throws, 0 for none.
  static int32_t lf_errorCode(const InstalledP3dVersions& installed) {
    // Only UserErrorException is turned into a code; another exception leaves this method and
    // fails the case.
    try {
      detectInstallPath(installed);
    } catch (const UserErrorException& e) {
      return e.code();
    }
    return 0;
  }
  std::unique_ptr<test::ScopedEnv> roaming;
};

TEST_F(InstallPathTest, RegistryKeysTellTheInstalledVersionAndItsPath) {
  EXPECT_FALSE(p3dInstalled(5));  // no registry file at all
  EXPECT_EQ(p3dSetupPath(5), "");
  setSetupPath(5, "/opt/Prepar3D v5/");
  // Some other value is written so that the v6 key exists without a SetupPath. This keeps
  // "installed" and "has a path" apart: the key alone makes p3dInstalled true.
  gf_writeRegistryValue(gf_registryFilePath(), p3dRegistryKey(6), "Other", "x");
  EXPECT_EQ(p3dRegistryKey(6), "HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v6");
  EXPECT_TRUE(p3dInstalled(5));
  EXPECT_EQ(p3dSetupPath(5), "/opt/Prepar3D v5/");
  // The v6 key opens but holds no setup path.
  EXPECT_TRUE(p3dInstalled(6));
  EXPECT_EQ(p3dSetupPath(6), "");
}

TEST_F(InstallPathTest, OneInstalledVersionFillsAndSavesThePath) {
  setSetupPath(6, "/opt/Prepar3D v6");
  // The two flags stand for v5 and v6 in that order, so this says that only v6 is installed,
  // matching the key written above.
  detectInstallPath({false, true});
  EXPECT_EQ(SIM_INSTALL_PATH.value.get(), "/opt/Prepar3D v6");
  EXPECT_EQ(ALL_INSTALL_PATH.value.get(), "/opt/Prepar3D v6");
  EXPECT_TRUE(savedInstallPath("/opt/Prepar3D v6"));
  EXPECT_NE(logText().find("P3Dv6detected\n"), std::string::npos);
  EXPECT_EQ(gf_p3dMajorVersion(), "6");
}

TEST_F(InstallPathTest, UserErrorsWhenNoSinglePathIsFound) {
  struct Row {
    const char* name;
    InstalledP3dVersions installed;
    StringParameter* folderSet;  // a livery or airport folder, or none
    int32_t expectedCode;
  };
  // A set folder excuses a missing path only when no version is installed: lfolder9 or afolder9
  // then gives code 0. With v5 installed but without a setup path the error stays 151 even with
  // afolder0 set, and two versions give 153 with or without a folder.
  const Row rows[] = {
      {"both installed", {true, true}, nullptr, 153},
      {"both installed, folder set", {true, true}, &lfolder0, 153},
      {"v5 without a setup path", {true, false}, nullptr, 151},
      {"v5 without a setup path, folder set", {true, false}, &afolder0, 151},
      {"none installed", {false, false}, nullptr, 151},
      {"none installed, lfolder9 set", {false, false}, &lfolder9, 0},
      {"none installed, afolder9 set", {false, false}, &afolder9, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lf_clearSettings();
    // A leftover value is planted so that the check for 151 proves that detection empties
    // ALL_INSTALL_PATH, and does not pass just because it was empty before.
    ALL_INSTALL_PATH.value = "left from before";
    if (row.folderSet) row.folderSet->value = "/scenery/addons";
    EXPECT_EQ(lf_errorCode(row.installed), row.expectedCode);
    EXPECT_TRUE(SIM_INSTALL_PATH.value.empty());
    if (row.expectedCode == 151) {
      EXPECT_TRUE(ALL_INSTALL_PATH.value.empty());
    }
  }
  // No row found a path, so none may have written the parameter to the file either.
  EXPECT_FALSE(gf_isParameterInFile(SIM_INSTALL_PATH));
  lf_clearSettings();
  try {
    detectInstallPath({true, true});
    FAIL() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(),
                 "153: More than one P3D version detected, type full Install Path to wanted version above and press "
                 "Enter");
  }
  try {
    detectInstallPath({false, false});
    FAIL() << "no error";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "151: No P3D install path detected, type full Install Path above, and press Enter");
  }
  EXPECT_NE(logText().find("P3D not detected?\n"), std::string::npos);
}

TEST_F(InstallPathTest, MajorVersionFromThePathOrTheSetting) {
  struct Row {
    const char* path;
    int32_t setting;
    const char* expected;
  };
  // In the rows where the path decides, the setting mostly names the other version, so a fallback
  // to the setting would show: a "v5" folder with setting 6 must give 5. Letter case does not
  // matter, and an underscore ends a word, so "Prepar3D_v5_Academic" counts while "dev5" does not
  // and leaves the answer to the setting.
  const Row rows[] = {
      {"C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\", 6, "5"},
      {"/games/P3D V6", 5, "6"},
      {"/games/v6/and/v5", 6, "5"},  // "v5" is looked for first, wherever it stands
      {"/games/v6 V5", 6, "5"},
      {"/games/V6/v6", 5, "6"},
      {"/games/sim", 6, "6"},
      {"/games/sim", 5, "5"},
      {"", 6, "6"},
      {"/home/dev5/sim", 6, "6"},  // only a whole word of a component counts
      {"/games/Prepar3D_v5_Academic", 6, "5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    SIM_INSTALL_PATH.value = row.path;
    P3D_VERSION.value = row.setting;
    EXPECT_EQ(gf_p3dMajorVersion(), row.expected);
  }
}

TEST_F(InstallPathTest, ExistingPathIsSavedAndRestartsTheRun) {
  std::filesystem::create_directories(dir / "P3D v6");
  // An error is put on the line first, so that the empty errorText below shows that accepting the
  // path clears it.
  gf_setError("153: More than one P3D version detected");
  onInstallPathEntered((dir / "P3D v6").string());
  EXPECT_TRUE(savedInstallPath((dir / "P3D v6").string()));
  EXPECT_EQ(gf_statusSnapshot().errorText, "");
  EXPECT_EQ(gf_statusSnapshot().statusText, "Install path exists, Quillhaven_P3D will restart");
  EXPECT_TRUE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::newSettings);
  EXPECT_EQ(restartDelay, installPathDelay_S);
}

TEST_F(InstallPathTest, AnotherStopperKeepsItsReason) {
  test::writeFile(dir / "p3d.txt", "a file is an existing entry too");
  // The reason is already taken when the path is entered. The path must still be saved, but the
  // delay stays 0 and does not become installPathDelay_S.
  gf_stopRun(ExitReason::simWasClosed, 0);
  onInstallPathEntered((dir / "p3d.txt").string());
  EXPECT_TRUE(savedInstallPath((dir / "p3d.txt").string()));
  EXPECT_EQ(exitReason, ExitReason::simWasClosed);
  EXPECT_EQ(restartDelay, 0);
}

TEST_F(InstallPathTest, PathsThatCannotBeUsedSaveNothing) {
  // The two links point at each other, so following them ends in an error that is not "not found".
  // The 300-character name does the same by exceeding the usual 255-byte limit for a file name.
  // Both must be reported as "cannot be checked", not as absent.
  std::filesystem::create_symlink("loop_b", dir / "loop_a");
  std::filesystem::create_symlink("loop_a", dir / "loop_b");
  struct Row {
    std::string text;
    std::string status;
  };
  const Row rows[] = {
      {(dir / "absent").string(), "This install path does not exist: " + (dir / "absent").string()},
      {(dir / "absent" / "deeper").string(), "This install path does not exist: " + (dir / "absent/deeper").string()},
      {(dir / "loop_a").string(), "This install path cannot be checked: " + (dir / "loop_a").string()},
      {(dir / std::string(300, 'x')).string(), "This install path cannot be checked: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    onInstallPathEntered(row.text);
    // rfind with position 0 tests for a prefix, so the row with the long name can leave the path
    // out of its expected text.
    EXPECT_EQ(gf_statusSnapshot().statusText.rfind(row.status, 0), 0u) << gf_statusSnapshot().statusText;
  }
  EXPECT_FALSE(gf_isParameterInFile(SIM_INSTALL_PATH));
  EXPECT_FALSE(stopRequested);
  EXPECT_EQ(exitReason, ExitReason::notYetSet);
  EXPECT_NE(logText().find("This install path does not exist: "), std::string::npos);
}

TEST_F(InstallPathTest, EmptyTextEmptiesTheSavedPathWithoutARestart) {
  std::filesystem::create_directories(dir / "sim");
  onInstallPathEntered((dir / "sim").string());
  // The first entry has asked for a restart. Clearing that state makes the last check speak for
  // the empty entry alone.
  resetRunState();
  onInstallPathEntered("");
  EXPECT_TRUE(SIM_INSTALL_PATH.value.empty());
  EXPECT_TRUE(savedInstallPath(""));
  EXPECT_FALSE(stopRequested);
}

TEST_F(InstallPathTest, TypedPathEndsTheWaitAfterAnInstallPathError) {
  // The control thread's handler for a user error: the reason without the stop flag.
  try {
    detectInstallPath({true, true});
  } catch (const UserErrorException& e) {
    gf_setError(e.what());
    gf_forceExitReason(ExitReason::systemError);
  }
  // The wait has to start without the stop flag; otherwise this case would not show that the typed
  // path itself ends the wait.
  ASSERT_FALSE(stopRequested);
  std::filesystem::create_directories(dir / "Prepar3D v5");
  clock.onSleep = [this](StepClock::Duration sinceStart) {
    // The comparison is exact, so the path is typed once, at the sleep that lands on five seconds.
    if (sinceStart == std::chrono::seconds(5)) onInstallPathEntered((dir / "Prepar3D v5").string());
    if (sinceStart > std::chrono::seconds(60)) gf_requestClose();  // the wait went on: fail, don't hang
  };
  lf_closingDown();
  EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::startRun});
  EXPECT_TRUE(savedInstallPath((dir / "Prepar3D v5").string()));
  int countdown = 0;
  // Each countdown text shown is counted, so the total must equal the delay in seconds: one text
  // for each second before the restart.
  for (const auto& s : shown)
    if (s.rfind("S:Restarting after ", 0) == 0) ++countdown;
  EXPECT_EQ(countdown, installPathDelay_S);
  EXPECT_EQ(gf_p3dMajorVersion(), "5");
}

// Whatever ended the start-up with "SYSTEM ERROR", a typed path leaves the
// wait and restarts the run.
TEST_F(InstallPathTest, TypedPathRestartsAfterAnyErrorAtStart) {
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  // The two cases enter the wait from opposite sides, one with the stop flag already set and one
  // without it. In the second, the check box's stop request comes after systemError was recorded,
  // so it loses and must leave the flag alone.
  const Case cases[] = {
      {"an error that is not the program's own: the stop flag is set",
       [] {
         gf_setError("filesystem error: cannot read");
         stopRequested = true;
         gf_forceExitReason(ExitReason::systemError);
         restartDelay = 0;
       }},
      {"error 151, then SCAN_LIVERIES ticked asks for a restart of its own",
       [] {
         gf_setError("151: No P3D install path detected, type full Install Path above, and press Enter");
         gf_forceExitReason(ExitReason::systemError);
         EXPECT_FALSE(gf_stopRun(ExitReason::newSettings, checkBoxDelay_S));
         EXPECT_FALSE(stopRequested) << "the stopper that lost the reason set the stop flag";
       }},
  };
  std::filesystem::create_directories(dir / "Prepar3D v5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunState();
    posted.clear();
    shown.clear();
    c.before();
    // The clock runs on from one case to the next, so the elapsed time is taken from this case's
    // own start and not from the clock's.
    const auto start = clock.now();
    clock.onSleep = [this, start](StepClock::Duration) {
      const auto since = clock.now() - start;
      // The sleep handler runs again and again, so the reason is tested as well as the time: once
      // it is no longer systemError, the path is not entered another time.
      if (since >= std::chrono::seconds(5) && exitReason == ExitReason::systemError)
        onInstallPathEntered((dir / "Prepar3D v5").string());
      if (since > std::chrono::seconds(60)) gf_requestClose();  // the wait went on: fail, don't hang
    };
    lf_closingDown();
    EXPECT_EQ(posted, std::vector<AppMessage>{AppMessage::startRun});
    int countdown = 0;
    for (const auto& s : shown)
      if (s.rfind("S:Restarting after ", 0) == 0) ++countdown;
    EXPECT_EQ(countdown, installPathDelay_S);
  }
  // The handler would otherwise stay in place and type the path or ask for a close in a later
  // sleep.
  clock.onSleep = nullptr;
}

// "will restart" is said only when a restart follows; otherwise the error
// that is shown stays and the path waits for the next start.
TEST_F(InstallPathTest, WithoutARestartTheErrorStaysAndNothingPromisesOne) {
  struct Case {
    const char* what;
    std::function<void()> stop;
    ExitReason reason;
  };
  const Case cases[] = {
      {"a new version ends the program", [] { gf_stopRun(ExitReason::newVersion, 0); }, ExitReason::newVersion},
      {"the user closed the window", [] { gf_requestClose(); }, ExitReason::userClosedSim},
  };
  std::filesystem::create_directories(dir / "Prepar3D v5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetRunState();
    // The error goes up before the stop, as the message that the typed path must not replace.
    gf_setError("Unpacking the new version failed");
    c.stop();
    onInstallPathEntered((dir / "Prepar3D v5").string());
    EXPECT_EQ(gf_statusSnapshot().errorText, "Unpacking the new version failed");
    EXPECT_EQ(exitReason, c.reason);
    EXPECT_TRUE(savedInstallPath((dir / "Prepar3D v5").string()));
    // The log is searched as well as the status line, so a promise that was shown only briefly
    // would be found too.
    EXPECT_EQ(logText().find("will restart"), std::string::npos);
  }
  // Without an error on the line, the user is told.
  resetRunState();
  // The run state was reset just before, so no error is on the line and the message about the next
  // start can be shown.
  gf_stopRun(ExitReason::newVersion, 0);
  onInstallPathEntered((dir / "Prepar3D v5").string());
  EXPECT_EQ(gf_statusSnapshot().statusText, "Install path saved, Quillhaven_P3D uses it at its next start");
}

}  // namespace
}  // namespace qhv
