// The known folders on Linux: the XDG config home as the roaming folder, the
// data folder and parameters.xml inside it, no Program Files, and the
// RealTraffic marker.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_test_helpers.h"

namespace qhv {
namespace {

using test::ScopedEnv;

// Checks how the folder paths are derived from the environment. The roaming folder is resolved
// first, and the data folder, parameters.xml and the RealTraffic jar are paths below it. Scoped
// variables stand in for the user's real ones, and gf_roamingFolderFrom takes its sources as
// arguments, so the order of preference is tested without touching the environment.
TEST(KnownFolders, ConfigHomeIsTheRoamingFolder) {
  ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/users/ann/conf");
  ScopedEnv home("HOME", "/home/ann");
  std::vector<std::string> warnings;
  auto warn = [&](std::string_view text) { warnings.emplace_back(text); };
  EXPECT_EQ(gf_getAppDataPath(warn), "/srv/users/ann/conf");
  EXPECT_EQ(gf_dataFolderPath(warn), "/srv/users/ann/conf/Quillhaven_P3D");
  EXPECT_EQ(gf_parametersFilePath(warn), "/srv/users/ann/conf/Quillhaven_P3D/parameters.xml");
  EXPECT_EQ(gf_realTrafficJarPath(warn), "/srv/users/ann/conf/InsideSystems/RealTraffic.jar");
  EXPECT_TRUE(warnings.empty());
}

TEST(KnownFolders, WithoutConfigHomeTheHomeConfigFolderIsUsed) {
  // Unset, empty and relative values must all count as absent; a relative one would otherwise
  // depend on the working directory.
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>("relative/conf")}) {
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
    ScopedEnv home("HOME", "/home/ann");
    EXPECT_EQ(gf_getAppDataPath(), "/home/ann/.config") << xdg.value_or("(unset)");
  }
}

// The first absolute source wins. The config home is used as it is, while the other two get
// "/.config" added. With "x" and "h" both relative, "/a" gives "/a/.config"; with no absolute
// source the result is empty.
TEST(KnownFolders, SourcesInOrderOfPreference) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* account;
    const char* expected;
  };
  const Case cases[] = {
      {"/x", "/h", "/a", "/x"},
      {"", "/h", "/a", "/h/.config"},
      {"x", "h", "/a", "/a/.config"},
      {"", "", "", ""},
      {"rel", "rel", "rel", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gf_roamingFolderFrom(c.xdg, c.home, c.account), c.expected) << c.xdg << "|" << c.home << "|" << c.account;
}

// The paths are optional, so callers must handle having none.
TEST(KnownFolders, NoProgramFilesOnLinux) {
  EXPECT_FALSE(gf_programFilesPath().has_value());
  EXPECT_FALSE(gf_programFilesX86Path().has_value());
}

}  // namespace
}  // namespace qhv
