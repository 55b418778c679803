// A server on a free port of 127.0.0.1 for the HTTP targets: every
// connection gets the answer last given, byte for byte, after the request
// head was read; then the server closes its side. One thread for the
// process, started on first use.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vyfuzz {

class LoopbackHttpServer {
 public:
  static LoopbackHttpServer& instance() {
    static LoopbackHttpServer* server = new LoopbackHttpServer();  // lives until the process ends
    return *server;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ca/answer"; }
  void setAnswer(const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_.assign(static_cast<const char*>(data), size);
  }

 private:
  // Waits at most this long for a peer's bytes before giving up on it.
  static constexpr int kPeerWaitMs = 2000;

  LoopbackHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, kPeerWaitMs) == 1;
  }

  void serve() {
    for (;;) {
      const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      std::string head;
      char chunk[4096];
      while (head.find("\r\n\r\n") == std::string::npos && readable(peer)) {
        const ssize_t n = recv(peer, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        head.append(chunk, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(peer, SHUT_WR);
      // What the client still sends (a request body) is read, so that the
      // close does not reset the connection before the answer is taken.
      while (readable(peer) && recv(peer, chunk, sizeof chunk, 0) > 0) {
      }
      close(peer);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

}  // namespace vyfuzz
