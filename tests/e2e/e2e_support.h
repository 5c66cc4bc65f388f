// Helpers of the end-to-end tests: free loopback ports, counting in texts,
// sim-standin's control channel, a machine kept busy by spinning threads, and
// the working folder of the program beside the demo installation that
// sim-standin serves.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/testsupport.h"

namespace qhv::test {

// How often part stands in text.
inline std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Sends one line to sim-standin's control channel on port and returns its
// answer line ("no connection" when nothing listens there).
inline std::string sendControlLine(uint16_t port, const std::string& line) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "no connection";
  }
  const std::string text = line + "\n";
  [[maybe_unused]] const auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string answer;
  char c = 0;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
  ::close(fd);
  return answer;
}

// Keeps the machine busy, as a simulator keeps its PC busy: threads that spin
// until the object goes, one for every second hardware thread.
class BusyMachine {
 public:
  BusyMachine() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t work = 0;
        while (!stop_.load(std::memory_order_relaxed)) work = work + 1;
      });
  }
  ~BusyMachine() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;
  std::size_t threads() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The demo installation that sim-standin serves.
inline std::filesystem::path demoInstall() { return sourceDir() / "data" / "demo" / "install"; }

// Below root: work/ with docs and the shipped data files and a SimConnect.cfg
// for simPort, and config/ with the registry entry of the demo installation
// and a parameters.xml holding its aircraft as lfolder0, no airport scan, and
// parametersIn.
inline void writeDemoWorkingFolder(const std::filesystem::path& root, uint16_t simPort,
                                   const std::map<std::string, std::string>& parametersIn) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "work" / "docs");
  fs::copy(sourceDir() / "input", root / "work" / "input", fs::copy_options::recursive);
  writeFile(root / "config" / "registry.ini",
            fmt::format("[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath={}/\n", demoInstall().string()));
  std::map<std::string, std::string> parameters{{"SCAN_AIRPORTS", "false"},
                                                {"lfolder0", (demoInstall() / "SimObjects" / "Airplanes").string()}};
  for (const auto& [name, value] : parametersIn) parameters[name] = value;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n";
  for (const auto& [name, value] : parameters) xml += fmt::format("  <parameter name=\"{}\" value=\"{}\" />\n", name, value);
  writeFile(root / "config" / "Quillhaven_P3D" / "parameters.xml", xml + "</parameters>\n");
  writeFile(root / "work" / "SimConnect.cfg",
            fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", simPort));
}

}  // namespace qhv::test
