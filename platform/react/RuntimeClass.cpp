/*
 * Keeps a process-wide table from class name to a type-erased factory and the interface it yields.
 * Activation looks the name up, checks the interface and calls the factory; registration adds or
 * replaces an entry. One mutex guards the table, but factories run outside it.
 */
#include "platform/react/RuntimeClass.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/react/ReactPackage.h"
#include "platform/system/Errors.h"

namespace platform::react {

namespace {

constexpr std::int32_t kClassNotRegistered = -2147221164;  // REGDB_E_CLASSNOTREG

// A component package whose native side this host does not carry: its JavaScript part runs
// on what the host gives every bundle, so the package registers nothing.
class ComponentPackageProvider final : public IReactPackageProvider {
 public:
  void CreatePackage(IReactPackageBuilder&) override {}
};

struct Entry {
  std::type_index type;
  std::function<std::shared_ptr<void>()> factory;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry, std::less<>> classes;

  Registry() {
    for (const char* name :
         {"ReactNativeAsyncStorage.ReactPackageProvider", "SliderWindows.ReactPackageProvider",
          "ReactNativePicker.ReactPackageProvider", "RNScreens.ReactPackageProvider",
          "RNSVG.ReactPackageProvider"}) {
      // The void pointer must be made from an IReactPackageProvider pointer, because Activate
      // casts it straight back to that type; the inner cast ensures this.
      classes.emplace(name, Entry{typeid(IReactPackageProvider), [] {
                                    return std::static_pointer_cast<void>(
                                        std::static_pointer_cast<IReactPackageProvider>(
                                            std::make_shared<ComponentPackageProvider>()));
                                  }});
    }
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::shared_ptr<void> RuntimeClass::ActivateErased(const std::string& name, std::type_index type) {
  // The factory is copied out so that it runs unlocked: one that activates or registers another
  // class would otherwise deadlock on the mutex.
  std::function<std::shared_ptr<void>()> factory;
  {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.classes.find(name);
    // The match is exact: asking for a base of the registered interface fails like an unknown
    // name.
    if (found != registry.classes.end() && found->second.type == type) {
      factory = found->second.factory;
    }
  }
  if (!factory) {
    throw platform::system::Exception("Class not registered: " + name, kClassNotRegistered);
  }
  return factory();
}

void RuntimeClass::RegisterErased(std::string name, std::type_index type,
                                  std::function<std::shared_ptr<void>()> factory) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.classes.insert_or_assign(std::move(name), Entry{type, std::move(factory)});
}

}  // namespace platform::react
