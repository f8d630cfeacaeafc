#pragma once
// The host's JavaScript value reader and writer. A reader walks one value; a writer builds one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::react {

enum class JSValueType { Null, Object, Array, String, Boolean, Int64, Double };

class IJSValueReader {
 public:
  virtual ~IJSValueReader() = default;
  // Kind of the current value.
  virtual JSValueType ValueType() = 0;
  // Inside an object: moves to the next property and names it; false after the last one.
  virtual bool GetNextObjectProperty(std::string& propertyName) = 0;
  // Inside an array: moves to the next item; false after the last one. The first call on an
  // array enters it.
  virtual bool GetNextArrayItem() = 0;
  // The current value as its own kind; a value of another kind reads as "", false or 0 (an
  // integer and a double read as each other). Reading a value moves past it: a container
  // that was read is not entered afterwards.
  virtual std::string GetString() = 0;
  virtual bool GetBoolean() = 0;
  virtual std::int64_t GetInt64() = 0;
  virtual double GetDouble() = 0;
};

class IJSValueWriter {
 public:
  virtual ~IJSValueWriter() = default;
  virtual void WriteNull() = 0;
  virtual void WriteBoolean(bool value) = 0;
  virtual void WriteInt64(std::int64_t value) = 0;
  virtual void WriteDouble(double value) = 0;
  virtual void WriteString(const std::string& value) = 0;
  virtual void WriteObjectBegin() = 0;
  virtual void WritePropertyName(const std::string& name) = 0;
  virtual void WriteObjectEnd() = 0;
  virtual void WriteArrayBegin() = 0;
  virtual void WriteArrayEnd() = 0;
};

using IJSValueReaderPtr = std::shared_ptr<IJSValueReader>;
using IJSValueWriterPtr = std::shared_ptr<IJSValueWriter>;

// Writes one value (an event's argument).
using JSValueArgWriter = std::function<void(IJSValueWriter&)>;

}  // namespace platform::react
