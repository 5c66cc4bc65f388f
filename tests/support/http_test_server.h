// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests of the
// download code. Each target gets a canned reply: a status with a body, a
// redirect, an answer that stalls after its headers, or one cut short; any
// other target is answered with 404. Every request is recorded. The server
// runs on its own threads from construction until destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qhv::test {

struct HttpReply {
  enum class Ending {
    complete,   // the whole body, then the connection is closed
    stall,      // the headers, then nothing until the client gives up
    cutShort,   // the headers announce more than the body that is sent
  };
  int status = 200;
  std::string body;
  std::string location;  // sent as Location: when not empty
  Ending ending = Ending::complete;

  static HttpReply ok(std::string body) { return {200, std::move(body), {}, Ending::complete}; }
  static HttpReply withStatus(int status, std::string body) { return {status, std::move(body), {}, Ending::complete}; }
  static HttpReply redirect(std::string location) { return {302, "moved", std::move(location), Ending::complete}; }
  static HttpReply stalled() { return {200, {}, {}, Ending::stall}; }
  static HttpReply cut(std::string body) { return {200, std::move(body), {}, Ending::cutShort}; }
};

struct HttpRequest {
  std::string target;  // "/downloads/11/dbase.enc"
  std::string head;    // request line and headers as received
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  std::string url(const std::string& target) const { return baseUrl() + target; }

  void setReply(const std::string& target, HttpReply reply);
  std::vector<HttpRequest> requests() const;

 private:
  void acceptLoop();
  void serve(int socket);
  HttpReply replyFor(const std::string& target) const;

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, HttpReply> replies_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace qhv::test
