// The registry stand-in file: reading values by key path and name, case-blind
// as the registry, and the writer that installers use.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform_test_helpers.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

// Checks a text file that holds registry values: a key path in brackets, then name=value lines.
// The reader finds a section and then a name in it, and gives no value if either is missing. The
// writer changes or adds one value and keeps the rest of the content. Calls without a file path
// work on registry.ini in the roaming folder, which the tests move by setting XDG_CONFIG_HOME.
constexpr const char* V5 = "HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5";
constexpr const char* V6 = "HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v6";

// Packs in the cases a reader has to cope with: a comment, CRLF line ends, blanks around the
// equals sign and after the value, an empty value, and the same name under two keys.
const char* const SAMPLE =
    "; written by the simulator's setup\r\n"
    "[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\r\n"
    "SetupPath = /opt/p3d v5/ \r\n"
    "Empty=\r\n"
    "\r\n"
    "[HKLM\\SOFTWARE\\Other]\r\n"
    "SetupPath=/elsewhere\r\n";

TEST(Registry, ReadsValuesOfTheNamedKeyOnly) {
  test::TempDir dir;
  const auto file = dir / "registry.ini";
  test::writeFile(file, SAMPLE);

  // Outer blanks and the carriage return are cut, but the blank inside the path stays.
  EXPECT_EQ(gf_readRegistryValue(file, V5, "SetupPath"), "/opt/p3d v5/");
  EXPECT_EQ(gf_readRegistryValue(file, "hklm\\software\\lockheed martin\\PREPAR3D V5", "setuppath"), "/opt/p3d v5/");
  // An empty value is present and differs from a missing one, which gives nullopt.
  EXPECT_EQ(gf_readRegistryValue(file, V5, "Empty"), "");
  EXPECT_EQ(gf_readRegistryValue(file, "HKLM\\SOFTWARE\\Other", "SetupPath"), "/elsewhere");
  EXPECT_EQ(gf_readRegistryValue(file, V5, "Missing"), std::nullopt);
  EXPECT_EQ(gf_readRegistryValue(file, V6, "SetupPath"), std::nullopt);
  EXPECT_TRUE(gf_registryKeyExists(file, V5));
  EXPECT_FALSE(gf_registryKeyExists(file, V6));
  // A missing file reads like an empty registry, not as an error.
  EXPECT_EQ(gf_readRegistryValue(dir / "absent.ini", V5, "SetupPath"), std::nullopt);
  EXPECT_FALSE(gf_registryKeyExists(dir / "absent.ini", V5));
}

TEST(Registry, UserFileLivesInTheRoamingFolder) {
  test::TempDir dir;
  // Must be set before the calls without a path, or they would use the user's own file.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  EXPECT_EQ(gf_registryFilePath(), dir / "registry.ini");
  EXPECT_FALSE(gf_registryKeyExists(V5));
  gf_writeRegistryValue(gf_registryFilePath(), V5, "SetupPath", "/opt/p3d");
  EXPECT_TRUE(gf_registryKeyExists(V5));
  EXPECT_EQ(gf_readRegistryValue(V5, "SetupPath"), "/opt/p3d");
}

TEST(Registry, WriterAddsAndReplacesKeepingOtherLines) {
  test::TempDir dir;
  // The folder "sub" does not exist yet, so the first write has to create it.
  const auto file = dir / "sub" / "registry.ini";

  gf_writeRegistryValue(file, V6, "SetupPath", "/opt/v6");
  EXPECT_EQ(test::readFile(file), "[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v6]\nSetupPath=/opt/v6\n");

  test::writeFile(file, SAMPLE);
  // Matches SetupPath whatever its case, replaces that line in place and leaves the name in the
  // new spelling.
  gf_writeRegistryValue(file, V5, "setuppath", "/new/path");
  // A new name goes after the section's last value, before the blank line; a new key, as in the
  // next call, goes at the end of the file.
  gf_writeRegistryValue(file, V5, "Version", "5.4");
  gf_writeRegistryValue(file, V6, "SetupPath", "/opt/v6");
  // The CRLF ends of the sample come out as plain line feeds.
  EXPECT_EQ(test::readFile(file),
            "; written by the simulator's setup\n"
            "[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\n"
            "setuppath=/new/path\n"
            "Empty=\n"
            "Version=5.4\n"
            "\n"
            "[HKLM\\SOFTWARE\\Other]\n"
            "SetupPath=/elsewhere\n"
            "[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v6]\n"
            "SetupPath=/opt/v6\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "registry.ini.tmp"));
}

TEST(Registry, WriterRefusesWhatTheFileCannotHold) {
  test::TempDir dir;
  const auto file = dir / "registry.ini";
  // A value with a line break would otherwise plant a key of its own.
  EXPECT_THROW(gf_writeRegistryValue(file, V5, "SetupPath", "/x\n[HKLM\\Evil]\nSetupPath=/y"), std::invalid_argument);
  // An equals sign in the name would move the split between name and value when the line is read
  // back.
  EXPECT_THROW(gf_writeRegistryValue(file, V5, "Setup=Path", "/x"), std::invalid_argument);
  EXPECT_THROW(gf_writeRegistryValue(file, V5, "", "/x"), std::invalid_argument);
  // A closing bracket inside the key would end the section header too early.
  EXPECT_THROW(gf_writeRegistryValue(file, "HKLM\\A]B", "SetupPath", "/x"), std::invalid_argument);
  // The checks come before any writing, so a refused call does not even create the file.
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace qhv
