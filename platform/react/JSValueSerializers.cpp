/*
 * Keeps one process-wide table of type-erased readers and writers, keyed by C++ type, behind the
 * typed templates of the header. Registering takes the lock exclusively, while lookups share it. A
 * lookup hands back a copy of the function, which the caller runs after the lock is released.
 */
#include "platform/react/JSValueSerializers.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::react {

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::map<std::type_index, std::function<void(IJSValueReader&, void*)>> readers;
  std::map<std::type_index, std::function<void(IJSValueWriter&, const void*)>> writers;
};

// Built on first use, so a registration made while other globals are being initialised finds it
// ready.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void JSValueSerializers::SetReader(std::type_index type, ErasedReader reader) {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  // insert would keep the earlier entry; insert_or_assign lets the latest registration win.
  registry.readers.insert_or_assign(type, std::move(reader));
}

void JSValueSerializers::SetWriter(std::type_index type, ErasedWriter writer) {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  registry.writers.insert_or_assign(type, std::move(writer));
}

JSValueSerializers::ErasedReader JSValueSerializers::GetReader(std::type_index type) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  const auto found = registry.readers.find(type);
  if (found == registry.readers.end()) {
    throw std::logic_error(std::string("no JS value reader registered for ") + type.name());
  }
  // Copied while locked, so the function can later read nested types or register others without
  // deadlock.
  return found->second;
}

JSValueSerializers::ErasedWriter JSValueSerializers::GetWriter(std::type_index type) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  const auto found = registry.writers.find(type);
  if (found == registry.writers.end()) {
    throw std::logic_error(std::string("no JS value writer registered for ") + type.name());
  }
  return found->second;
}

// Entries are never removed, so a true answer stays true.
bool JSValueSerializers::HasReader(std::type_index type) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  return registry.readers.contains(type);
}

bool JSValueSerializers::HasWriter(std::type_index type) {
  auto& registry = TheRegistry();
  std::shared_lock lock(registry.mutex);
  return registry.writers.contains(type);
}

}  // namespace platform::react
