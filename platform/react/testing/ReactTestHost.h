#pragma once
// A host whose JavaScript side is driven from C++: tests call a registered method by name
// with a JSON argument array and see what the JavaScript side would receive (promise
// settlements, events). The instance is the real one: package providers, module providers,
// initializers and method delegates run on its JS thread, as in the program.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/react/ReactNativeHost.h"

namespace platform::react::testing {

class ReactTestHost {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWait{10};

  struct Event {
    std::string emitter;
    std::string name;
    nlohmann::ordered_json value;
  };
  struct Settlement {
    bool resolved = false;
    nlohmann::ordered_json args;  // the values it carries ([value] for a promise)
    // The one value a promise settles with (resolve), or the error object (reject).
    const nlohmann::ordered_json& Value() const;
  };

  explicit ReactTestHost(std::vector<IReactPackageProviderPtr> packageProviders = {});
  ~ReactTestHost();
  ReactTestHost(const ReactTestHost&) = delete;
  ReactTestHost& operator=(const ReactTestHost&) = delete;

  // The host the driver stands behind (its settings, package providers, root component runs).
  ReactNativeHost& Host() { return *host_; }

  // Starts the instance by running `componentName` and waits until its modules are created
  // and initialized. False when it failed (see Failure()).
  bool Start(const std::string& componentName = "MelvatroKiosk");

  // Calls `module`.`method` with `args` (any JSON: the method receives it as its argument
  // value) on the JS thread and waits until the delegate has returned. Returns the call's id.
  std::int64_t Call(const std::string& module, const std::string& method,
                    nlohmann::json args = nlohmann::json::array());
  // Waits for the settlement of call `id`.
  std::optional<Settlement> WaitForSettlement(std::int64_t id, Clock::duration timeout = kWait);
  std::optional<Settlement> CallAndWait(const std::string& module, const std::string& method,
                                        nlohmann::json args = nlohmann::json::array(),
                                        Clock::duration timeout = kWait);
  // How many settlements call `id` received (the host settles a call once).
  int SettlementCount(std::int64_t id);
  // Sends one raw header line, and the frames it announces, to the host as the JavaScript
  // side would, and waits until it was read.
  void SendLine(const std::string& line, std::vector<std::string> frames = {});

  // Events emitted so far, in order; waits until at least `count` arrived.
  std::vector<Event> Events();
  bool WaitForEvents(std::size_t count, Clock::duration timeout = kWait);

  // Every message the host sent to the JavaScript side, in order ("init", "run", ...).
  std::vector<nlohmann::ordered_json> Messages();
  // The methods of each module as the JavaScript side learnt them ({"RNModule":{"signal":"void"}}).
  nlohmann::ordered_json Modules();
  // Lines the host reported (failed Void methods, ignored calls, malformed lines).
  std::vector<std::string> Reports();
  // Why the instance failed, if it did.
  std::optional<std::string> Failure();

  // The JS thread's id, once started.
  std::thread::id JSThreadId();

 private:
  class Driver;
  friend class Driver;

  void Record(nlohmann::ordered_json message);
  template <class Predicate>
  bool WaitFor(Clock::duration timeout, Predicate predicate);

  std::unique_ptr<ReactNativeHost> host_;
  Driver* driver_ = nullptr;  // owned by the host's instance
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::ordered_json> messages_;
  std::vector<Event> events_;
  std::vector<std::pair<std::int64_t, Settlement>> settlements_;
  std::vector<std::string> reports_;
  std::optional<std::string> failure_;
  bool started_ = false;
  std::thread::id jsThread_;
  std::int64_t nextId_ = 1;
};

}  // namespace platform::react::testing
