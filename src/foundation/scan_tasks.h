// The throttle of the start-up scans' worker threads (at most one per
// hardware thread at once), and the small shell functions that show the user
// a folder or word the notice that comes with a downloaded installer.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qhv {

// Scan workers started and not yet finished: the launching loop counts up
// right after it started one, every worker counts down on each of its exits.
inline std::atomic<int32_t> inFlightTasks{0};
// The limit of workers in flight, set by the control thread before the scans.
inline int32_t maxScanTasks = 1;

// The machine's hardware thread count; 1 when it reports none.
int32_t gf_hardwareThreadCount();

// Returns once fewer than maxScanTasks workers are in flight (polling every
// 10 microseconds). A limit below 1 counts as 1.
void gf_waitForTaskSlot();
// One worker has finished (the catch blocks of the workers call it).
void gf_taskDone();

// Opens the folder of parameters.xml in the file browser; on failure a
// warning box "Could not open folder with parameters.xml" and false.
bool gf_openParametersFolder();
// Opens the working folder's docs, which holds Manual.pdf; on failure a
// warning box "Could not open local folder with Manual" and false.
bool gf_openManualFolder();

// The notice written beside a downloaded installer in folder: it asks for an
// administrator only when the folder lies under Program Files, cannot be
// written to and the program does not run elevated.
std::string gf_newVersionNotice(const std::filesystem::path& folder);
// The same decision from its three answers.
std::string gf_chooseNewVersionNotice(bool underProgramFiles, bool writable, bool elevated);

}  // namespace qhv
