// gui-demo: the main window with a fixed painting of the five bands, the two
// lamps, the separator lines and a few controls of every kind, so that the
// GUI layer can be seen and screenshot-tested without the program behind it.
//
//   gui-demo [--x X] [--y Y] [--ready FILE] [--quit-after SECONDS] [--headless]
//
// --ready: once the first paint is on the screen, FILE gets the window's
// client area on the screen as "left top width height". --quit-after: closes
// the window the way the user does (close requested, then the end message).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/gui/window_factory.h"

namespace {

using qhv::gui::AppMessage;
using qhv::gui::Canvas;
using qhv::gui::Colour;
using qhv::gui::ControlKind;
using qhv::gui::ControlSpec;
using qhv::gui::GuiWindow;
using qhv::gui::Point;
using qhv::gui::Rect;

constexpr Colour red{255, 0, 0};
constexpr Colour lightBlue{153, 204, 255};
constexpr Colour black{0, 0, 0};
constexpr Colour lime{50, 205, 50};
constexpr Colour yellow{255, 255, 0};
constexpr Colour white{255, 255, 255};
constexpr Colour grey{160, 160, 160};

struct Band {
  Rect rect;
  Colour colour;
};

// The bands and the lamps (the Sim lamp as with a link but no user aircraft).
const std::vector<Band> bands = {
    {{0, 0, 880, 28}, black},       {{0, 28, 880, 112}, black},  {{0, 112, 880, 392}, lightBlue},
    {{0, 392, 880, 448}, black},    {{0, 448, 880, 476}, lime},  {{397, 30, 425, 112}, yellow},
    {{425, 30, 453, 112}, lime},
};

struct Line {
  Point from;
  Point to;
  Colour colour;
};

const std::vector<Line> lines = {
    {{0, 28}, {880, 28}, white},     {{0, 113}, {880, 113}, white},   {{0, 449}, {880, 449}, white},
    {{0, 392}, {880, 392}, white},   {{0, 140}, {880, 140}, black},   {{0, 168}, {642, 168}, black},
    {{0, 196}, {642, 196}, black},   {{0, 224}, {642, 224}, black},   {{0, 252}, {642, 252}, black},
    {{0, 280}, {642, 280}, black},   {{0, 308}, {880, 308}, black},   {{642, 140}, {642, 308}, black},
    {{425, 29}, {425, 112}, black},
};

struct Label {
  Point at;
  std::string_view text;
  Colour colour;
};

const std::vector<Label> labels = {
    {{3, 7}, "Version 11.7.0", lime},
    {{390, 7}, "Quillhaven_P3D", lime},
    {{632, 7}, "GUI layer demo", lime},
    {{5, 35}, "Prepar3D v5 (stand-in)", yellow},
    {{398, 63}, "Sim", lime},
    {{430, 63}, "RT", lime},
    {{5, 91}, "# liveries: ...", red},
    {{5, 119}, "Install path:", black},
    {{25, 147}, "Scan for liveries", yellow},
    {{470, 147}, "Prioritize", black},
    {{5, 203}, "Max aircraft matching depth", black},
    {{5, 259}, "Block callsign:", black},
    {{672, 315}, "Straight push backs only", grey},
    {{5, 399}, "EGLL (LHR)", yellow},
    {{3, 455}, "Status: the GUI layer paints the five bands", yellow},
};

const std::vector<ControlSpec> controls = {
    {32788, ControlKind::editField, 111, 119, 1200, 0, 0, "", false},
    {32798, ControlKind::checkBox, 5, 149, 0, 0, 0, "", true},
    {32800, ControlKind::checkBox, 450, 149, 0, 0, 0, "", true},
    {32804, ControlKind::pushButton, 596, 175, 40, 0, 0, "tblo", true},
    {32808, ControlKind::dropDownList, 217, 198, 40, 0, 120, "", true},
    {32828, ControlKind::editField, 107, 259, 100, 0, 0, "", true},
    {32829, ControlKind::pushButton, 223, 257, 60, 0, 0, "Unblock", false},
};

class DemoHandler : public qhv::gui::WindowHandler {
 public:
  DemoHandler(GuiWindow& window, std::string readyFile) : window_(window), readyFile_(std::move(readyFile)) {}
  ~DemoHandler() override {
    if (readyThread_.joinable()) readyThread_.join();
  }

  void onPaint(Canvas& canvas) override {
    for (const Band& band : bands) canvas.fillRect(band.rect, band.colour);
    for (const Line& line : lines) canvas.line(line.from, line.to, line.colour);
    for (const Label& label : labels) canvas.text(label.at, label.text, label.colour);
    // After the first paint reached the screen, tell the test where the window is.
    if (!readyFile_.empty() && !painted_.exchange(true)) {
      readyThread_ = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        window_.post(AppMessage::startRun);
      });
    }
  }
  void onClicked(qhv::gui::ControlId id) override {
    // The program ticks its check boxes itself.
    if (const auto ticked = window_.isChecked(id)) window_.setChecked(id, !*ticked);
  }
  // Lists and edit fields only show what they hold.
  void onSelectionChanged(qhv::gui::ControlId) override {}
  void onEnter(qhv::gui::ControlId) override {}
  void onCloseRequested() override { window_.post(AppMessage::endProgram); }
  void onAppMessage(AppMessage message) override {
    if (message == AppMessage::endProgram) {
      window_.quit(0);
      return;
    }
    const Rect r = window_.screenRect();
    std::ofstream(readyFile_) << fmt::format("{} {} {} {}\n", r.left, r.top, r.width(), r.height());
  }

 private:
  GuiWindow& window_;
  std::string readyFile_;
  std::atomic<bool> painted_{false};
  std::thread readyThread_;
};

}  // namespace

int main(int argc, char** argv) {
  qhv::gui::WindowOptions options;
  std::string readyFile;
  double quitAfterSeconds = 0;
  auto backend = qhv::gui::GuiBackend::automatic;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--x" && hasValue) {
      options.x = std::atoi(argv[++i]);
    } else if (arg == "--y" && hasValue) {
      options.y = std::atoi(argv[++i]);
    } else if (arg == "--ready" && hasValue) {
      readyFile = argv[++i];
    } else if (arg == "--quit-after" && hasValue) {
      quitAfterSeconds = std::atof(argv[++i]);
    } else if (arg == "--headless") {
      backend = qhv::gui::GuiBackend::headless;
    } else {
      std::fprintf(stderr, "usage: gui-demo [--x X] [--y Y] [--ready FILE] [--quit-after SECONDS] [--headless]\n");
      return 2;
    }
  }

  auto window = qhv::gui::gf_createMainWindow(options, backend);
  DemoHandler handler(*window, readyFile);
  window->setHandler(&handler);
  for (const ControlSpec& spec : controls) window->createControl(spec);
  window->setText(32788, "/opt/Prepar3D v5");
  window->setChecked(32798, true);
  window->setItems(32808, {"1", "2", "3", "4"});
  window->setText(32808, "4");

  std::thread closer;
  if (quitAfterSeconds > 0) {
    closer = std::thread([&window, quitAfterSeconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(quitAfterSeconds));
      window->requestClose();
    });
  }
  const int code = window->run();
  if (closer.joinable()) closer.join();
  window->setHandler(nullptr);
  std::printf("gui-demo: %s window closed\n", window->isHeadless() ? "headless" : "X");
  return code;
}
