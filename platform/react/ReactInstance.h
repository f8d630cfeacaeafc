#pragma once
// The one JavaScript instance of a host: its JS thread, its modules and the message channel to
// its JavaScript side. Everything the instance calls of the application's code (package
// providers, module providers, initializers, method delegates) runs on the JS thread.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/react/JSRuntime.h"
#include "platform/react/ReactPackage.h"

namespace platform::react {

class MessageChannel;

class ReactInstance final : public JSRuntime::Sink {
 public:
  struct Options {
    std::vector<IReactPackageProviderPtr> packageProviders;
    JSRuntime::StartInfo startInfo;
    // The instance could not start, or its JavaScript side ended by itself. Called once.
    std::function<void(const std::string& reason)> failed;
    // A Void method ended with a failure; `what` is one line. Default: a line on stderr.
    std::function<void(const std::string& what)> methodFailed;
  };

  ReactInstance(Options options, std::unique_ptr<JSRuntime> runtime);
  // Stops the instance. Not on the JS thread.
  ~ReactInstance() override;
  ReactInstance(const ReactInstance&) = delete;
  ReactInstance& operator=(const ReactInstance&) = delete;

  // Starts the JS thread and loads the instance there: packages, modules, initializers, then
  // the JavaScript side.
  void Start();
  // Asks the JavaScript side to run the root component `componentName`, after loading.
  void RunApplication(const std::string& componentName);
  // Ends the JavaScript side and the JS thread; nothing is reported afterwards.
  void Stop();

 private:
  struct Method {
    std::string name;
    MethodReturnType returnType;
    MethodDelegate delegate;
  };
  struct Module {
    std::string name;
    ReactModuleProvider provider;
    std::shared_ptr<void> object;
    std::vector<Method> methods;
    std::vector<InitializerDelegate> initializers;
  };

  void Load();
  void Fail(const std::string& reason);
  void OnMessage(nlohmann::json message, std::string_view line) override;
  void OnMalformed(std::string_view line, const std::string& why) override;
  void OnEnded(const std::string& reason) override;
  void Call(nlohmann::json message);
  void ReportMethodFailure(const std::string& what);

  Options options_;
  std::unique_ptr<JSRuntime> runtime_;
  std::shared_ptr<MessageChannel> channel_;
  asio::io_context jsThread_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  std::vector<Module> modules_;  // on the JS thread only
  bool loaded_ = false;          // on the JS thread only
  int nextRootTag_ = 1;          // on the JS thread only
  std::atomic<bool> failed_{false};
  std::atomic<bool> stopped_{false};
};

}  // namespace platform::react
