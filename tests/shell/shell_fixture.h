// A fixture for the shell's tests: a temp working folder with its log, a
// settings folder of its own, a manual clock, fake services, and the
// application messages the shell posted. Every run service is idle until a
// test installs its own.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/log.h"
#include "foundation/settings_store.h"
#include "foundation/stop_flags.h"
#include "shell/closing_down.h"
#include "shell/exit_reasons.h"
#include "shell/run_services.h"
#include "shell/status_line.h"
#include "shell/step_clock.h"
#include "shell/window_link.h"
#include "support/idle_services.h"
#include "support/testsupport.h"

namespace qhv::test {

// A clock that moves only by its sleeps and lets a test act at a given time.
class ScriptedClock final : public StepClock {
 public:
  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint deadline) override {
    ++sleeps;
    if (deadline > now_) now_ = deadline;
    if (onSleep) onSleep(now_ - start_);
  }
  int sleeps = 0;
  std::function<void(Duration sinceStart)> onSleep;

 private:
  TimePoint start_{};
  TimePoint now_{};
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd = std::make_unique<ScopedCwd>(dir.path());
    gf_setDataFolder(dir / "user");
    std::filesystem::create_directories(dir / "user");
    gf_openLogAt(dir / "Log.txt");
    gf_setStepClock(&clock);
    gf_setAppMessagePoster([this](AppMessage m) { posted.push_back(m); });
    gf_setStatusEcho([this](bool isError, std::string_view text) {
      shown.push_back(std::string(isError ? "E:" : "S:") + std::string(text));
    });
    installIdleServices();
  }
  void TearDown() override {
    gf_setStatusEcho(nullptr);
    gf_setAppMessagePoster(nullptr);
    gf_setStepClock(nullptr);
    gf_resetServices();
    gf_closeLog();
    cwd.reset();
  }
  std::string logText() {
    gf_flushLog();
    return readFile(dir / "Log.txt");
  }
  TempDir dir;
  std::unique_ptr<ScopedCwd> cwd;
  ScriptedClock clock;
  std::vector<AppMessage> posted;
  std::vector<std::string> shown;
};

}  // namespace qhv::test
