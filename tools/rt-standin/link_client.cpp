// The stand-in's client of the program's RealTraffic link.
#include "link_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/socket.h"

namespace qhv::standin {

namespace {

// Keeps a TCP connection to a listening program on the loopback address, on a thread of its own.
// run connects, retries after a failure and hands each connection to serve, which cuts the byte
// stream into lines. Each line is recorded, offered to the simulator clock if there is one, and
// answered when it asks for the version. Atomics carry the stop request and the connection state
// between threads, and linesMutex_ guards the received lines.
constexpr std::string_view VERSION_REQUEST = "Qs999=version";
constexpr int POLL_SLICE_MS = 100;
constexpr size_t RECEIVE_BYTES = 4096;

// send may take just part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into an error return instead of a SIGPIPE, which by default ends the process.
bool lf_sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

double lf_wallNow_S() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string gf_versionReply(Edition edition) {
  return edition == Edition::professional ? R"({"level": 2, "version": "9.0.1"})" : R"({"level": 1, "version": "8.0.230"})";
}

LinkClient::LinkClient(uint16_t port, Edition edition, std::filesystem::path record, SimClock* simClock)
    : port_(port), edition_(edition), simClock_(simClock) {
  if (!record.empty()) {
    record_.open(record, std::ios::binary | std::ios::trunc);
    if (!record_) throw std::runtime_error(fmt::format("cannot write the record file {}", record.string()));
  }
}

LinkClient::~LinkClient() { stop(); }

// Needs a client whose thread is not running, since assigning to a joinable std::thread terminates
// the process. Clearing stop_ first lets a stopped client start again.
void LinkClient::start() {
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void LinkClient::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> LinkClient::lines() const {
  std::lock_guard lock(linesMutex_);
  return lines_;
}

void LinkClient::record(std::string_view line) {
  std::lock_guard lock(linesMutex_);
  lines_.emplace_back(line);
  if (record_.is_open()) {
    record_ << line << '\n';
    record_.flush();
  }
}

void LinkClient::run() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (!stop_.load()) {
    Socket socket = Socket::open(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      std::this_thread::sleep_for(RETRY_PERIOD);
      continue;
    }
    ++connections_;
    connected_ = true;
    serve(socket.fd());
    connected_ = false;
  }
}

void LinkClient::serve(int fd) {
  std::string pending;
  char buffer[RECEIVE_BYTES];
  while (!stop_.load()) {
    pollfd waitFor{fd, POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, POLL_SLICE_MS);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return;  // the program closed the link
    pending.append(buffer, static_cast<size_t>(received));
    size_t end = 0;
    // A line may arrive in pieces: "Qs999=ver" stays in pending until "sion\r\n" follows. One read
    // may also hold several lines.
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string_view line(pending.data(), end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      record(line);
      if (simClock_) simClock_->take(line, lf_wallNow_S());
      if (line == VERSION_REQUEST && !lf_sendAll(fd, gf_versionReply(edition_))) return;
      // line points into pending, so the erase has to come after its last use.
      pending.erase(0, end + 1);
    }
  }
}

}  // namespace qhv::standin
