#pragma once
// Runtime classes activated by name, as the application activates the component packages
// it links ("RNSVG.ReactPackageProvider"). The registry knows the five component package
// providers of this host; each is a stand-in that registers nothing.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace platform::react {

class RuntimeClass {
 public:
  // Makes an instance of the runtime class `name` as the interface T. Fails with
  // platform::system::Exception "Class not registered" (code -2147221164) when no class of
  // that name exists or it does not give T.
  template <class T>
  static std::shared_ptr<T> Activate(const std::string& name) {
    return std::static_pointer_cast<T>(ActivateErased(name, typeid(T)));
  }

  // Adds (or replaces) a runtime class. Callable from any thread.
  template <class T>
  static void Register(std::string name, std::function<std::shared_ptr<T>()> factory) {
    RegisterErased(std::move(name), typeid(T),
                   [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
  }

 private:
  static std::shared_ptr<void> ActivateErased(const std::string& name, std::type_index type);
  static void RegisterErased(std::string name, std::type_index type,
                             std::function<std::shared_ptr<void>()> factory);
};

}  // namespace platform::react
