#pragma once
// The JavaScript side as a Node.js child process: `node --eval <host prelude> -- <bundle>`,
// with two pipes for the host's messages (descriptor 3 from the host, 4 to the host), so the
// application's own output stays on stdout and stderr. Its standard input is /dev/null.
//
// The child runs in a process group of its own: a terminal's Ctrl-C reaches the host only,
// and the host ends the group (at Stop, or through platform::system::AtExit when the process
// ends). A line for the child is written at once when nothing is ahead of it and the pipe
// takes it; otherwise a writer thread writes it, so no caller waits on the child.

#include <sys/types.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/streambuf.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/react/JSRuntime.h"

namespace platform::react {

class NodeRuntime final : public JSRuntime {
 public:
  NodeRuntime();
  ~NodeRuntime() override;
  NodeRuntime(const NodeRuntime&) = delete;
  NodeRuntime& operator=(const NodeRuntime&) = delete;

  void Start(asio::io_context& jsThread, Sink& sink, const StartInfo& info) override;
  void Send(std::string line) override;
  void Stop() override;

  // The prelude's source, as the child runs it.
  static const char* PreludeSource();

 private:
  struct Child;

  // Starts the child; returns the host's end of the pipe from it.
  int Spawn(const StartInfo& info);
  void ReadNext();
  void WriteLoop();
  void Ended(bool overlong);

  std::shared_ptr<Child> child_;
  Sink* sink_ = nullptr;
  std::optional<asio::posix::stream_descriptor> fromChild_;
  asio::streambuf received_;

  int toChild_ = -1;
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::string> queue_;
  bool connected_ = false;  // the child is running and the pipe to it open
  bool writing_ = false;    // the writer thread is writing a batch
  bool broken_ = false;     // the child stopped reading for good
  bool stopping_ = false;
  std::thread writer_;
  std::uint64_t exitHook_ = 0;
};

}  // namespace platform::react
