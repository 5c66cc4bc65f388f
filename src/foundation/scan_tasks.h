// The throttle of the start-up scans' worker threads (at most one per
// hardware thread at once), a group of joinable file tasks for a scan's
// folder walk, and the small shell functions that show the user a folder or
// word the notice that comes with a downloaded installer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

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

// How long a scan waits for the oldest pending file task.
inline constexpr std::chrono::milliseconds SCAN_TASK_WAIT_MS{10000};

// The file tasks of one folder walk, each on a thread of its own that the
// group keeps joinable: a task that does not finish in time is told to stop
// (its stop token) and waited for, and the destructor does the same for every
// task still running, so no task outlives the walk that started it. Each task
// holds a worker slot (`inFlightTasks`) from its start to its end, however it
// ends. Used by the launching thread only.
class ScanTaskGroup {
 public:
  using Task = std::function<void(std::stop_token)>;

  ScanTaskGroup() = default;
  ~ScanTaskGroup();
  ScanTaskGroup(const ScanTaskGroup&) = delete;
  ScanTaskGroup& operator=(const ScanTaskGroup&) = delete;

  // Waits for a worker slot (gf_waitForTaskSlot) and starts TASK.
  void start(Task task);
  // Tasks started and not yet finished with.
  std::size_t pendingCount() const { return pending_.size(); }
  // Waits at most WAIT for the oldest task and drops it. When it is still
  // running it is told to stop and waited for, and the error "Future wait
  // timed out after 10 seconds" is thrown; an error that ended the task is
  // thrown here too.
  void finishOldest(std::chrono::milliseconds wait = SCAN_TASK_WAIT_MS);
  // Tells every task to stop and waits for all of them; their errors are dropped.
  void stopAll();

 private:
  struct Pending {
    std::future<void> done;
    std::jthread thread;
  };
  std::deque<Pending> pending_;
};

// Opens the folder of parameters.xml in the file browser; on failure the
// warning "Could not open folder with parameters.xml: {folder}" is logged
// and false returned.
bool gf_openParametersFolder();

// The notice written beside a downloaded installer in folder: it asks for an
// administrator only when the folder lies under Program Files, cannot be
// written to and the program does not run elevated.
std::string gf_newVersionNotice(const std::filesystem::path& folder);
// The same decision from its three answers.
std::string gf_chooseNewVersionNotice(bool underProgramFiles, bool writable, bool elevated);

}  // namespace qhv
