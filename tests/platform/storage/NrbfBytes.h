#pragma once
// Builds [MS-NRBF] bytes by hand for the tests: little-endian integers, length-prefixed strings
// and the records' fixed parts, so that a test can spell out a stream record by record.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace melvatro::testing {

class NrbfBytes {
 public:
  NrbfBytes& Byte(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  NrbfBytes& Bytes(std::initializer_list<std::uint8_t> values) {
    for (auto value : values) Byte(value);
    return *this;
  }
  NrbfBytes& Int(std::int64_t value, int size = 4) {
    for (int i = 0; i < size; ++i)
      Byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return *this;
  }
  // A LengthPrefixedString.
  NrbfBytes& String(std::string_view text) {
    auto length = static_cast<std::uint32_t>(text.size());
    while (length >= 0x80) {
      Byte(static_cast<std::uint8_t>(length | 0x80));
      length >>= 7;
    }
    Byte(static_cast<std::uint8_t>(length));
    bytes_.append(text);
    return *this;
  }
  NrbfBytes& Raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }
  NrbfBytes& Header(std::int32_t rootId = 1) { return Byte(0).Int(rootId).Int(-1).Int(1).Int(0); }
  // SystemClassWithMembersAndTypes up to its member types; the caller writes the additional
  // type information and the values.
  NrbfBytes& SystemClass(std::int32_t id, std::string_view name,
                         std::initializer_list<std::string_view> members,
                         std::initializer_list<std::uint8_t> binaryTypes) {
    Byte(4).Int(id).String(name).Int(static_cast<std::int32_t>(members.size()));
    for (auto member : members) String(member);
    return Bytes(binaryTypes);
  }
  NrbfBytes& StringRecord(std::int32_t id, std::string_view text) {
    return Byte(6).Int(id).String(text);
  }
  NrbfBytes& Reference(std::int32_t id) { return Byte(9).Int(id); }
  NrbfBytes& End() { return Byte(11); }

  const std::string& str() const { return bytes_; }
  operator const std::string&() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace melvatro::testing
