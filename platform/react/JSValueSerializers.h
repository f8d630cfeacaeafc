#pragma once
// The host's registry of value readers and writers for types it does not know itself (an
// enumeration crossing as its integer value, say). Registration happens at run time and may
// be repeated; the last registration for a type wins. Safe to use from any thread.

#include <functional>
#include <typeindex>
#include <typeinfo>

#include "platform/react/JSValue.h"

namespace platform::react {

class JSValueSerializers {
 public:
  template <class T>
  using Reader = void (*)(IJSValueReader& reader, T& value);
  template <class T>
  using Writer = void (*)(IJSValueWriter& writer, const T& value);

  template <class T>
  static void RegisterReader(Reader<T> reader) {
    SetReader(typeid(T), [reader](IJSValueReader& r, void* v) { reader(r, *static_cast<T*>(v)); });
  }
  template <class T>
  static void RegisterWriter(Writer<T> writer) {
    SetWriter(typeid(T),
              [writer](IJSValueWriter& w, const void* v) { writer(w, *static_cast<const T*>(v)); });
  }

  // Fail with std::logic_error when the type has no registered reader or writer.
  template <class T>
  static void Read(IJSValueReader& reader, T& value) {
    GetReader(typeid(T))(reader, &value);
  }
  template <class T>
  static void Write(IJSValueWriter& writer, const T& value) {
    GetWriter(typeid(T))(writer, &value);
  }

  template <class T>
  static bool HasReader() {
    return HasReader(typeid(T));
  }
  template <class T>
  static bool HasWriter() {
    return HasWriter(typeid(T));
  }

 private:
  using ErasedReader = std::function<void(IJSValueReader&, void*)>;
  using ErasedWriter = std::function<void(IJSValueWriter&, const void*)>;
  static void SetReader(std::type_index type, ErasedReader reader);
  static void SetWriter(std::type_index type, ErasedWriter writer);
  static ErasedReader GetReader(std::type_index type);
  static ErasedWriter GetWriter(std::type_index type);
  static bool HasReader(std::type_index type);
  static bool HasWriter(std::type_index type);
};

}  // namespace platform::react
