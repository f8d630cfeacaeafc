#include "platform/react/ReactInstance.h"

#include <asio/post.hpp>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>

#include "platform/react/JsonJSValue.h"
#include "platform/react/MessageChannel.h"
#include "platform/react/ReactContext.h"
#include "platform/react/ReactError.h"

namespace platform::react {

namespace {

// Error texts go out as single lines.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string FailureText(std::exception_ptr failure) {
  try {
    // The pointer must not be null; Load and Call pass the exception they are just handling.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return OneLine(e.what());
  } catch (...) {
    return "an unknown failure";
  }
}

const char* KindName(MethodReturnType type) {
  switch (type) {
    case MethodReturnType::Callback:
      return "callback";
    case MethodReturnType::TwoCallbacks:
      return "twoCallbacks";
    case MethodReturnType::Promise:
      return "promise";
    case MethodReturnType::Void:
      break;
  }
  return "void";
}

// Holds a reference to Load's local list, so a package provider must not keep the builder after
// CreatePackage returns.
class PackageBuilder final : public IReactPackageBuilder {
 public:
  explicit PackageBuilder(std::vector<std::pair<std::string, ReactModuleProvider>>& modules)
      : modules_(modules) {}
  void AddModule(const std::string& moduleName, ReactModuleProvider moduleProvider) override {
    // A name registered again is served by its latest provider, in its first place.
    for (auto& entry : modules_) {
      if (entry.first == moduleName) {
        entry.second = std::move(moduleProvider);
        return;
      }
    }
    modules_.emplace_back(moduleName, std::move(moduleProvider));
  }

 private:
  std::vector<std::pair<std::string, ReactModuleProvider>>& modules_;
};

// A template because ReactInstance::Method is private and cannot be named here; Load, a member,
// supplies the type.
template <class Method, class Initializer>
class ModuleBuilder final : public IReactModuleBuilder {
 public:
  ModuleBuilder(std::vector<Method>& methods, std::vector<Initializer>& initializers)
      : methods_(methods), initializers_(initializers) {}
  void AddMethod(const std::string& name, MethodReturnType returnType,
                 MethodDelegate method) override {
    methods_.push_back({name, returnType, std::move(method)});
  }
  void AddInitializer(InitializerDelegate initializer) override {
    initializers_.push_back(std::move(initializer));
  }

 private:
  std::vector<Method>& methods_;
  std::vector<Initializer>& initializers_;
};

// The values a settlement carries: the writer's array as it stands, a single value as a
// one-item array, nothing as none. They move out of the writer, which settles once.
nlohmann::ordered_json SettlementArgs(const IJSValueWriterPtr& writer) {
  auto* json = dynamic_cast<JsonJSValueWriter*>(writer.get());
  if (!json || json->Value().is_null()) return nlohmann::ordered_json::array();
  auto value = json->TakeValue();
  if (value.is_array()) return value;
  return nlohmann::ordered_json::array({std::move(value)});
}

// Why a call cannot be made as it stands, or nothing.
const char* CallFault(const nlohmann::json& message) {
  const auto text = [&](const char* name) {
    const auto member = message.find(name);
    return member != message.end() && member->is_string();
  };
  if (!text("type")) return "its \"type\" is not a text";
  if (message["type"] != "call") return "its \"type\" is not \"call\"";
  if (!text("module")) return "its \"module\" is not a text";
  if (!text("method")) return "its \"method\" is not a text";
  if (const auto args = message.find("args"); args != message.end() && !args->is_array()) {
    return "its \"args\" is not an array";
  }
  return nullptr;
}

}  // namespace

// Members initialize in declaration order, so runtime_ is set before the channel refers to it; the
// parameter is already moved from. The work guard keeps run() from returning while no handler is
// queued.
ReactInstance::ReactInstance(Options options, std::unique_ptr<JSRuntime> runtime)
    : options_(std::move(options)),
      runtime_(std::move(runtime)),
      channel_(std::make_shared<MessageChannel>(*runtime_)),
      work_(jsThread_.get_executor()) {}

ReactInstance::~ReactInstance() {
  Stop();
}

void ReactInstance::Start() {
  thread_ = std::thread([this] { jsThread_.run(); });
  // Start returns before loading is done, so a loading failure arrives through the failed handler,
  // not as an exception here.
  asio::post(jsThread_, [this] { Load(); });
}

void ReactInstance::RunApplication(const std::string& componentName) {
  asio::post(jsThread_, [this, componentName] {
    // Load was posted earlier by Start, so a false flag here means that loading failed, and the
    // run is dropped.
    if (!loaded_) return;
    channel_->Send({{"type", "run"}, {"component", componentName}, {"rootTag", nextRootTag_}});
    // Successive runs get the tags 1, 11, 21.
    nextRootTag_ += 10;  // root tags of React Native end in 1
  });
}

void ReactInstance::Stop() {
  // Only the first call does the work; a later one, such as the destructor's after an explicit
  // Stop, returns at once.
  if (stopped_.exchange(true)) return;
  channel_->Close();
  work_.reset();
  // Queued handlers are dropped, but one in progress finishes before the join returns. On the JS
  // thread itself the join could not succeed.
  jsThread_.stop();
  if (thread_.joinable()) thread_.join();
  // Comes after the join because Load may still be inside runtime_->Start until the thread has
  // ended.
  runtime_->Stop();
}

void ReactInstance::Load() {
  try {
    std::vector<std::pair<std::string, ReactModuleProvider>> registered;
    PackageBuilder packageBuilder(registered);
    for (const auto& provider : options_.packageProviders) {
      if (provider) provider->CreatePackage(packageBuilder);
    }

    nlohmann::ordered_json description = nlohmann::ordered_json::object();
    for (auto& [name, provider] : registered) {
      Module module{name, provider, nullptr, {}, {}};
      // The builder refers to this module's own lists, so it is usable only until the module moves
      // into modules_ below.
      ModuleBuilder<Method, InitializerDelegate> builder(module.methods, module.initializers);
      if (module.provider) module.object = module.provider(builder);
      auto& methods = description[name] = nlohmann::ordered_json::object();
      // A method name added twice keeps its last kind, which matches the delegate that Call picks.
      for (const auto& method : module.methods) methods[method.name] = KindName(method.returnType);
      modules_.push_back(std::move(module));
    }
    // Written first: the JavaScript side learns its modules before anything else arrives.
    channel_->Send(
        {{"type", "init"}, {"host", program_invocation_short_name}, {"modules", description}});

    const auto context = std::make_shared<ReactContext>(channel_);
    // A separate pass, so that every module object exists before the first initializer runs.
    for (const auto& module : modules_) {
      for (const auto& initializer : module.initializers) initializer(context);
    }
    runtime_->Start(jsThread_, *this, options_.startInfo);
    loaded_ = true;
  } catch (...) {
    // An exception leaving this handler would escape the thread function and terminate the
    // process, so any failure becomes a report.
    Fail("cannot start the JavaScript application: " + FailureText(std::current_exception()));
  }
}

void ReactInstance::Fail(const std::string& reason) {
  // Stop sets stopped_ first, which silences failures caused by shutting down. The exchange lets
  // only the first reason through, even if loading fails and the runtime then ends too.
  if (stopped_ || failed_.exchange(true)) return;
  if (options_.failed) options_.failed(reason);
}

void ReactInstance::OnEnded(const std::string& reason) {
  Fail(reason);
}

void ReactInstance::ReportMethodFailure(const std::string& what) {
  if (options_.methodFailed) {
    options_.methodFailed(what);
  } else {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  }
}

void ReactInstance::OnMessage(nlohmann::json message, std::string_view line) {
  if (const char* fault = CallFault(message)) return OnMalformed(line, fault);
  Call(std::move(message));
}

void ReactInstance::OnMalformed(std::string_view line, const std::string& why) {
  constexpr std::size_t kShown = 200;
  std::string shown(line.substr(0, kShown));
  if (line.size() > kShown) shown += "...";
  ReportMethodFailure("ignored a malformed message from the JavaScript runtime: " +
                      (why.empty() ? "" : why + ": ") + OneLine(shown));
}

void ReactInstance::Call(nlohmann::json message) {
  const auto& moduleName = message["module"].get_ref<const std::string&>();
  const auto& methodName = message["method"].get_ref<const std::string&>();
  const std::string qualified = moduleName + "." + methodName;

  const Method* method = nullptr;
  for (const auto& module : modules_) {
    if (module.name != moduleName) continue;
    for (const auto& candidate : module.methods) {
      if (candidate.name == methodName) method = &candidate;
    }
  }

  // Only a call that carries an id expects an answer, and a Void method never gives one.
  const auto id = message.find("id");
  const bool answered = id != message.end() && id->is_number_integer() &&
                        (!method || method->returnType != MethodReturnType::Void);
  const auto callId = answered ? id->get<std::int64_t>() : 0;

  auto settled = std::make_shared<std::atomic<bool>>(false);
  auto settle = [channel = channel_, settled, answered, callId](const char* type) {
    return [channel, settled, answered, callId, type](const IJSValueWriterPtr& writer) {
      if (!answered || settled->exchange(true)) return;
      channel->Send({{"type", type}, {"id", callId}, {"args", SettlementArgs(writer)}});
    };
  };
  MethodResultCallback resolve = settle("resolve");
  MethodResultCallback reject = settle("reject");

  if (!method) {
    const auto what = "no method " + qualified + " is registered";
    if (answered) {
      RejectWithError(std::make_shared<JsonJSValueWriter>(), reject, ReactError{0, what, {}});
    } else {
      ReportMethodFailure("ignored a call: " + what);
    }
    return;
  }

  auto args = message.contains("args") ? std::move(message["args"]) : nlohmann::json::array();
  const auto reader = std::make_shared<JsonJSValueReader>(std::move(args));
  const auto writer = std::make_shared<JsonJSValueWriter>();
  try {
    method->delegate(reader, writer, resolve, reject);
  } catch (...) {
    const auto failure = std::current_exception();
    if (method->returnType == MethodReturnType::Void || !answered) {
      ReportMethodFailure(qualified + " failed: " + FailureText(failure));
    } else {
      RejectWithError(std::make_shared<JsonJSValueWriter>(), reject, ReactError::From(failure));
    }
  }
}

}  // namespace platform::react
