// The ordered walk of a livery folder with its listings read ahead on the
// scan's workers, and those workers.
#include "liveries/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/scan_tasks.h"
#include "foundation/text_utils.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// A thread that waits for a job or a result first looks again for this long
// before it sleeps: the next file task follows within about that time.
constexpr std::chrono::microseconds SPIN_WAIT{50};

// Whether READY turned true within SPIN_WAIT, looking again after yielding.
template <typename Ready>
bool lf_spinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + SPIN_WAIT;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// The most entries of listings read ahead of the walk and not yet walked; it
// bounds the memory of a walk of a large tree.
constexpr int64_t MAX_ENTRIES_AHEAD = 200000;

// Errors of the walk that skip one entry: it vanished or access was refused.
bool lf_skippableWalkError(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::permission_denied ||
         ec == std::errc::operation_not_permitted || ec == std::errc::not_a_directory;
}

// A folder as the file system identifies it: device and inode.
struct FolderId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const noexcept {
    return std::hash<uint64_t>{}(id.inode) ^ (std::hash<uint64_t>{}(id.device) << 1);
  }
};

std::optional<FolderId> lf_folderId(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

WalkPlace lf_childPlace(const WalkPlace& parent, std::size_t position) {
  WalkPlace child = parent;
  child.push_back(static_cast<uint32_t>(position));
  return child;
}

// A listing read ahead (the future of a FolderListing); null: not read ahead.
struct ListingAheadSlot;
using ListingFuture = std::shared_ptr<ListingAheadSlot>;

// An entry of a listing; a folder the walk enters may have its own listing
// read ahead.
struct ListedEntry {
  WalkEntry entry;
  bool descend = false;
  ListingFuture listing;
};

// The entries of one folder in listing order. ENDS_WALK: an error of the
// file system after the last entry ends the whole walk.
struct FolderListing {
  std::optional<FolderId> id;
  std::vector<ListedEntry> entries;
  bool endsWalk = false;
};

struct ListingAheadSlot {
  std::future<FolderListing> listing;
};

// The state of one walk that the listing jobs share.
class ListingAhead {
 public:
  explicit ListingAhead(ScanWorkers& workers) : workers_(workers) {}
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;
  // The listing jobs use this object: the walk ends only after the last.
  ~ListingAhead() {
    std::unique_lock lock(mutex_);
    jobsDone_.wait(lock, [this] { return runningJobs_ == 0; });
  }

  // Reads FOLDER's listing on a worker. PLACE is the folder's place in the
  // walk (the positions of it and its parents in their listings): the
  // workers read the listings nearest to the walk first.
  ListingFuture start(const fs::path& folder, WalkPlace place) {
    auto promise = std::make_shared<std::promise<FolderListing>>();
    auto slot = std::make_shared<ListingAheadSlot>(ListingAheadSlot{promise->get_future()});
    {
      std::lock_guard lock(mutex_);
      ++runningJobs_;
    }
    WalkPlace jobPlace = place;
    workers_.startListing(std::move(jobPlace), [this, folder, place = std::move(place), promise] {
      try {
        promise->set_value(read(folder, place, true));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
      std::lock_guard lock(mutex_);
      if (--runningJobs_ == 0) jobsDone_.notify_all();
    });
    return slot;
  }

  // The listing of FOLDER: the one read ahead, else read now. The
  // subfolders not read ahead yet are started now.
  FolderListing take(const fs::path& folder, const WalkPlace& place, const ListingFuture& ahead) {
    FolderListing listing = ahead ? ahead->listing.get() : read(folder, place, false);
    entriesAhead_.fetch_sub(static_cast<int64_t>(listing.entries.size()));
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      ListedEntry& entry = listing.entries[i];
      if (entry.descend && !entry.listing) entry.listing = start(entry.entry.path, lf_childPlace(place, i));
    }
    return listing;
  }

 private:
  // Lists FOLDER. Read ahead (AHEAD), its subfolders are read ahead in turn
  // while the budget allows and the folder was not listed before (a loop is
  // not followed).
  FolderListing read(const fs::path& folder, const WalkPlace& place, bool ahead) {
    FolderListing listing;
    listing.id = lf_folderId(folder);
    bool firstListing = true;
    if (listing.id) {
      std::lock_guard lock(mutex_);
      firstListing = listed_.insert(*listing.id).second;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      listing.endsWalk = !lf_skippableWalkError(ec);
      return listing;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      const fs::directory_entry& found = *it;
      ListedEntry entry;
      entry.entry.path = found.path();
      std::error_code typeError;
      entry.entry.regularFile = found.is_regular_file(typeError);
      typeError.clear();
      entry.descend = gf_mayDescendInto(found.path()) && found.is_directory(typeError);
      listing.entries.push_back(std::move(entry));
      if (typeError && !lf_skippableWalkError(typeError)) {
        listing.endsWalk = true;
        break;
      }
    }
    if (ec && !lf_skippableWalkError(ec)) listing.endsWalk = true;
    entriesAhead_.fetch_add(static_cast<int64_t>(listing.entries.size()));
    if (ahead && firstListing && entriesAhead_.load() < MAX_ENTRIES_AHEAD) {
      for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        ListedEntry& entry = listing.entries[i];
        if (entry.descend) entry.listing = start(entry.entry.path, lf_childPlace(place, i));
      }
    }
    return listing;
  }

  ScanWorkers& workers_;
  std::atomic<int64_t> entriesAhead_{0};
  std::mutex mutex_;
  std::condition_variable jobsDone_;
  int32_t runningJobs_ = 0;
  std::unordered_set<FolderId, FolderIdHash> listed_;
};

// The walk proper, on the control thread.
class OrderedWalk {
 public:
  OrderedWalk(ScanWorkers& workers, const LiveryWalkHooks& hooks) : ahead_(workers), hooks_(hooks) {}

  bool walk(const fs::path& folder, const WalkPlace& place, const ListingFuture& listingAhead) {
    if (stopped()) return true;
    const FolderListing listing = ahead_.take(folder, place, listingAhead);
    if (listing.id && !walked_.insert(*listing.id).second) {
      gf_logWarning(fmt::format("liveries search: {} is a folder walked already (a link back?), skipped",
                                path_to_utf8(folder)));
      return true;
    }
    if (hooks_.folderEntered) hooks_.folderEntered();
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const ListedEntry& entry = listing.entries[i];
      hooks_.visit(entry.entry);
      if (entry.descend && !walk(entry.entry.path, lf_childPlace(place, i), entry.listing)) return false;
    }
    return !listing.endsWalk;
  }

 private:
  // Once asked for, the stop holds for the rest of the walk.
  bool stopped() {
    if (!stopped_ && hooks_.stop) stopped_ = hooks_.stop();
    return stopped_;
  }

  ListingAhead ahead_;
  const LiveryWalkHooks& hooks_;
  bool stopped_ = false;
  std::unordered_set<FolderId, FolderIdHash> walked_;
};

}  // namespace

ScanWorkers::ScanWorkers(int32_t count, LiveryFileTask task) : task_(std::move(task)) {
  const int32_t threads = std::max<int32_t>(count, 1);
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int32_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer workers do the same work; none at all cannot.
      if (threads_.empty()) throw;
      break;
    }
  }
}

ScanWorkers::~ScanWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<LiveryList> ScanWorkers::startFileTask(int32_t lfolderIndex, const fs::path& file) {
  std::packaged_task<LiveryList()> job([this, lfolderIndex, file] { return task_(lfolderIndex, file); });
  std::future<LiveryList> future = job.get_future();
  inFlightTasks.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    fileTasks_.push_back(std::move(job));
    queuedJobs_.fetch_add(1);
  }
  wake_.notify_one();
  return future;
}

void ScanWorkers::startListing(WalkPlace place, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    listings_.emplace(std::move(place), std::move(job));
    queuedJobs_.fetch_add(1);
  }
  wake_.notify_one();
}

void ScanWorkers::run() {
  for (;;) {
    std::function<void()> listing;
    std::packaged_task<LiveryList()> fileTask;
    lf_spinUntil([this] { return queuedJobs_.load() > 0; });
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !listings_.empty() || !fileTasks_.empty(); });
      if (stopping_) return;
      queuedJobs_.fetch_sub(1);
      if (!listings_.empty() && fileTasks_.empty()) {
        listing = std::move(listings_.begin()->second);
        listings_.erase(listings_.begin());
      } else {
        fileTask = std::move(fileTasks_.front());
        fileTasks_.pop_front();
      }
    }
    if (listing) {
      listing();
      continue;
    }
    fileTask();  // an error of the task goes to its future
    gf_taskDone();
  }
}

bool gf_slotSoon() {
  return lf_spinUntil([] { return inFlightTasks.load() < std::max<int32_t>(maxScanTasks, 1); });
}

bool gf_resultSoon(const std::future<LiveryList>& result) {
  return lf_spinUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

bool gf_mayDescendInto(const fs::path& path) {
  const std::string text = path_to_utf8(path);
  return text.find("airport") == std::string::npos && text.size() <= MAX_DESCEND_PATH_BYTES;
}

bool gf_walkLiveryFolder(const fs::path& folder, ScanWorkers& workers, const LiveryWalkHooks& hooks) {
  OrderedWalk walk(workers, hooks);
  return walk.walk(folder, {}, nullptr);
}

}  // namespace qhv
