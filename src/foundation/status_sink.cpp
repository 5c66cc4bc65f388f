// The status sink slot and its log-only default.
#include "foundation/status_sink.h"

#include <mutex>

#include "foundation/log.h"

namespace qhv {

namespace {

std::mutex sinkMutex;
StatusSink installedSink;

}  // namespace

StatusSink gf_setStatusSink(StatusSink sink) {
  std::lock_guard lock(sinkMutex);
  std::swap(installedSink, sink);
  return sink;
}

void gf_reportStatus(std::string_view text, bool log) {
  StatusSink sink;
  {
    std::lock_guard lock(sinkMutex);
    sink = installedSink;
  }
  if (sink)
    sink(text, log);
  else if (log)
    gf_log(text);
}

}  // namespace qhv
