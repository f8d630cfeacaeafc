#pragma once
// A host that records what the package registers, so that tests can call the module's methods
// by name and see what reaches JavaScript.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/react/IReactContext.h"
#include "platform/react/ReactPackage.h"

namespace MelvatroKiosk::testing {

struct EmittedEvent {
  std::string emitter;
  std::string name;
  nlohmann::ordered_json value;
};

class RecordingReactContext final : public platform::react::IReactContext {
 public:
  void EmitJSEvent(const std::string& eventEmitterName, const std::string& eventName,
                   const platform::react::JSValueArgWriter& paramsArgWriter) override;
  std::vector<EmittedEvent> Events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

// The settlement of one promise call. Settling a second time fails the test.
class RecordedPromise : public std::enable_shared_from_this<RecordedPromise> {
 public:
  enum class State { Pending, Resolved, Rejected };

  platform::react::MethodResultCallback Resolver();
  platform::react::MethodResultCallback Rejecter();

  // Waits at most `limit` for the settlement; returns the state then.
  State Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The array the writer held at settlement.
  nlohmann::ordered_json Value() const;
  std::thread::id SettledOn() const;

 private:
  void Settle(State state, const platform::react::IJSValueWriterPtr& writer);

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  State state_ = State::Pending;
  int settlements_ = 0;
  nlohmann::ordered_json value_;
  std::thread::id thread_;
};

class RecordingModuleBuilder final : public platform::react::IReactModuleBuilder {
 public:
  struct Method {
    std::string name;
    platform::react::MethodReturnType returnType;
    platform::react::MethodDelegate delegate;
  };

  void AddMethod(const std::string& name, platform::react::MethodReturnType returnType,
                 platform::react::MethodDelegate method) override;
  void AddInitializer(platform::react::InitializerDelegate initializer) override;

  const std::vector<Method>& Methods() const { return methods_; }
  std::size_t InitializerCount() const { return initializers_.size(); }

  // Runs every initializer in registration order, as the host does before the first call.
  void Initialize(const platform::react::IReactContextPtr& reactContext);

  // Calls a Void method with `args`, as the host does; a failure of the method leaves this
  // call. The test fails if the method wrote a result or settled anything.
  void CallVoid(const std::string& name, const nlohmann::json& args);
  // The same with a reader of the caller's choice.
  void CallVoid(const std::string& name, const platform::react::IJSValueReaderPtr& reader);

  // Calls a Promise method; the returned promise records its settlement.
  std::shared_ptr<RecordedPromise> CallPromise(const std::string& name, const nlohmann::json& args);

 private:
  const Method& Find(const std::string& name) const;

  std::vector<Method> methods_;
  std::vector<platform::react::InitializerDelegate> initializers_;
};

class RecordingPackageBuilder final : public platform::react::IReactPackageBuilder {
 public:
  void AddModule(const std::string& moduleName,
                 platform::react::ReactModuleProvider moduleProvider) override;

  std::vector<std::pair<std::string, platform::react::ReactModuleProvider>> modules;
};

}  // namespace MelvatroKiosk::testing
