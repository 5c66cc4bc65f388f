// Statuses that the foundation shows to the user (a text file that cannot be
// decoded, for example). The foundation sits below the window, so the shell
// installs its status line here when it starts; until then a status marked
// for the log is only logged.
#pragma once

#include <functional>
#include <string_view>

namespace qhv {

using StatusSink = std::function<void(std::string_view text, bool log)>;

// Installs sink for every later status; an empty sink restores the default.
// Returns the sink it replaces (empty for the default).
StatusSink gf_setStatusSink(StatusSink sink);

// Shows text on the status line, also writing it to the log when log is set.
// Callable from any thread.
void gf_reportStatus(std::string_view text, bool log);

}  // namespace qhv
