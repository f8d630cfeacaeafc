#pragma once
// The host's typed reading and writing of method arguments and results.
//
// Reading converts the reader's current value to the parameter's type:
// - integer: a number is truncated toward zero to 64 bits (NaN gives 0, beyond the range
//   saturates) and reduced to its low 32 bits; a text with optional white space around it and
//   one sign, then decimal digits only, is read the same way, any other text gives 0; a flag
//   gives 1 or 0; null, an object or an array give 0.
// - flag: a number is true unless 0; a text is true unless empty; null, object, array: false.
// - text: a flag gives "true"/"false"; a number its JavaScript text ("2.9", "1e+21", "5");
//   null, an object or an array give the empty text.
// - list of texts: each array item read as a text (so a null item gives the empty text);
//   anything that is not an array gives an empty list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/react/JSValue.h"
#include "platform/react/JSValueSerializers.h"

namespace platform::react {

using OptionalText = std::optional<std::string>;
using OptionalTextList = std::optional<std::vector<OptionalText>>;

// Moves past the current value, walking into a container so that the next item is read next.
void SkipValue(IJSValueReader& reader);

void ReadValue(IJSValueReader& reader, std::int32_t& value);
void ReadValue(IJSValueReader& reader, std::int64_t& value);
void ReadValue(IJSValueReader& reader, double& value);
void ReadValue(IJSValueReader& reader, bool& value);
void ReadValue(IJSValueReader& reader, OptionalText& value);
void ReadValue(IJSValueReader& reader, OptionalTextList& value);

// Any other type goes through the serializer registry (fails with std::logic_error when none
// is registered for it).
template <class T>
void ReadValue(IJSValueReader& reader, T& value) {
  JSValueSerializers::Read(reader, value);
}

// Reads method arguments by position from an argument array. A reader that does not hold an
// array leaves every parameter at its default; missing items leave the rest at their defaults;
// extra items are ignored. Each parameter is reset to its default first.
template <class... T>
void ReadArgs(IJSValueReader& reader, T&... args) {
  (void(args = T{}), ...);
  if (reader.ValueType() != JSValueType::Array) return;
  bool more = true;
  ((more = more && reader.GetNextArrayItem(), more ? ReadValue(reader, args) : void()), ...);
}

void WriteValue(IJSValueWriter& writer, std::int32_t value);
void WriteValue(IJSValueWriter& writer, std::int64_t value);
void WriteValue(IJSValueWriter& writer, double value);
void WriteValue(IJSValueWriter& writer, bool value);
void WriteValue(IJSValueWriter& writer, const std::string& value);
void WriteValue(IJSValueWriter& writer, const char* value);

template <class T>
void WriteValue(IJSValueWriter& writer, const T& value) {
  JSValueSerializers::Write(writer, value);
}

// Writes an array holding the given values: how a promise's settlement value is written.
template <class... T>
void WriteArgs(IJSValueWriter& writer, const T&... args) {
  writer.WriteArrayBegin();
  (WriteValue(writer, args), ...);
  writer.WriteArrayEnd();
}

}  // namespace platform::react
