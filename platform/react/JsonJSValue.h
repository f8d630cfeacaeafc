#pragma once
// Reader and writer over a JSON value: how values cross the bridge to the JavaScript runtime.

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/react/JSValue.h"

namespace platform::react {

// Walks one JSON value. A container is entered by the first GetNextArrayItem (or
// GetNextObjectProperty) on it; a value that was read or skipped is not entered again, so an
// item of the wrong kind never derails reading of the items after it. Integers and doubles are
// one kind for GetInt64 and GetDouble (a double is truncated toward zero and saturates).
// GetString hands the text over: the reader keeps an empty text in its place, so a long text
// moves from the message into the method that reads it without a copy.
class JsonJSValueReader final : public IJSValueReader {
 public:
  explicit JsonJSValueReader(nlohmann::json value);

  JSValueType ValueType() override;
  bool GetNextObjectProperty(std::string& propertyName) override;
  bool GetNextArrayItem() override;
  std::string GetString() override;
  bool GetBoolean() override;
  std::int64_t GetInt64() override;
  double GetDouble() override;

 private:
  struct Frame {
    nlohmann::json* container;
    nlohmann::json::iterator next;
  };
  bool Enter(bool array);
  bool Advance();

  nlohmann::json root_;
  std::vector<Frame> stack_;
  nlohmann::json* current_;
  bool visited_ = false;  // the current value was entered or read
};

// Builds one JSON value. Writes are checked: a property name outside an object, an end that
// matches no begin or a second top-level value fail with std::logic_error.
class JsonJSValueWriter final : public IJSValueWriter {
 public:
  void WriteNull() override;
  void WriteBoolean(bool value) override;
  void WriteInt64(std::int64_t value) override;
  void WriteDouble(double value) override;
  void WriteString(const std::string& value) override;
  void WriteObjectBegin() override;
  void WritePropertyName(const std::string& name) override;
  void WriteObjectEnd() override;
  void WriteArrayBegin() override;
  void WriteArrayEnd() override;

  // The value written so far (null when nothing was written). Object members keep their
  // written order.
  const nlohmann::ordered_json& Value() const { return root_; }
  // The same, moved out: the writer holds null afterwards.
  nlohmann::ordered_json TakeValue() { return std::exchange(root_, nullptr); }

 private:
  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json*> open_;
  std::string pendingName_;
  bool hasPendingName_ = false;
  bool done_ = false;
  void Put(nlohmann::ordered_json value, bool opens);
};

}  // namespace platform::react
