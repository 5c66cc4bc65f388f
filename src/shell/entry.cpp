// Entry, window frame and the window's messages.
#include "shell/entry.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/settings_store.h"
#include "foundation/status_sink.h"
#include "foundation/stop_flags.h"
#include "foundation/time_texts.h"
#include "platform/single_instance.h"
#include "shell/control_thread.h"
#include "shell/control_threads.h"
#include "shell/exit_reasons.h"
#include "shell/install_path.h"
#include "shell/main_window_commands.h"
#include "shell/main_window_controls.h"
#include "shell/main_window_paint.h"
#include "shell/status_line.h"
#include "shell/window_bands.h"
#include "shell/window_link.h"
#include "shell/window_setting_controls.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SIGINT and SIGTERM close the program as the window's close button does.
// The signals are blocked in every thread and taken by one watcher thread,
// which hands each to ON_SIGNAL.
class SignalWatcher {
 public:
  static void blockSignals() {
    sigset_t set = signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
  }
  explicit SignalWatcher(std::function<void(int)> onSignal)
      : thread_([onSignal = std::move(onSignal)] {
          const sigset_t set = signals();
          for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0 || sig == stopSignal) return;
            onSignal(sig);
          }
        }) {}
  ~SignalWatcher() {
    pthread_kill(thread_.native_handle(), stopSignal);
    thread_.join();
  }

 private:
  static constexpr int stopSignal = SIGUSR2;
  static sigset_t signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, stopSignal);
    return set;
  }
  std::thread thread_;
};

void lf_checkCoordinate(IntParameter& parameter, int32_t fallback) {
  if (parameter.value != parameter.minimumValue && parameter.value != parameter.maximumValue) return;
  parameter.value = parameter.clamped(fallback);
  gf_saveIntParameter(parameter);
}

class MainWindowHandler final : public gui::WindowHandler {
 public:
  explicit MainWindowHandler(gui::GuiWindow& window) : window_(window) {}

  void onPaint(gui::Canvas& canvas) override {
    paintMainWindow(canvas, [this](uint16_t id) { return window_.isEnabled(id).value_or(false); });
  }

  void onClicked(gui::ControlId id) override { lf_HandleWMCOMMAND(window_, id); }
  void onSelectionChanged(gui::ControlId id) override { lf_HandleWMCOMMAND(window_, id); }
  void onEnter(gui::ControlId id) override { onEditFieldEnter(window_, id); }

  // A close that a signal asks for (any thread); the status names the signal.
  void closeBySignal(int sig) {
    closeSignal_ = sig;
    window_.requestClose();
  }

  void onCloseRequested() override {
    const int sig = closeSignal_.exchange(0);
    const char* cause = sig == SIGTERM ? "SIGTERM received" : sig == SIGINT ? "Ctrl-C" : "Close window button clicked";
    gf_setStatus(fmt::format("{}, closing {} ...", cause, productName), false);
    gf_requestClose();
  }

  void onAppMessage(gui::AppMessage message) override {
    if (message == gui::AppMessage::startRun) {
      controlThreads.start();
      return;
    }
    savePosition();
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    gf_log(gf_utcTimeText(static_cast<double>(now)));
    window_.quit(gf_programExitCode());
  }

  // The X server ended: a close, carried out here since the GUI loop is
  // gone. The control thread ends the run as for the close button; then the
  // end of the program as WM_APP+2 does it.
  int onDisplayLost() override {
    gf_log("The X display was lost");
    gf_setStatus(fmt::format("The display was lost, closing {} ...", productName), false);
    gf_requestClose();
    if (!controlThreads.joinAll(std::chrono::seconds(30))) gf_log("==> a control thread did not end; leaving at once");
    savePosition();
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    gf_log(gf_utcTimeText(static_cast<double>(now)));
    gf_flushLog();
    return gf_programExitCode();
  }

  ControlThreads controlThreads{controlThread};

 private:
  void savePosition() {
    const int32_t ox = MAIN_WINDOW_X.value;
    const int32_t oy = MAIN_WINDOW_Y.value;
    const auto rect = window_.screenRect();
    MAIN_WINDOW_X.value = MAIN_WINDOW_X.clamped(rect.left);
    gf_saveIntParameter(MAIN_WINDOW_X);
    MAIN_WINDOW_Y.value = MAIN_WINDOW_Y.clamped(rect.top);
    gf_saveIntParameter(MAIN_WINDOW_Y);
    gf_checkWindowPosition(ox, oy);
  }

  gui::GuiWindow& window_;
  std::atomic<int> closeSignal_{0};
};

// Reads the saved window position before the window exists; a missing or
// unreadable parameters.xml leaves the compiled-in position.
void lf_readWindowPosition() {
  pugi::xml_document document;
  if (!document.load_file(gf_parametersPath().c_str())) return;
  MAIN_WINDOW_X.read(document, false);
  MAIN_WINDOW_Y.read(document, false);
  gf_checkWindowPosition(MAIN_WINDOW_X.defaultValue, MAIN_WINDOW_Y.defaultValue);
}

void lf_makeDataFolder() {
  try {
    const fs::path folder = gf_dataFolder();
    if (!fs::is_directory(folder)) fs::create_directories(folder);
  } catch (const std::exception& e) {
    gf_log(fmt::format("Failed to create directory: {}", e.what()));
  }
}

// With no window to look at, what the status line shows goes to standard
// output, one line each.
void lf_echoStatusToStdout() {
  gf_setStatusEcho([](bool isError, std::string_view text) {
    std::fputs(fmt::format("{}{}\n", isError ? "Error " : "", text).c_str(), stdout);
    std::fflush(stdout);
  });
}

}  // namespace

void gf_checkWindowPosition(int32_t fallbackX, int32_t fallbackY) {
  lf_checkCoordinate(MAIN_WINDOW_X, fallbackX);
  lf_checkCoordinate(MAIN_WINDOW_Y, fallbackY);
}

int wWinMain(const EntryOptions& optionsIn) {
  static SingleInstance instance(gf_singleInstanceLockPath());
  if (instance.failure() != 0) {
    // Not another instance: the lock itself cannot be had.
    std::fprintf(stderr, "%s cannot use its lock file %s: %s\n", std::string(productName).c_str(),
                 gf_singleInstanceLockPath().c_str(), std::strerror(instance.failure()));
    return 2;
  }
  if (!instance.acquired()) {
    std::fprintf(stderr, "%s is already running (it holds %s); this start ends.\n", std::string(productName).c_str(),
                 gf_singleInstanceLockPath().c_str());
    return -1;
  }
  try {
    gf_openLog();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(productName).c_str(), e.what());
    return 2;
  }
  SignalWatcher::blockSignals();
  lf_makeDataFolder();
  lf_readWindowPosition();
  // The installed simulator versions are decided once, before any run.
  gf_installedP3dVersions();

  std::unique_ptr<gui::GuiWindow> window;
  try {
    gui::WindowOptions options;
    options.title = std::string(productName);
    options.x = MAIN_WINDOW_X.value;
    options.y = MAIN_WINDOW_Y.value;
    window = gui::gf_createMainWindow(options, optionsIn.backend);
  } catch (const std::exception& e) {
    gf_log(fmt::format("initInstance failed: {}", e.what()));
    gf_flushLog();
    return 0;
  }
  gf_setHeadless(window->isHeadless());
  if (window->isHeadless()) lf_echoStatusToStdout();

  MainWindowHandler handler(*window);
  WindowSettingControls controls(*window);
  window->setHandler(&handler);
  createControls(*window);
  gf_setSettingControls(&controls);
  gui::gf_useWindowForMessageBoxes(window.get());
  gf_setInvalidateHandler([&window](const BandRect& r) { window->invalidate({r.left, r.top, r.right, r.bottom}); });
  gf_setAppMessagePoster([&window](AppMessage m) {
    window->post(m == AppMessage::startRun ? gui::AppMessage::startRun : gui::AppMessage::endProgram);
  });
  gf_setTopmostHandler([&window](bool on) { window->setAlwaysOnTop(on); });
  gf_setStatusSink([](std::string_view text, bool log) { gf_setStatus(text, log); });

  int code = 0;
  {
    SignalWatcher signals([&handler](int sig) { handler.closeBySignal(sig); });
    window->post(gui::AppMessage::startRun);
    code = window->run();
  }

  // Nothing may reach the window once it is gone.
  gf_setStatusSink(nullptr);
  gf_setTopmostHandler(nullptr);
  gf_setAppMessagePoster(nullptr);
  gf_setInvalidateHandler(nullptr);
  gui::gf_useWindowForMessageBoxes(nullptr);
  gf_setSettingControls(nullptr);
  gf_setStatusEcho(nullptr);

  if (!handler.controlThreads.joinAll(5000ms)) {
    // A control thread that does not end must not run under the static
    // destructors: leave without them.
    gf_log("==> a control thread did not end; leaving at once");
    gf_flushLog();
    std::fflush(stdout);
    std::_Exit(code);
  }
  gf_flushLog();
  return code;
}

}  // namespace qhv
