/*
 * Serializes values by appending bytes to a single buffer, which Bytes() exposes. The record
 * methods write a type byte first, then fixed-size integers, strings or primitives through the
 * lower-level methods, so the order of calls is the order on the wire. Nothing here checks that
 * the sequence of records makes sense; the caller decides it and also hands out the object ids.
 * Values that the format cannot carry raise SerializationException.
 */
#include "platform/storage/NrbfWriter.h"

#include <bit>
#include <string>
#include <type_traits>

#include "platform/storage/Utf8.h"
#include "platform/system/Errors.h"

namespace platform::storage::nrbf {

void NrbfWriter::WriteLittleEndian(std::uint64_t value, int size) {
  // The lowest byte goes first whatever the byte order of the host: the value 0x0102 with size 4
  // becomes 02 01 00 00.
  for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void NrbfWriter::WriteInt32(std::int32_t value) {
  WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
}

void NrbfWriter::WriteInt64(std::int64_t value) {
  WriteLittleEndian(static_cast<std::uint64_t>(value), 8);
}

void NrbfWriter::WriteString(std::string_view text) {
  if (!IsValidUtf8(text)) {
    throw system::SerializationException(
        "The value of type 'System.String' cannot be written: it is not valid UTF-8 text.");
  }
  // The length prefix is read back as a signed 32-bit count, so 0x7FFFFFFF bytes is the most it
  // can express. The check must come before the narrowing cast below, which would otherwise drop
  // high bits.
  if (text.size() > 0x7FFFFFFF) {
    throw system::SerializationException(
        "The value of type 'System.String' cannot be written: it is too long.");
  }
  auto length = static_cast<std::uint32_t>(text.size());
  // Each byte carries seven bits, low group first, and its top bit says that another byte follows.
  // A length of 300 is written as AC 02: 300 | 0x80 ends in 0xAC, and 300 >> 7 leaves 2. An empty
  // string is the single byte 00.
  while (length >= 0x80) {
    WriteByte(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  WriteByte(static_cast<std::uint8_t>(length));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void NrbfWriter::WritePrimitive(const system::Object& value) {
  std::visit(
      [this](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // bool and char16_t also count as integral types, so their branches must stay ahead of the
        // general integer branch. Otherwise a char would be written as two raw bytes instead of
        // UTF-8.
        if constexpr (std::is_same_v<T, system::Null> || std::is_same_v<T, std::string>) {
          throw system::SerializationException("A null or a string is not a primitive value.");
        } else if constexpr (std::is_same_v<T, bool>) {
          WriteByte(v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, char16_t>) {
          const auto bytes = EncodeChar(v);
          if (!bytes) {
            throw system::SerializationException(
                "The value of type 'System.Char' cannot be written: a surrogate code unit has "
                "no encoding on its own.");
          }
          bytes_.insert(bytes_.end(), bytes->begin(), bytes->end());
        } else if constexpr (std::is_integral_v<T>) {
          // The size of the type sets the width on the wire, so an int16_t of -1 becomes FF FF.
          WriteLittleEndian(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v)),
                            sizeof(T));
        } else if constexpr (std::is_same_v<T, float>) {
          // The bit pattern is copied, not the numeric value, so fractions, NaN and negative zero
          // keep their bits.
          WriteLittleEndian(std::bit_cast<std::uint32_t>(v), 4);
        } else if constexpr (std::is_same_v<T, double>) {
          WriteLittleEndian(std::bit_cast<std::uint64_t>(v), 8);
        } else if constexpr (std::is_same_v<T, system::Decimal>) {
          WriteString(v.ToString());  // invariant culture
        } else if constexpr (std::is_same_v<T, system::DateTime>) {
          WriteLittleEndian(v.ToBinaryRaw(), 8);
        } else if constexpr (std::is_same_v<T, system::TimeSpan>) {
          WriteInt64(v.Ticks());
        }
      },
      value);
}

void NrbfWriter::WriteHeader() {
  // After the type byte come four integers: root id, header id, major version and minor version.
  // The object meant as the root must therefore be written with id 1.
  WriteRecordType(RecordType::SerializedStreamHeader);
  WriteInt32(1);
  WriteInt32(-1);
  WriteInt32(1);
  WriteInt32(0);
}

void NrbfWriter::WriteStringRecord(std::int32_t id, std::string_view text) {
  WriteRecordType(RecordType::BinaryObjectString);
  WriteInt32(id);
  WriteString(text);
}

void NrbfWriter::WriteObjectMember(const system::Object& value, std::int32_t& nextId) {
  if (system::IsNull(value)) {
    WriteRecordType(RecordType::ObjectNull);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    // The string takes the current id and the counter then moves on: with nextId at 5 the record
    // gets id 5 and nextId becomes 6. Nulls and primitives leave the counter alone.
    WriteStringRecord(nextId++, *text);
  } else {
    WriteRecordType(RecordType::MemberPrimitiveTyped);
    // Null and strings were handled above, and those are the cases where PrimitiveTypeOf has no
    // result to dereference.
    WriteByte(static_cast<std::uint8_t>(*PrimitiveTypeOf(value)));
    WritePrimitive(value);
  }
}

}  // namespace platform::storage::nrbf
