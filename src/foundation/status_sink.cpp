// The status sink slot and its log-only default.
#include "foundation/status_sink.h"

#include <mutex>

#include "foundation/log.h"

namespace qhv {

namespace {

std::mutex sinkMutex;
StatusSink installedSink;

}  // namespace

StatusSink gf_setStatusSink(StatusSink SINK) {
  std::lock_guard lock(sinkMutex);
  std::swap(installedSink, SINK);
  return SINK;
}

void gf_reportStatus(std::string_view TEXT, bool LOG) {
  StatusSink sink;
  {
    std::lock_guard lock(sinkMutex);
    sink = installedSink;
  }
  if (sink)
    sink(TEXT, LOG);
  else if (LOG)
    gf_log(TEXT);
}

}  // namespace qhv
