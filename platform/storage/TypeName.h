#pragma once
// A type name as the binary format carries it, for example
// "System.Collections.Generic.Dictionary`2[[System.String, mscorlib, Version=4.0.0.0, ...],
// [System.Object, mscorlib, ...]]". Types are matched by full name and the simple name of their
// assembly; version, culture and public key token are ignored, also in generic arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::storage::nrbf {

struct TypeName {
  std::string name;      // "System.Collections.Generic.Dictionary`2"
  std::string assembly;  // simple assembly name; empty when the name does not give one
  std::vector<TypeName> arguments;
  std::string arraySuffix;  // "[]", "[,]", "[][]" ...; empty for a type that is no array

  // Nullopt for a malformed name or one nested deeper than the reader accepts.
  static std::optional<TypeName> Parse(std::string_view text);

  // The form the platform's reflection prints: "System.Collections.Generic.Dictionary`2
  // [System.String,System.Object]" (without the space), with no assembly names.
  std::string ToString() const;

  // True for the named type of the system library, with no generic arguments and no array
  // suffix. The system library is "mscorlib" or "System.Private.CoreLib"; a type name that
  // names no assembly belongs to it.
  bool IsCoreType(std::string_view fullName) const;
};

bool IsCoreLibrary(std::string_view assemblySimpleName);
// "mscorlib" of "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=...".
std::string SimpleAssemblyName(std::string_view assemblyName);

}  // namespace platform::storage::nrbf
