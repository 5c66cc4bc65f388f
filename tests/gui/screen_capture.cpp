// Runs programs for the GUI tests and reads their screenshots.
#include "screen_capture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Starts child programs without a shell, collects what they print through a pipe, and turns a
// grabbed X screen into pixels that can be looked up by position. gf_takeScreenshot ties the parts
// together: it runs the screenshot script under xvfb-run, has convert write a PNG and a PPM from
// the dump, and loads the PPM with gf_readPpm. Its three program runs append to the same output
// string, so the messages of a failed step stay there for the caller. A failed program gives
// nullopt, while a malformed PPM throws std::runtime_error.
extern char** environ;

namespace qhv::gui::test {

bool gf_haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry, which a shell takes as the current folder, is not searched.
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Output is appended, never cleared, so one string can gather several runs in order.
int gf_runProgram(const std::vector<std::string>& arguments, std::string& output) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // Standard input is /dev/null, so a child that reads it gets end of file at once instead of
  // waiting for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which outlive the spawn; posix_spawnp takes char*
  // but does not write through them.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed right after this: while it stayed open, the read loop below
  // would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return -1;
  }
  // The pipe is drained before waitpid, since a child that fills it would block in write and never
  // exit.
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit code and gives -1, like one that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Colour ScreenImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel outside the screenshot");
  // Rows follow each other without padding: in a 1280 wide image, pixel (150, 60) starts at byte
  // (60 * 1280 + 150) * 3 = 230850.
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

namespace {

// The next number of a PPM header, skipping blanks and comments.
int lf_headerNumber(std::istream& in) {
  // Peeking leaves the first digit in the stream for the extraction below.
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      in.get();
    } else {
      break;
    }
  }
  int value = -1;
  in >> value;
  // The extraction stops at the first character after the digits and leaves it unread; gf_readPpm
  // relies on that for the blank before the samples.
  if (!in || value < 0) throw std::runtime_error("bad PPM header");
  return value;
}

}  // namespace

ScreenImage gf_readPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string magic(2, '\0');
  in.read(magic.data(), 2);
  // A file shorter than two bytes leaves zeros in magic and is refused here too.
  if (magic != "P6") throw std::runtime_error("not a binary PPM: " + path.string());
  ScreenImage image;
  image.width = lf_headerNumber(in);
  image.height = lf_headerNumber(in);
  if (lf_headerNumber(in) != 255) throw std::runtime_error("PPM is not 8 bits a sample");
  in.get();  // the one blank before the samples
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // Fewer bytes than width * height * 3 are an error; bytes after the samples are ignored.
  if (in.gcount() != static_cast<std::streamsize>(image.rgb.size())) throw std::runtime_error("PPM cut short");
  return image;
}

std::optional<Screenshot> gf_takeScreenshot(const std::vector<std::string>& program,
                                            const std::filesystem::path& readyFile, int timeoutS,
                                            const std::string& base, std::string& output,
                                            const std::string& beforeGrab) {
  const std::string xwd = base + ".xwd";
  // The command before the grab travels as an environment variable set by env, so it stays one
  // string whatever blanks it contains.
  std::vector<std::string> command = {"env",
                                      "SCREENSHOT_BEFORE_GRAB=" + beforeGrab,
                                      "xvfb-run",
                                      "-a",
                                      "-s",
                                      "-screen 0 1280x800x24",
                                      "sh",
                                      QHV_GUI_SCREENSHOT_SCRIPT,
                                      xwd,
                                      readyFile.string(),
                                      std::to_string(timeoutS)};
  // The program and its arguments come last, behind the script's own three: dump file, ready file
  // and timeout.
  command.insert(command.end(), program.begin(), program.end());
  if (gf_runProgram(command, output) != 0) return std::nullopt;
  Screenshot shot;
  shot.png = std::filesystem::absolute(base + ".png");
  if (gf_runProgram({"convert", xwd, shot.png.string()}, output) != 0) return std::nullopt;
  if (gf_runProgram({"convert", xwd, base + ".ppm"}, output) != 0) return std::nullopt;
  shot.image = gf_readPpm(base + ".ppm");
  // When the ready file was never written, the read fails quietly and readyText stays empty;
  // otherwise it holds the first line.
  std::ifstream ready(readyFile);
  std::getline(ready, shot.readyText);
  shot.output = output;
  return shot;
}

}  // namespace qhv::gui::test
