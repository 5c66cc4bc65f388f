// The walk of one livery folder and the workers of the liveries scan. The
// walk is depth first, in the order the file system lists the entries, and
// follows directory links; a folder it has already walked (a link that loops
// back, for instance) is skipped with one report line. The control thread
// makes every decision of the walk in that order, while the scan's workers
// read the listings of the folders ahead of it, so that the walk is not held
// up by one folder read after the other. The same workers run the file
// tasks, one task per aircraft.cfg or sim.cfg, at most maxScanTasks of them
// in flight (gf_waitForTaskSlot); they live for one folder walk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "liveries/livery_data.h"

namespace qhv {

// Folders whose path is longer than this (as UTF-8) are not entered.
inline constexpr std::size_t MAX_DESCEND_PATH_BYTES = 249;

// One file task: the liveries of one aircraft.cfg or sim.cfg.
using LiveryFileTask = std::function<LiveryList(int32_t lfolderIndex, const std::filesystem::path& file)>;

// The place of a folder in a walk: its position in its parent's listing,
// after those of its parents. In the order of places, folders come in walk
// order.
using WalkPlace = std::vector<uint32_t>;

// The worker threads of one folder walk. A file task goes before the
// listings (the throttle keeps those tasks few, and the walk waits for their
// results in order); among the listings, the one nearest to the walk goes
// first. An idle worker looks for work a moment before it sleeps.
class ScanWorkers {
 public:
  // COUNT threads (at least one) that run TASK for the files they are given.
  ScanWorkers(int32_t count, LiveryFileTask task);
  // Waits for the jobs being run; jobs not yet taken are dropped.
  ~ScanWorkers();
  ScanWorkers(const ScanWorkers&) = delete;
  ScanWorkers& operator=(const ScanWorkers&) = delete;

  // Starts the file task of FILE; counts it in inFlightTasks until it ends.
  std::future<LiveryList> startFileTask(int32_t lfolderIndex, const std::filesystem::path& file);
  // Runs JOB, the listing of the folder at PLACE, on a worker, before any
  // listing of a later place that waits.
  void startListing(WalkPlace place, std::function<void()> job);

 private:
  void run();

  LiveryFileTask task_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<WalkPlace, std::function<void()>> listings_;
  std::deque<std::packaged_task<LiveryList()>> fileTasks_;
  bool stopping_ = false;
  std::atomic<int32_t> queuedJobs_{0};
  std::vector<std::thread> threads_;
};

// Whether a slot of the throttle (inFlightTasks below maxScanTasks) is free
// within a few tens of microseconds; the thread does not sleep meanwhile.
bool gf_slotSoon();

// Whether the result of a file task is there within a few tens of
// microseconds; the thread does not sleep meanwhile, since waking it would
// cost more than the wait.
bool gf_resultSoon(const std::future<LiveryList>& result);

// An entry of a walked folder as the walk sees it.
struct WalkEntry {
  std::filesystem::path path;
  bool regularFile = false;  // links followed
};

// What a walk tells its caller, on the walking thread.
struct LiveryWalkHooks {
  // Every entry, in walk order.
  std::function<void(const WalkEntry&)> visit;
  // A folder is walked now, before its entries (the folder walked first
  // included); empty: not told.
  std::function<void()> folderEntered;
  // Asked before every folder; true ends the walk there, so that a folder
  // is walked whole or not at all. Empty: never.
  std::function<bool()> stop;
};

// Walks FOLDER and hands every entry to hooks.visit, in walk order. False
// when an error of the file system ended the walk (what was visited stays);
// a walk ended by hooks.stop is no error.
bool gf_walkLiveryFolder(const std::filesystem::path& folder, ScanWorkers& workers, const LiveryWalkHooks& hooks);

// Whether the walk enters a folder: its path holds no "airport" and is at
// most MAX_DESCEND_PATH_BYTES long as UTF-8.
bool gf_mayDescendInto(const std::filesystem::path& path);

}  // namespace qhv
