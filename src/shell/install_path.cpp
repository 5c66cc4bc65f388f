// Prepar3D detection through the registry stand-in, the install-path setting
// and its edit field, and the simulator major version.
#include "shell/install_path.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "foundation/user_errors.h"
#include "platform/registry.h"
#include "shell/exit_reasons.h"
#include "shell/status_line.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view setupPathValue = "SetupPath";

// Marks in an install path that tell the major version, looked for in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> versionMarks{{
    {"v5", "5"},
    {"V5", "5"},
    {"v6", "6"},
    {"V6", "6"},
}};

// A user who only scans liveries or airports can run without Prepar3D.
constexpr std::array<StringParameter*, 10> liveryFolderSettings{&lfolder0, &lfolder1, &lfolder2, &lfolder3, &lfolder4,
                                                                &lfolder5, &lfolder6, &lfolder7, &lfolder8, &lfolder9};
constexpr std::array<StringParameter*, 10> airportFolderSettings{&afolder0, &afolder1, &afolder2, &afolder3, &afolder4,
                                                                 &afolder5, &afolder6, &afolder7, &afolder8, &afolder9};

bool lf_anyFolderSet(const std::array<StringParameter*, 10>& folders) {
  for (const StringParameter* folder : folders)
    if (!folder->value.empty()) return true;
  return false;
}

[[noreturn]] void lf_throwNoInstallPath() {
  ALL_INSTALL_PATH.value = "";
  ALL_INSTALL_PATH.showValue();
  throw gf_userError<NO_INSTALL_PATH>();
}

// Restarts the run for a new install path; false when no restart follows.
// A run that is not stopping stops for new settings. After an error at start
// the run has ended with "SYSTEM ERROR" (the stop flag set or not) and the
// shutdown waits for the reason to become "NEW SETTINGS". A run that is
// already stopping for a restart takes the new path along. A close, or a run
// that ends for another reason, does not restart.
bool lf_restartForNewPath() {
  if (closeRequested) return false;
  if (gf_stopRun(ExitReason::newSettings, installPathDelay_S)) return true;
  if (exitReason.load() == ExitReason::systemError) {
    restartDelay = installPathDelay_S;
    ExitReason expected = ExitReason::systemError;
    if (exitReason.compare_exchange_strong(expected, ExitReason::newSettings)) {
      stopRequested = true;
      return true;
    }
  }
  const ExitOutcome outcome = gf_exitOutcome(exitReason);
  return stopRequested && (outcome == ExitOutcome::restart || outcome == ExitOutcome::restartNoScans);
}

// The line before a new status about the typed path.
void lf_clearLine() {
  gf_clearError();
  gf_clearStatus();
}

}  // namespace

std::string p3dRegistryKey(int32_t majorVersion) {
  return fmt::format("HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v{}", majorVersion);
}

bool p3dInstalled(int32_t majorVersion) {
  try {
    return gf_registryKeyExists(p3dRegistryKey(majorVersion));
  } catch (const std::exception&) {
    return false;
  }
}

std::string p3dSetupPath(int32_t majorVersion) {
  try {
    return gf_readRegistryValue(p3dRegistryKey(majorVersion), setupPathValue).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

const InstalledP3dVersions& gf_installedP3dVersions() {
  static const InstalledP3dVersions installed{p3dInstalled(5), p3dInstalled(6)};
  return installed;
}

void detectInstallPath() { detectInstallPath(gf_installedP3dVersions()); }

void detectInstallPath(const InstalledP3dVersions& installed) {
  // 5, 6, 11 for both, 0 for none.
  const int32_t code = (installed.p3dV5Installed ? 5 : 0) + (installed.p3dV6Installed ? 6 : 0);
  if (code == 11)
    throw gf_userError<TWO_SIMULATOR_VERSIONS>();
  if (code == 0) {
    gf_setStatus("P3D not detected?", true);
    if (lf_anyFolderSet(liveryFolderSettings) || lf_anyFolderSet(airportFolderSettings)) return;
    lf_throwNoInstallPath();
  }
  gf_log(fmt::format("P3Dv{}detected", code));
  const std::string path = p3dSetupPath(code);
  if (path.empty()) lf_throwNoInstallPath();
  ALL_INSTALL_PATH.value = path;
  ALL_INSTALL_PATH.showValue();
  gf_setStringParameter(SIM_INSTALL_PATH, path);
}

std::string gf_p3dMajorVersion() {
  // The words of the path's components ("Prepar3D v5" holds "v5"; "dev5"
  // holds no mark).
  std::vector<std::string> words;
  std::string word;
  for (const char c : SIM_INSTALL_PATH.value.get() + "/") {
    if (c == '/' || c == '\\' || c == ' ' || c == '_' || c == '-') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  for (const auto& [mark, major] : versionMarks)
    if (std::find(words.begin(), words.end(), mark) != words.end()) return std::string(major);
  return fmt::format("{}", P3D_VERSION.value.load());
}

void onInstallPathEntered(std::string_view textIn) {
  const std::string text(textIn);
  if (text.empty()) {
    lf_clearLine();
    if (!SIM_INSTALL_PATH.value.empty()) gf_setStringParameter(SIM_INSTALL_PATH, "");
    return;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(text), ec);
  if (status.type() == fs::file_type::not_found) {
    lf_clearLine();
    gf_setStatus(fmt::format("This install path does not exist: {}", text), true);
    return;
  }
  if (ec) {
    // A path that cannot be looked at (access refused, a loop of links, a
    // name too long): reported, nothing saved.
    lf_clearLine();
    gf_setStatus(fmt::format("This install path cannot be checked: {} ({})", text, ec.message()), true);
    return;
  }
  // The restarted run reads the path from parameters.xml, so it restarts
  // only when the path is stored there.
  if (!gf_setStringParameter(SIM_INSTALL_PATH, text)) {
    lf_clearLine();
    gf_setStatus(fmt::format("Could not save the install path in {}", gf_parametersPathUtf8()), true);
    return;
  }
  if (lf_restartForNewPath()) {
    // The run is stopping now, so the status is written to the log here.
    const std::string restart = fmt::format("Install path exists, {} will restart", productName);
    lf_clearLine();
    gf_setStatus(restart, false);
    gf_log(restart);
    return;
  }
  // No restart follows: an error on the line stays, and the saved path waits
  // for the next start.
  gf_setStatus(fmt::format("Install path saved, {} uses it at its next start", productName), true);
}

}  // namespace qhv
