#include "platform/react/JsonJSValue.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace platform::react {

namespace {

std::int64_t SaturatingTruncate(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

JsonJSValueReader::JsonJSValueReader(nlohmann::json value)
    : root_(std::move(value)), current_(&root_) {}

JSValueType JsonJSValueReader::ValueType() {
  switch (current_->type()) {
    case nlohmann::json::value_t::object:
      return JSValueType::Object;
    case nlohmann::json::value_t::array:
      return JSValueType::Array;
    case nlohmann::json::value_t::string:
      return JSValueType::String;
    case nlohmann::json::value_t::boolean:
      return JSValueType::Boolean;
    case nlohmann::json::value_t::number_integer:
      return JSValueType::Int64;
    case nlohmann::json::value_t::number_unsigned:
      // Values above the int64 maximum, such as 9223372036854775808, are reported as doubles, so a
      // caller that picks its getter by kind does not get them clamped.
      return current_->get<std::uint64_t>() >
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? JSValueType::Double
                 : JSValueType::Int64;
    case nlohmann::json::value_t::number_float:
      return JSValueType::Double;
    default:
      return JSValueType::Null;
  }
}

bool JsonJSValueReader::Enter(bool array) {
  const bool kindMatches = array ? current_->is_array() : current_->is_object();
  if (!visited_ && kindMatches) {
    visited_ = true;
    stack_.push_back({current_, current_->begin()});
    return Advance();
  }
  if (stack_.empty()) return false;
  const auto* container = stack_.back().container;
  if (array ? !container->is_array() : !container->is_object()) return false;
  return Advance();
}

bool JsonJSValueReader::Advance() {
  auto& frame = stack_.back();
  if (frame.next == frame.container->end()) {
    current_ = frame.container;
    visited_ = true;
    stack_.pop_back();
    return false;
  }
  current_ = &*frame.next;
  ++frame.next;
  visited_ = false;
  return true;
}

bool JsonJSValueReader::GetNextArrayItem() {
  return Enter(true);
}

bool JsonJSValueReader::GetNextObjectProperty(std::string& propertyName) {
  if (!Enter(false)) return false;
  // Advance has already stepped next past the current property, so the name is one back.
  auto it = stack_.back().next;
  propertyName = std::prev(it).key();
  return true;
}

std::string JsonJSValueReader::GetString() {
  visited_ = true;
  return current_->is_string() ? std::exchange(current_->get_ref<std::string&>(), std::string{})
                               : std::string{};
}

bool JsonJSValueReader::GetBoolean() {
  visited_ = true;
  return current_->is_boolean() && current_->get<bool>();
}

std::int64_t JsonJSValueReader::GetInt64() {
  visited_ = true;
  if (current_->is_number_float()) return SaturatingTruncate(current_->get<double>());
  // is_number_integer is true for unsigned numbers too, so they are handled first; otherwise a
  // value above the int64 maximum would wrap.
  if (current_->is_number_unsigned()) {
    const auto value = current_->get<std::uint64_t>();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value > kMax ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(value);
  }
  if (current_->is_number_integer()) return current_->get<std::int64_t>();
  return 0;
}

double JsonJSValueReader::GetDouble() {
  visited_ = true;
  return current_->is_number() ? current_->get<double>() : 0.0;
}

void JsonJSValueWriter::Put(nlohmann::ordered_json value, bool opens) {
  nlohmann::ordered_json* placed = nullptr;
  if (open_.empty()) {
    if (done_) throw std::logic_error("JSON writer: a second top-level value");
    root_ = std::move(value);
    placed = &root_;
    // A scalar at the root completes the value at once; a container does so at its matching end.
    done_ = !opens;
  } else if (open_.back()->is_array()) {
    open_.back()->push_back(std::move(value));
    // The pointer stays good while the new container is open, because its parent takes no further
    // element until then.
    placed = &open_.back()->back();
  } else {
    if (!hasPendingName_) throw std::logic_error("JSON writer: an object value without a name");
    hasPendingName_ = false;
    // A repeated name replaces the earlier value in its original position.
    placed = &((*open_.back())[pendingName_] = std::move(value));
  }
  if (opens) open_.push_back(placed);
}

void JsonJSValueWriter::WriteNull() {
  Put(nullptr, false);
}
void JsonJSValueWriter::WriteBoolean(bool value) {
  Put(value, false);
}
void JsonJSValueWriter::WriteInt64(std::int64_t value) {
  Put(value, false);
}
void JsonJSValueWriter::WriteDouble(double value) {
  Put(value, false);
}
void JsonJSValueWriter::WriteString(const std::string& value) {
  Put(value, false);
}
void JsonJSValueWriter::WriteObjectBegin() {
  Put(nlohmann::ordered_json::object(), true);
}
void JsonJSValueWriter::WriteArrayBegin() {
  Put(nlohmann::ordered_json::array(), true);
}

void JsonJSValueWriter::WritePropertyName(const std::string& name) {
  if (open_.empty() || !open_.back()->is_object() || hasPendingName_) {
    throw std::logic_error("JSON writer: a property name outside an object");
  }
  pendingName_ = name;
  hasPendingName_ = true;
}

void JsonJSValueWriter::WriteObjectEnd() {
  // A name still waiting for its value fails here as well.
  if (open_.empty() || !open_.back()->is_object() || hasPendingName_) {
    throw std::logic_error("JSON writer: an object end without its begin");
  }
  open_.pop_back();
  done_ = open_.empty();
}

void JsonJSValueWriter::WriteArrayEnd() {
  // There is no pending name to check: one can be set only directly inside an object, and placing
  // a value clears it.
  if (open_.empty() || !open_.back()->is_array()) {
    throw std::logic_error("JSON writer: an array end without its begin");
  }
  open_.pop_back();
  done_ = open_.empty();
}

}  // namespace platform::react
