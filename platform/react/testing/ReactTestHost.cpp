#include "platform/react/testing/ReactTestHost.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <future>

#include "platform/react/JSRuntime.h"
#include "platform/react/MessageCodec.h"
#include "platform/system/Utf8Text.h"

namespace platform::react::testing {

namespace {

// Texts as the JavaScript side reads them: invalid UTF-8 becomes U+FFFD on the way.
void MakeWellFormed(nlohmann::ordered_json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    text = system::ToWellFormedUtf8(text);
  }
  if (value.is_structured()) {
    for (auto& item : value) MakeWellFormed(item);
  }
}

}  // namespace

class ReactTestHost::Driver final : public JSRuntime {
 public:
  explicit Driver(ReactTestHost& owner) : owner_(owner) {}

  void Start(asio::io_context& jsThread, Sink& sink, const StartInfo&) override {
    jsThread_ = &jsThread;
    sink_ = &sink;
    std::lock_guard lock(owner_.mutex_);
    owner_.started_ = true;
    owner_.jsThread_ = std::this_thread::get_id();
    owner_.changed_.notify_all();
  }
  void Send(nlohmann::ordered_json message) override {
    MakeWellFormed(message);
    owner_.Record(std::move(message));
  }
  void Stop() override {}

  // Hands a message to the host on its JS thread, as the runtime would have read it, and
  // waits until the host is done with it.
  void Deliver(nlohmann::json message) {
    const auto line = message.dump();
    RunOnJSThread([&] { sink_->OnMessage(std::move(message), line); });
  }
  void Deliver(const std::string& line, std::vector<std::string> frames) {
    RunOnJSThread([&] {
      auto header = ReadHeader(line);
      if (!header.malformed && header.frames.size() == frames.size() &&
          PlaceFrames(header, std::move(frames))) {
        return sink_->OnMessage(std::move(header.message), line);
      }
      sink_->OnMalformed(line, header.malformed.value_or("its frames did not come"));
    });
  }

  // Runs `work` on the JS thread after what is queued there, and waits for it.
  template <class Work>
  void RunOnJSThread(Work work) {
    // The caller blocks until the posted work has run, which is why capturing locals by reference
    // is sound. Calling this from the JS thread itself would wait for work that can't start.
    std::promise<void> done;
    asio::post(*jsThread_, [&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
  }

 private:
  ReactTestHost& owner_;
  asio::io_context* jsThread_ = nullptr;
  JSRuntime::Sink* sink_ = nullptr;
};

const nlohmann::ordered_json& ReactTestHost::Settlement::Value() const {
  static const nlohmann::ordered_json none;
  // Args of [7] give 7; an empty array or a non-array gives the shared null value, so the returned
  // reference stays valid either way.
  return args.is_array() && !args.empty() ? args[0] : none;
}

ReactTestHost::ReactTestHost(std::vector<IReactPackageProviderPtr> packageProviders)
    : host_(std::make_unique<ReactNativeHost>()) {
  host_->PackageProviders() = std::move(packageProviders);
  host_->JavaScriptRuntimeFactory([this] {
    auto driver = std::make_unique<Driver>(*this);
    // The host takes ownership; the raw pointer is kept so that calls can reach the driver.
    driver_ = driver.get();
    return driver;
  });
  host_->InstanceFailed([this](const std::string& reason) {
    std::lock_guard lock(mutex_);
    failure_ = reason;
    changed_.notify_all();
  });
  host_->MethodFailed([this](const std::string& what) {
    std::lock_guard lock(mutex_);
    reports_.push_back(what);
    changed_.notify_all();
  });
}

ReactTestHost::~ReactTestHost() {
  // Unloads while the mutex and the tables still exist: host_ is declared before them, so its own
  // destructor would run after they are gone.
  host_->UnloadInstance();
}

template <class Predicate>
bool ReactTestHost::WaitFor(Clock::duration timeout, Predicate predicate) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, predicate);
}

bool ReactTestHost::Start(const std::string& componentName) {
  host_->RunRootComponent(componentName);
  WaitFor(kWait, [this] { return started_ || failure_.has_value(); });
  {
    std::lock_guard lock(mutex_);
    // Also covers a timeout, where neither flag was set within kWait.
    if (!started_ || failure_) return false;
  }
  driver_->RunOnJSThread([] {});  // the run queued behind the load has been sent
  return true;
}

void ReactTestHost::Record(nlohmann::ordered_json message) {
  std::lock_guard lock(mutex_);
  const auto type = message.value("type", "");
  if (type == "event") {
    events_.push_back({message.value("emitter", ""), message.value("name", ""), message["value"]});
  } else if (type == "resolve" || type == "reject") {
    settlements_.emplace_back(message["id"].get<std::int64_t>(),
                              Settlement{type == "resolve", message["args"]});
  }
  messages_.push_back(std::move(message));
  changed_.notify_all();
}

std::int64_t ReactTestHost::Call(const std::string& module, const std::string& method,
                                 nlohmann::json args) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
  }
  driver_->Deliver(nlohmann::json{{"type", "call"},
                                  {"module", module},
                                  {"method", method},
                                  {"args", std::move(args)},
                                  {"id", id}});
  return id;
}

void ReactTestHost::SendLine(const std::string& line, std::vector<std::string> frames) {
  driver_->Deliver(line, std::move(frames));
}

std::optional<ReactTestHost::Settlement> ReactTestHost::WaitForSettlement(std::int64_t id,
                                                                          Clock::duration timeout) {
  // Returns the first settlement of the call. The pointer is good only while the mutex is held, as
  // a later entry may move the vector's storage.
  auto find = [this, id]() -> const Settlement* {
    for (const auto& [callId, settlement] : settlements_) {
      if (callId == id) return &settlement;
    }
    return nullptr;
  };
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return find() != nullptr; })) return std::nullopt;
  // Copied into the result before the lock is released.
  return *find();
}

std::optional<ReactTestHost::Settlement> ReactTestHost::CallAndWait(const std::string& module,
                                                                    const std::string& method,
                                                                    nlohmann::json args,
                                                                    Clock::duration timeout) {
  return WaitForSettlement(Call(module, method, std::move(args)), timeout);
}

int ReactTestHost::SettlementCount(std::int64_t id) {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& entry : settlements_) count += entry.first == id ? 1 : 0;
  return count;
}

std::vector<ReactTestHost::Event> ReactTestHost::Events() {
  std::lock_guard lock(mutex_);
  return events_;
}

bool ReactTestHost::WaitForEvents(std::size_t count, Clock::duration timeout) {
  // Counts events since construction, not since the last wait.
  return WaitFor(timeout, [this, count] { return events_.size() >= count; });
}

std::vector<nlohmann::ordered_json> ReactTestHost::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

nlohmann::ordered_json ReactTestHost::Modules() {
  std::lock_guard lock(mutex_);
  for (const auto& message : messages_) {
    if (message.value("type", "") == "init") return message["modules"];
  }
  // Null until an "init" message has been recorded.
  return nullptr;
}

std::vector<std::string> ReactTestHost::Reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::optional<std::string> ReactTestHost::Failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::thread::id ReactTestHost::JSThreadId() {
  std::lock_guard lock(mutex_);
  return jsThread_;
}

}  // namespace platform::react::testing
