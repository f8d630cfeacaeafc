#pragma once
// The JavaScript side as a Node.js child process: `node --eval <host prelude> -- <bundle>`,
// with two pipes for the host's messages (descriptor 3 from the host, 4 to the host), so the
// application's own output stays on stdout and stderr. Its standard input is /dev/null.
//
// Messages cross as MessageCodec writes them. Those from the child are read on the JS thread:
// a frame goes straight into the text that becomes its value.
//
// The child runs in a process group of its own: a terminal's Ctrl-C reaches the host only,
// and the host ends the group (at Stop, or through platform::system::AtExit when the process
// ends). A message for the child is written at once when nothing is ahead of it and the pipe
// takes it; otherwise a writer thread writes it, so no caller waits on the child. The process
// ignores SIGPIPE (the program does so where it starts): a write to a child that is gone fails
// with EPIPE.

#include <sys/types.h>

#include <asio/posix/stream_descriptor.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/react/JSRuntime.h"
#include "platform/react/MessageCodec.h"

namespace platform::react {

class NodeRuntime final : public JSRuntime {
 public:
  NodeRuntime();
  ~NodeRuntime() override;
  NodeRuntime(const NodeRuntime&) = delete;
  NodeRuntime& operator=(const NodeRuntime&) = delete;

  void Start(asio::io_context& jsThread, Sink& sink, const StartInfo& info) override;
  void Send(nlohmann::ordered_json message) override;
  void Stop() override;

  // The prelude's source, as the child runs it.
  static const char* PreludeSource();

 private:
  struct Child;

  // A message from the child whose frames are still arriving.
  struct Incoming {
    MessageHeader header;
    std::string line;
    std::vector<std::string> frames;  // the whole ones, then the one being filled
    std::size_t filled = 0;           // bytes of the last one so far
    bool ascii = true;                // every byte so far is below 0x80

    // Takes `count` bytes that have just been put at `filled` in the last frame.
    void Filled(std::size_t count);

    // Moves on to the first frame that still needs bytes; true when there is none.
    bool Done();
    // Room for up to `limit` more bytes of that frame. Its text grows as its bytes come, so
    // that its memory is taken while the child is still writing.
    std::span<char> Room(std::size_t limit);
  };

  // Bytes on their way to the child, in order; the first is written up to `frontWritten`.
  struct Outgoing {
    std::deque<std::string> pieces;
    std::size_t frontWritten = 0;
    // Writes what the pipe takes now, and drops what went out. False with errno on failure
    // (EAGAIN: the pipe is full).
    bool WriteTo(int fd);
  };

  // Starts the child; returns the host's end of the pipe from it.
  int Spawn(const StartInfo& info);
  // The next read: into the frame being filled, or into `received_`.
  void ReadMore();
  // Takes the messages that `received_` holds whole; false when the runtime was ended.
  bool Consume();
  // Moves bytes of `received_` into the frames of `incoming_`; true when they are all in.
  bool FillFrames();
  void Deliver(MessageHeader header, std::string_view line, std::vector<std::string> frames,
               bool ascii);
  void WriteLoop();
  void Ended(bool overlong);

  std::shared_ptr<Child> child_;
  Sink* sink_ = nullptr;
  std::optional<asio::posix::stream_descriptor> fromChild_;
  std::vector<char> received_;  // holds unread bytes at [receivedBegin_, receivedEnd_)
  std::size_t receivedBegin_ = 0;
  std::size_t receivedEnd_ = 0;
  std::optional<Incoming> incoming_;

  int toChild_ = -1;
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  Outgoing queue_;
  bool connected_ = false;  // the child is running and the pipe to it open
  bool writing_ = false;    // the writer thread is writing what it took from the queue
  bool broken_ = false;     // the child stopped reading for good
  bool stopping_ = false;
  std::thread writer_;
  std::uint64_t exitHook_ = 0;
};

}  // namespace platform::react
