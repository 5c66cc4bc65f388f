// Showing a file's folder to the user in the desktop's file browser, through
// xdg-open started with an argument vector (never through a shell).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qhv {

// How long gf_openFolderOf waits for xdg-open to report.
inline constexpr std::chrono::seconds OPEN_FOLDER_TIMEOUT_S{10};

// Starts argvIn[0] (looked up in PATH) with the arguments argvIn and its standard
// streams on /dev/null, and waits at most timeout for it. True when it started and
// exited with status 0 in time. A program still running at the time-out is
// left to run and reaped by a later call.
bool gf_runProgram(const std::vector<std::string>& argvIn, std::chrono::milliseconds timeout);

// When path exists and has a parent folder, opens that folder in the file
// browser (xdg-open with the absolute folder path). True when xdg-open ran and
// succeeded.
bool gf_openFolderOf(const std::filesystem::path& path);

}  // namespace qhv
