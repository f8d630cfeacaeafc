#pragma once
// Writes the building blocks of an [MS-NRBF] stream into memory: little-endian integers,
// length-prefixed UTF-8 strings, primitive values and record headers.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/storage/NrbfTypes.h"
#include "platform/system/Object.h"

namespace platform::storage::nrbf {

class NrbfWriter {
 public:
  void WriteByte(std::uint8_t value) { bytes_.push_back(value); }
  void WriteRecordType(RecordType type) { WriteByte(static_cast<std::uint8_t>(type)); }
  void WriteInt32(std::int32_t value);
  void WriteInt64(std::int64_t value);
  // A LengthPrefixedString: the byte count in 7-bit groups, then the bytes. Fails with
  // SerializationException when the text is not valid UTF-8.
  void WriteString(std::string_view text);
  // A primitive value without a record header, as members of primitive type carry it. Fails
  // with SerializationException for a value the format cannot carry (a lone surrogate char).
  void WritePrimitive(const system::Object& value);

  // SerializationHeaderRecord: root id 1, header id -1, version 1.0.
  void WriteHeader();
  // BinaryObjectString.
  void WriteStringRecord(std::int32_t id, std::string_view text);
  // MemberPrimitiveTyped, ObjectNull or BinaryObjectString, as a member typed Object holds the
  // value; a string takes the next id from nextId.
  void WriteObjectMember(const system::Object& value, std::int32_t& nextId);

  const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }

 private:
  void WriteLittleEndian(std::uint64_t value, int size);

  std::vector<std::uint8_t> bytes_;
};

}  // namespace platform::storage::nrbf
