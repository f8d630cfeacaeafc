#pragma once
// The JavaScript side of a host instance, behind one message channel: the Node.js runtime in
// a child process, or a driver of the tests in its place.
//
// Messages are JSON objects:
//   host to JS:  {"type":"init","host":PROGRAM,"modules":{MODULE:{METHOD:KIND,...},...}}
//                (KIND: "void", "callback", "twoCallbacks" or "promise"; always the first one)
//                {"type":"run","component":NAME,"rootTag":N}
//                {"type":"resolve"|"reject","id":N,"args":[...]}
//                {"type":"event","emitter":NAME,"name":NAME,"value":VALUE}
//   JS to host:  {"type":"call","module":NAME,"method":NAME,"args":[...],"id":N}  (no id: Void)

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace asio {
class io_context;
}

namespace platform::react {

class JSRuntime {
 public:
  // Receives what the JavaScript side sends, on the host's JS thread.
  class Sink {
   public:
    virtual ~Sink() = default;
    // One message, whole. `line` is how it came (its header line, for reports).
    virtual void OnMessage(nlohmann::json message, std::string_view line) = 0;
    // A message that cannot be taken: `why`, or empty when `line` is no JSON object at all.
    virtual void OnMalformed(std::string_view line, const std::string& why) = 0;
    // The JavaScript side ended by itself; `reason` is one line. Not called after Stop.
    virtual void OnEnded(const std::string& reason) = 0;
  };

  struct StartInfo {
    std::string bundlePath;   // the bundle file to run
    std::string runtimePath;  // the JavaScript runtime (a program name is looked up in PATH)
  };

  virtual ~JSRuntime() = default;
  // Called on the JS thread. Starts the JavaScript side; lines sent before are delivered
  // first. Fails with platform::system::Exception naming what is missing.
  virtual void Start(asio::io_context& jsThread, Sink& sink, const StartInfo& info) = 0;
  // Queues one message for the JavaScript side. Any thread; keeps the order of the calls; never
  // blocks on the JavaScript side. Invalid UTF-8 in its texts reaches JavaScript as U+FFFD.
  virtual void Send(nlohmann::ordered_json message) = 0;
  // Ends the JavaScript side and waits for it. No call of the sink follows.
  virtual void Stop() = 0;
};

using JSRuntimeFactory = std::function<std::unique_ptr<JSRuntime>()>;

}  // namespace platform::react
