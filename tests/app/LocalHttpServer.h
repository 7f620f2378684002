// A tiny HTTP server on 127.0.0.1 for tests: answers each path with a fixed status and body and keeps the
// last request it received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace movarix::testing {

class LocalHttpServer {
 public:
  struct Answer {
    int Status = 200;
    std::string Body;
    std::string Location;  // for a redirect
  };

  // Port 0 in the zeroed address lets the system choose a free loopback port, which getsockname
  // reads back for Url. The serving thread starts last, once the socket listens.
  LocalHttpServer() {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    listen(FSocket, 8);
    FThread = std::thread([this] { Serve(); });
  }
  // Serve sees FStop within one 50 ms poll. The socket is closed only after the thread has joined,
  // so Serve never polls a closed descriptor.
  ~LocalHttpServer() {
    FStop = true;
    FThread.join();
    close(FSocket);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }
  void SetAnswer(const std::string& path, Answer answer) {
    std::lock_guard lock(FLock);
    FAnswers[path] = std::move(answer);
  }
  std::string LastRequest() {
    std::lock_guard lock(FLock);
    return FLastRequest;
  }
  // FRequestCount is atomic, so a test reads it from its own thread without the lock.
  int RequestCount() const { return FRequestCount; }

 private:
  // Handles one connection at a time. The short poll timeout keeps the loop checking FStop.
  void Serve() {
    while (!FStop) {
      pollfd wait{FSocket, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      const int client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Respond(client);
      close(client);
    }
  }

  // Reads until the head and the body that Content-Length announces have both arrived; while the
  // head is incomplete, expected stays npos and reading goes on. After two seconds of silence the
  // connection is dropped unanswered, and the request is neither stored nor counted.
  void Respond(int client) {
    std::string request;
    char buffer[65536];
    size_t expected = std::string::npos;
    while (request.size() < expected) {
      pollfd wait{client, POLLIN, 0};
      if (poll(&wait, 1, 2000) <= 0) return;
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      const size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos && expected == std::string::npos) {
        const size_t field = request.find("Content-Length: ");
        const size_t bodyLength = field < headEnd ? std::stoul(request.substr(field + 16)) : 0;
        expected = headEnd + 4 + bodyLength;
      }
    }
    // The path is the text between the first two blanks of the request line, e.g.
    // "/usage_info.php" from "GET /usage_info.php HTTP/1.1".
    const std::string path = request.substr(request.find(' ') + 1,
                                            request.find(' ', request.find(' ') + 1) - request.find(' ') - 1);
    // A path with no answer set gets this 404.
    LocalHttpServer::Answer answer{404, "not found", ""};
    {
      std::lock_guard lock(FLock);
      FLastRequest = request;
      if (auto found = FAnswers.find(path); found != FAnswers.end()) answer = found->second;
    }
    ++FRequestCount;
    std::string response = "HTTP/1.1 " + std::to_string(answer.Status) +
                           " X\r\nContent-Length: " + std::to_string(answer.Body.size()) +
                           "\r\nConnection: close\r\n";
    if (!answer.Location.empty()) response += "Location: " + answer.Location + "\r\n";
    response += "\r\n" + answer.Body;
    (void)!write(client, response.data(), response.size());
  }

  int FSocket = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequestCount{0};
  std::mutex FLock;
  std::map<std::string, Answer> FAnswers;
  std::string FLastRequest;
  std::thread FThread;
};

}  // namespace movarix::testing
