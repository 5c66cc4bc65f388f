// The log writers and the generations of saved files.
#include "foundation/log.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "foundation/outside_text.h"
#include "foundation/stop_flags.h"
#include "foundation/text_files.h"
#include "foundation/time_texts.h"
#include "foundation/version.h"

namespace qhv {

namespace {

std::mutex logMutex;
std::ofstream logFile;

constexpr std::string_view warningPrefix = "==> ";
constexpr std::string_view detailPrefix = "          ";
constexpr char generationDigit = '0';

// Writes TEXT with every byte that is not part of a valid UTF-8 sequence
// replaced by '?': whatever a caller passes on, Log.txt stays UTF-8.
void lf_writeUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto plain = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const auto plainLength = static_cast<std::size_t>(plain - text.begin());
    logFile << text.substr(0, plainLength);
    text.remove_prefix(plainLength);
    if (text.empty()) break;
    const std::size_t length = gf_utf8SequenceLength(text);
    if (length == 0) {
      logFile << '?';
      text.remove_prefix(1);
    } else {
      logFile << text.substr(0, length);
      text.remove_prefix(length);
    }
  }
}

void lf_writeLine(std::string_view prefix, std::string_view text) {
  std::lock_guard lock(logMutex);
  if (!logFile.is_open()) return;
  logFile << prefix;
  lf_writeUtf8(text);
  logFile << '\n';
}

// Copies source over target when source exists; false (with a warning) when
// the status query or the copy fails.
bool lf_copyStep(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(source, ec);
  if (ec) {
    gf_logWarning(fmt::format("exists({}): {}", source.string(), ec.message()));
    return false;
  }
  if (!exists) return true;
  // Whole or not at all: a copy that fails (a full disk) leaves the older
  // generation as it was and no part of a copy.
  std::string error;
  if (!gf_copyReplacing(source, target, error)) {
    gf_logWarning(fmt::format("copy {} -> {} failed: {}", source.string(), target.string(), error));
    return false;
  }
  return true;
}

// The name with the generation digit inserted count times before its last
// dot; empty when the text holds no dot.
std::string lf_generationName(const std::string& text, int count) {
  const auto dot = text.rfind('.');
  if (dot == std::string::npos) return {};
  return text.substr(0, dot) + std::string(static_cast<size_t>(count), generationDigit) + text.substr(dot);
}

}  // namespace

std::mutex& gf_logMutex() { return logMutex; }

void gf_openLogAt(const std::filesystem::path& path) {
  gf_saveUpto3GenerationsOf(path);
  {
    std::lock_guard lock(logMutex);
    if (logFile.is_open()) logFile.close();
    logFile.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!logFile.is_open()) throw std::runtime_error("Failed to write file " + path.string());
  }
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  gf_log(fmt::format("{} (utc) {} version {} for {}", gf_utcTimeText(static_cast<double>(now)), productName,
                     programVersion.toString(), simulatorTargets));
}

void gf_openLog() { gf_openLogAt("Log.txt"); }

void gf_closeLog() {
  std::lock_guard lock(logMutex);
  if (logFile.is_open()) logFile.close();
}

bool gf_logIsOpen() {
  std::lock_guard lock(logMutex);
  return logFile.is_open();
}

void gf_flushLog() {
  std::lock_guard lock(logMutex);
  if (logFile.is_open()) logFile.flush();
}

void gf_log(std::string_view text) { lf_writeLine({}, text); }
void gf_logWarning(std::string_view text) { lf_writeLine(warningPrefix, text); }
void gf_logDetail(std::string_view text) { lf_writeLine(detailPrefix, text); }

void gf_logUnlessStopping(std::string_view text) {
  if (!gf_stopping()) gf_log(text);
}

bool gf_saveUpto3GenerationsOf(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.empty() || text.find('.') == std::string::npos) {
    gf_logWarning(fmt::format("gf_saveUpto3GenerationsOf: no dot in filename: {}", text));
    return false;
  }
  bool result = true;
  for (int gen = 2; gen >= 0; --gen) {
    const std::string source = gen == 0 ? text : lf_generationName(text, gen);
    if (!lf_copyStep(source, lf_generationName(text, gen + 1))) result = false;
  }
  return result;
}

bool gf_save1GenerationOf(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.empty() || text.find('.') == std::string::npos) {
    gf_logWarning(fmt::format("gf_save1GenerationOf: no dot in filename: {}", text));
    return false;
  }
  return lf_copyStep(text, lf_generationName(text, 1));
}

}  // namespace qhv
