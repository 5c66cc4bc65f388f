// The scan worker throttle, the joinable task group of the scans' folder
// walks, and the shell functions of the foundation.
#include "foundation/scan_tasks.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "platform/known_folders.h"
#include "platform/security.h"
#include "platform/shell_open.h"

namespace qhv {

namespace {

constexpr std::chrono::microseconds TASK_SLOT_POLL{10};

const std::string adminNotice = "A new version is available. Run the installer as Administrator";
const std::string normalNotice =
    "A new version is available.\nThe installer can be executed normally (no Administrator rights required).";

// Whether folder's path text starts with that of the known folder known; an
// unknown or empty known folder does not count.
bool lf_startsWithKnownFolder(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& known) {
  if (!known || known->empty()) return false;
  return folder.string().starts_with(known->string());
}

// No box on failure: the caller's error line names the file, and a box
// would hold up the thread that must end the run.
bool lf_openFolderOrWarn(const std::filesystem::path& path, std::string_view warning) {
  if (gf_openFolderOf(path)) return true;
  gf_logWarning(fmt::format("{}: {}", warning, path_to_utf8(path.parent_path())));
  return false;
}

}  // namespace

int32_t gf_hardwareThreadCount() {
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void gf_waitForTaskSlot() {
  const int32_t limit = std::max<int32_t>(maxScanTasks, 1);
  while (inFlightTasks.load() >= limit) std::this_thread::sleep_for(TASK_SLOT_POLL);
}

void gf_taskDone() { inFlightTasks.fetch_sub(1); }

ScanTaskGroup::~ScanTaskGroup() { stopAll(); }

void ScanTaskGroup::start(Task task) {
  gf_waitForTaskSlot();
  std::packaged_task<void(std::stop_token)> work(std::move(task));
  pending_.push_back({work.get_future(), {}});
  inFlightTasks.fetch_add(1);
  try {
    pending_.back().thread = std::jthread([work = std::move(work)](std::stop_token stop) mutable {
      work(std::move(stop));  // an error of the task goes to its future
      gf_taskDone();
    });
  } catch (...) {
    pending_.pop_back();
    gf_taskDone();
    throw;
  }
}

void ScanTaskGroup::finishOldest(std::chrono::milliseconds wait) {
  if (pending_.empty()) return;
  Pending oldest = std::move(pending_.front());
  pending_.pop_front();
  if (oldest.done.wait_for(wait) != std::future_status::ready) {
    oldest.thread.request_stop();
    oldest.thread.join();
    throw std::runtime_error("Future wait timed out after 10 seconds");
  }
  oldest.thread.join();
  oldest.done.get();
}

void ScanTaskGroup::stopAll() {
  for (Pending& pending : pending_) pending.thread.request_stop();
  pending_.clear();  // each jthread joins as it goes
}

bool gf_openParametersFolder() {
  return lf_openFolderOrWarn(gf_parametersFilePath(gf_logWarning), "Could not open folder with parameters.xml");
}

std::string gf_chooseNewVersionNotice(bool underProgramFiles, bool writable, bool elevated) {
  return underProgramFiles && !writable && !elevated ? adminNotice : normalNotice;
}

std::string gf_newVersionNotice(const std::filesystem::path& folder) {
  const bool underProgramFiles = lf_startsWithKnownFolder(folder, gf_programFilesPath()) ||
                                 lf_startsWithKnownFolder(folder, gf_programFilesX86Path());
  // The write test and the elevation matter only under Program Files.
  if (!underProgramFiles) return gf_chooseNewVersionNotice(false, true, false);
  return gf_chooseNewVersionNotice(true, gf_folderIsWritable(folder), gf_processIsElevated());
}

}  // namespace qhv
