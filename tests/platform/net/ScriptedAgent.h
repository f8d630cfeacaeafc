#pragma once
// A peer for socket tests: listens on 127.0.0.1, reads one request per connection and answers
// it by a script, each connection on a thread of its own.
//
//   ScriptedAgent agent(0, [](const std::string& request, std::size_t) {
//     return ScriptedAgent::Answer{{"OK"}};
//   });
//   ... connect to agent.Port() ...
//   agent.WaitForClosed(1);
//   EXPECT_EQ(agent.Connections().at(0).request, "~S,CHECK");

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::net::testing {

class ScriptedAgent {
 public:
  struct Answer {
    enum class Then {
      Close,  // end the sending side, then wait for the client to close
      Reset,  // abort the connection (the client sees a reset)
      Stall,  // neither write more nor close; wait for the client to close
    };
    // Written in turn, a moment apart, so that they tend to arrive apart.
    std::vector<std::string> parts;
    Then then = Then::Close;
  };
  // Called with the request and the connection's place in the order of acceptance.
  using Script = std::function<Answer(const std::string& request, std::size_t index)>;

  struct Connection {
    std::string request;           // what one read of the connection gave
    bool sendingSideOpen = false;  // the client had not ended its sending side by then
    bool closedByClient = false;   // the client closed the connection after the answer
  };

  // Listens on `port` (0: a free one); fails with std::runtime_error when it cannot.
  ScriptedAgent(std::uint16_t port, Script script);
  // Stops listening and drops every connection.
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  std::uint16_t Port() const { return port_; }
  // In the order of acceptance.
  std::vector<Connection> Connections() const;
  // Waits until `count` connections have been closed by the client; false when the time is up.
  bool WaitForClosed(std::size_t count,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  void Accept();
  void Serve(int fd, std::size_t index);
  // Waits until `fd` can be read; false when the agent stops first.
  bool WaitReadable(int fd) const;

  Script script_;
  int listener_ = -1;
  int stop_ = -1;  // an eventfd, readable once the agent stops
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Connection> connections_;
  std::vector<std::thread> servers_;
  std::thread acceptor_;
};

}  // namespace platform::net::testing
