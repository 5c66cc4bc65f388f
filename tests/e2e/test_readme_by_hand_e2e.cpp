// The README's "Running it by hand", followed word for word: its code blocks
// are read from the README itself and run as the four terminals it names,
// each beginning with the block that every terminal begins with. The one
// change is the folder the steps write to (a temp folder instead of
// /tmp/qhv-by-hand). The program must come up without an error, connected to
// both stand-ins and receiving traffic and weather, and give what the demo
// gives: static aircraft on the stands of Las Vegas, liveries for the live
// traffic and the simulator's map.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e_support.h"
#include "support/program_run.h"
#include "support/testsupport.h"

namespace qhv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProgramRun;
using test::readFile;
using test::waitFor;

constexpr const char* readmeFolder = "/tmp/qhv-by-hand";

// The fenced code blocks of the README's section TITLE, in order.
std::vector<std::string> lf_codeBlocks(const std::string& title) {
  const std::string readme = readFile(test::sourceDir() / "README.md");
  const auto begin = readme.find("\n## " + title + "\n");
  if (begin == std::string::npos) return {};
  const auto end = readme.find("\n## ", begin + 1);
  std::istringstream section(readme.substr(begin, end - begin));
  std::vector<std::string> blocks;
  std::string line;
  bool inBlock = false;
  while (std::getline(section, line)) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      if (inBlock) blocks.emplace_back();
      continue;
    }
    if (inBlock) blocks.back() += line + "\n";
  }
  return blocks;
}

std::string lf_replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool lf_tcpPortFree(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

bool lf_udpPortFree(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

TEST(ReadmeByHand, TheStepsWorkWhenFollowedWordForWord) {
  const auto blocks = lf_codeBlocks("Running it by hand");
  ASSERT_EQ(blocks.size(), 5u) << "every terminal's block, then terminals 1 to 4";
  test::TempDir dir;
  const auto terminal = [&](int n) {
    return lf_replaceAll(blocks[0] + blocks[static_cast<std::size_t>(n)], readmeFolder, dir.path().string());
  };
  // The steps use the stand-ins' and the program's default ports, which
  // other runs on this machine may hold for a while.
  ASSERT_TRUE(waitFor([] { return lf_tcpPortFree(4506) && lf_tcpPortFree(10747); }, 90s))
      << "another process holds TCP port 4506 or 10747";
  ASSERT_TRUE(waitFor([] { return lf_udpPortFree(49005) && lf_udpPortFree(49004); }, 90s))
      << "another process holds UDP port 49005 or 49004";

  // A terminal of its own: no display (the program runs headless) and a
  // runtime folder of its own for the program's single-instance lock.
  const std::map<std::string, std::string> environment{{"DISPLAY", ""},
                                                       {"XDG_RUNTIME_DIR", dir.path().string()}};
  // The repository's root folder as the steps see it, with this build as
  // its build folder (which may be build-asan or another).
  const fs::path root = dir / "repo";
  fs::create_directories(root);
  for (const char* entry : {"data", "input", "tools", "tests", "README.md"})
    fs::create_symlink(test::sourceDir() / entry, root / entry);
  fs::create_symlink(test::binaryDir(), root / "build");
  const auto shell = [&](int n, const std::string& output) {
    return std::make_unique<ProgramRun>(std::vector<std::string>{"/bin/bash", "-e", "-c", terminal(n)}, root, environment,
                                        dir / output);
  };
  {
    auto once = shell(1, "terminal1.txt");
    ASSERT_EQ(once->wait(20s), 0) << terminal(1) << once->output();
  }
  auto simulator = shell(2, "terminal2.txt");
  ASSERT_TRUE(waitFor([&] { return simulator->output().find("listening on 127.0.0.1:4506") != std::string::npos; },
                      10s))
      << simulator->output();
  auto realTraffic = shell(3, "terminal3.txt");
  auto program = shell(4, "terminal4.txt");

  const fs::path log = dir / "work" / "Log.txt";
  const auto logHolds = [&](const std::string& part) {
    return fs::exists(log) && readFile(log).find(part) != std::string::npos;
  };
  for (const char* line : {"RealTraffic detected at this PC", "Lockheed Martin Prepar3D v5", "RealTraffic connected",
                           "QNH Reader connected", "Traffic Reader connected"})
    EXPECT_TRUE(waitFor([&] { return logHolds(line) || !program->running(); }, 60s) && logHolds(line))
        << "no \"" << line << "\" in the log\n"
        << (fs::exists(log) ? readFile(log) : "") << program->output();
  EXPECT_EQ(program->output().find("Error "), std::string::npos) << program->output();
  // What the demo gives: the stands of Las Vegas with static aircraft from
  // the learned uses, liveries for the live traffic, and the map's page.
  for (const char* line : {"Airport file read from 'airports/my_thirdparty/KLAS.xml'", "positions (", "= Replay "})
    EXPECT_TRUE(waitFor([&] { return logHolds(line) || !program->running(); }, 60s) && logHolds(line))
        << "no \"" << line << "\" in the log\n"
        << (fs::exists(log) ? readFile(log) : "");
  EXPECT_FALSE(logHolds("no airport file found"));
  EXPECT_TRUE(fs::exists(dir / "work" / "map.html"));

  // Ctrl-C in each terminal.
  program->signal(SIGINT);
  EXPECT_EQ(program->wait(10s), 0) << program->output();
  realTraffic->signal(SIGINT);
  simulator->signal(SIGINT);
  realTraffic->wait(5s);
  simulator->wait(5s);
}

}  // namespace
}  // namespace qhv
