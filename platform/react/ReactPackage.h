#pragma once
// How native code registers modules with the host.

#include <functional>
#include <memory>
#include <string>

#include "platform/react/IReactContext.h"
#include "platform/react/JSValue.h"

namespace platform::react {

enum class MethodReturnType { Void = 0, Callback = 1, TwoCallbacks = 2, Promise = 3 };

// Settles a promise with the value the writer holds: an array of one item. Callable once, from
// any thread; later calls of either callback of the same call are ignored.
using MethodResultCallback = std::function<void(const IJSValueWriterPtr& outputWriter)>;

// A method call: the arguments as one array in `inputReader`, `outputWriter` for the result,
// and the two settlement callbacks (used by Promise methods only). Called on the host's JS
// thread. An exception that leaves a delegate is the failure of that call.
using MethodDelegate =
    std::function<void(const IJSValueReaderPtr& inputReader, const IJSValueWriterPtr& outputWriter,
                       MethodResultCallback resolve, MethodResultCallback reject)>;

// Runs once per module object, before any of its methods is called, on the host's JS thread.
using InitializerDelegate = std::function<void(const IReactContextPtr& reactContext)>;

class IReactModuleBuilder {
 public:
  virtual ~IReactModuleBuilder() = default;
  virtual void AddMethod(const std::string& name, MethodReturnType returnType,
                         MethodDelegate method) = 0;
  virtual void AddInitializer(InitializerDelegate initializer) = 0;
};

// Called by the host whenever it needs a module object; the host owns what it returns.
using ReactModuleProvider =
    std::function<std::shared_ptr<void>(IReactModuleBuilder& moduleBuilder)>;

class IReactPackageBuilder {
 public:
  virtual ~IReactPackageBuilder() = default;
  virtual void AddModule(const std::string& moduleName, ReactModuleProvider moduleProvider) = 0;
};

class IReactPackageProvider {
 public:
  virtual ~IReactPackageProvider() = default;
  virtual void CreatePackage(IReactPackageBuilder& packageBuilder) = 0;
};

using IReactPackageProviderPtr = std::shared_ptr<IReactPackageProvider>;

}  // namespace platform::react
