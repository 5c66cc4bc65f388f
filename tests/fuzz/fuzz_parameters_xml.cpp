// Fuzz target: parameters.xml in the per-user data folder, through the
// start-up read and the version migration.
#include <filesystem>
#include <stdexcept>

#include "foundation/settings_migration.h"
#include "foundation/settings_store.h"
#include "fuzz_support.h"

using namespace qhv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    const auto made = fuzz::scratchFolder() / "settings";
    std::filesystem::create_directories(made / "user");
    std::filesystem::create_directories(made / "work" / "docs");
    std::filesystem::current_path(made / "work");
    gf_setDataFolder(made / "user");
    return made;
  }();
  // The backup and the kept copies of the previous input go; each input
  // starts with its parameters.xml alone.
  std::filesystem::remove_all(folder / "user");
  std::filesystem::create_directories(folder / "user");
  fuzz::writeBytes(folder / "user" / "parameters.xml", fuzz::asText(data, size));
  try {
    gf_loadParameters();
    gf_migrateParameters();
  } catch (const std::exception&) {
    // File-system errors of the migration are thrown on to the control thread.
  }
  return 0;
}
