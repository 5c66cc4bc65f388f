// Log.txt: one log per process, opened at start after the three previous logs
// moved on to Log0.txt, Log00.txt and Log000.txt. Every thread writes whole
// lines through the writers below; `logMutex` is always the innermost lock.
// Log.txt stays valid UTF-8: a byte that belongs to no valid UTF-8 sequence
// is written as '?' (texts from outside go through gf_printableText first,
// foundation/outside_text.h, which also takes out control characters).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace qhv {

inline constexpr std::string_view productName = "Quillhaven_P3D";
inline constexpr std::string_view simulatorTargets = "Prepar3D v5/v6";

// The mutex that serialises log lines. Exposed for the few writers that write
// a line inline and for the flush at the end of major steps.
std::mutex& gf_logMutex();

// Opens "Log.txt" in the working folder after saving its generations and
// writes the header line. Throws std::runtime_error when it cannot be opened.
void gf_openLog();
// Opens the log at another path (the same steps); used by tests.
void gf_openLogAt(const std::filesystem::path& path);
// Closes the log; later lines are dropped.
void gf_closeLog();
bool gf_logIsOpen();
void gf_flushLog();

void gf_log(std::string_view text);
void gf_logWarning(std::string_view text);
void gf_logDetail(std::string_view text);
void gf_logUnlessStopping(std::string_view text);

// Keeps up to three previous generations of a file (x.ext -> x0.ext ->
// x00.ext -> x000.ext, as copies). False when a step failed.
bool gf_saveUpto3GenerationsOf(const std::filesystem::path& path);
// Keeps one previous generation (x.ext -> x0.ext).
bool gf_save1GenerationOf(const std::filesystem::path& path);

}  // namespace qhv
