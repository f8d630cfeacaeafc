#include "platform/config/SettingsLoader.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/config/SettingValues.h"

namespace platform::config {

namespace {

// Used for the unknown-key warnings alone; a new setting needs an entry here and a line in
// FileReader::Into. The transparent std::less<> lets find take the parser's string view without
// building a string.
const std::map<std::string, std::set<std::string>, std::less<>> kKnownKeys = {
    {"host", {"bundle_dir", "node"}},
    {"upload", {"host"}},
    {"ocr", {"endpoint", "secret"}},
    {"tls", {"ca_file"}},
    {"companion", {"command"}},
    {"picker", {"command"}},
    {"keys", {"source"}},
    {"relay", {"backend"}}};

constexpr const char* kKeysSourceFault =
    "keys.source must be \"terminal\", \"none\" or \"evdev:\" followed by a device path";
constexpr const char* kRelayBackendFault =
    "relay.backend must be \"hidapi\" or \"simulated:\" followed by a file path";
constexpr const char* kSecretFault = "ocr.secret must not contain a control character";
constexpr const char* kUploadHostFault =
    "upload.host must be host[:port]: a DNS name, an IPv4 address or a bracketed IPv6 address, "
    "and a port 1-65535";
constexpr const char* kOcrEndpointFault =
    "ocr.endpoint must be an absolute https:// URL (https://host[:port]/path)";

bool KeysSourceIsSound(std::string_view source) {
  constexpr std::string_view evdev = "evdev:";
  // The prefix by itself is refused, because "evdev:" names no device path.
  return source == "terminal" || source == "none" ||
         (source.starts_with(evdev) && source.size() > evdev.size());
}

bool RelayBackendIsSound(std::string_view backend) {
  constexpr std::string_view simulated = "simulated:";
  return backend == "hidapi" ||
         (backend.starts_with(simulated) && backend.size() > simulated.size());
}

// The secret goes into a request header, where a line break would end the header and other
// control characters fail the request later, far from the file that holds them.
bool SecretIsSound(const std::optional<std::string>& secret) {
  return !secret || !HoldsControlCharacter(*secret);
}

// An empty value counts as not set: the feature then says which key is missing.
bool Sound(const std::optional<std::string>& value, bool (*form)(std::string_view)) {
  return !value || value->empty() || form(*value);
}

std::string TypeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    default:
      return "nothing";
  }
}

// Reads the whole file; none when `missingIsFine` and it does not exist.
std::optional<std::string> ReadFile(const std::string& path, bool missingIsFine) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // Only a file that does not exist is excused. One that exists but cannot be opened is an error
    // even at the default path.
    if (missingIsFine && errno == ENOENT) return std::nullopt;
    throw SettingsError(path + ": cannot read the settings file: " + std::strerror(errno));
  }
  std::string text;
  char buffer[4096];
  std::size_t size;
  while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, size);
  const bool failed = std::ferror(file);
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    throw SettingsError(path + ": cannot read the settings file: " + std::strerror(error));
  }
  return text;
}

// Reads the values of one parsed file into `settings`.
class FileReader {
 public:
  // Keeps references to the table and the warning stream, so both must outlive the reader.
  // LoadSettings uses it as a temporary within one statement.
  FileReader(std::string path, const toml::table& root, std::ostream& warnings)
      : path_(std::move(path)), root_(root), warnings_(warnings) {}

  void Into(Settings& settings) {
    ReportUnknownKeys();
    Text("host", "bundle_dir", settings.bundleDir);
    NonEmptyText("host", "node", settings.node);
    Text("upload", "host", settings.uploadHost);
    Text("ocr", "endpoint", settings.ocrEndpoint);
    Text("ocr", "secret", settings.ocrSecret);
    Text("tls", "ca_file", settings.tlsCaFile);
    Command("companion", "command", settings.companionCommand, true);
    Command("picker", "command", settings.pickerCommand, false);
    NonEmptyText("keys", "source", settings.keysSource);
    NonEmptyText("relay", "backend", settings.relayBackend);

    if (!Sound(settings.uploadHost, IsHostAndPort)) Fail(*Find("upload", "host"), kUploadHostFault);
    if (!Sound(settings.ocrEndpoint, IsHttpsUrl)) {
      Fail(*Find("ocr", "endpoint"), kOcrEndpointFault);
    }
    if (!SecretIsSound(settings.ocrSecret)) Fail(*Find("ocr", "secret"), kSecretFault);
    if (!KeysSourceIsSound(settings.keysSource)) {
      Fail(*Find("keys", "source"), kKeysSourceFault);
    }
    if (!RelayBackendIsSound(settings.relayBackend)) {
      Fail(*Find("relay", "backend"), kRelayBackendFault);
    }
  }

  [[noreturn]] void Fail(const toml::node& node, const std::string& what) const {
    // Gives the file and the line, as in "kiosk.toml:4: host.node is empty".
    throw SettingsError(path_ + ":" + std::to_string(node.source().begin.line) + ": " + what);
  }

 private:
  void ReportUnknownKeys() {
    for (const auto& [table, node] : root_) {
      const auto known = kKnownKeys.find(table.str());
      if (known == kKnownKeys.end()) {
        Warn(node, std::string(table.str()));
        // An unknown table gets one warning for itself, and its keys are not looked at.
        continue;
      }
      const auto* entries = node.as_table();
      if (!entries)
        Fail(node, std::string(table.str()) + " must be a table, not " + TypeName(node.type()));
      for (const auto& [key, value] : *entries) {
        // The inner sets have no transparent comparison, so the key is turned into a string for
        // the lookup.
        if (!known->second.contains(std::string(key.str()))) {
          Warn(value, std::string(table.str()) + "." + std::string(key.str()));
        }
      }
    }
  }

  void Warn(const toml::node& node, const std::string& key) {
    warnings_ << path_ << ":" << node.source().begin.line << ": unknown key " << key
              << " ignored\n";
  }

  // Gives null both when the table is missing and when the key is missing in it, so callers need a
  // single test.
  const toml::node* Find(const char* table, const char* key) const {
    const auto* entries = root_[table].as_table();
    return entries ? entries->get(key) : nullptr;
  }

  // Separates an absent key, which gives no value, from a wrong type, which fails. An empty string
  // is returned as a value.
  std::optional<std::string> String(const char* table, const char* key) const {
    const auto* node = Find(table, key);
    if (!node) return std::nullopt;
    if (!node->is_string()) {
      Fail(*node,
           std::string(table) + "." + key + " must be a string, not " + TypeName(node->type()));
    }
    return node->as_string()->get();
  }

  void Text(const char* table, const char* key, std::optional<std::string>& into) const {
    // Assigns only when the key is present, so an absent key leaves the earlier value in place.
    if (auto value = String(table, key)) into = std::move(value);
  }

  void NonEmptyText(const char* table, const char* key, std::string& into) const {
    if (auto value = String(table, key)) {
      // For settings that have a default: leaving the key out keeps the default, but writing it as
      // "" is an error.
      if (value->empty()) Fail(*Find(table, key), std::string(table) + "." + key + " is empty");
      into = std::move(*value);
    }
  }

  void Command(const char* table, const char* key, std::vector<std::string>& into,
               bool mayBeEmpty) const {
    const auto* node = Find(table, key);
    // An absent key keeps the default command, for example the file chooser preset for the picker.
    if (!node) return;
    const std::string name = std::string(table) + "." + key;
    const auto* items = node->as_array();
    if (!items) {
      Fail(*node, name + " must be an array of strings (program and arguments), not " +
                      TypeName(node->type()));
    }
    // Collected apart and moved into the setting at the end, so a list that fails a check does not
    // replace the old value halfway.
    std::vector<std::string> command;
    for (const auto& item : *items) {
      if (!item.is_string()) {
        Fail(item, name + " must be an array of strings, but holds " + TypeName(item.type()));
      }
      command.push_back(item.as_string()->get());
    }
    // An empty array is accepted for companion.command, where it means no companion, and refused
    // for picker.command.
    if (!mayBeEmpty && command.empty()) Fail(*node, name + " names no program");
    // The first item is the program, so [""] is refused, while empty text among the later
    // arguments is allowed.
    if (!command.empty() && command.front().empty()) Fail(*node, name + " names no program");
    into = std::move(command);
  }

  std::string path_;
  const toml::table& root_;
  std::ostream& warnings_;
};

}  // namespace

// A variable that is not set gives no value, and one set to nothing gives the empty text. The
// result is a copy, since later changes to the environment can overwrite what getenv points to.
std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> DefaultSettingsFile(const Environment& environment) {
  std::filesystem::path base;
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME. With HOME at /home/kiosk
  // the result is /home/kiosk/.config/melvatro-kiosk/kiosk.toml.
  if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "melvatro-kiosk" / "kiosk.toml";
}

Settings LoadSettings(const CommandLine& commandLine, const Environment& environment,
                      std::ostream& warnings, std::optional<std::string>* fileRead) {
  Settings settings;
  if (fileRead) fileRead->reset();

  std::optional<std::string> path = commandLine.configFile;
  const bool named = path.has_value();
  if (!named) {
    if (auto fallback = DefaultSettingsFile(environment)) path = fallback->string();
  }
  if (path) {
    if (auto text = ReadFile(*path, !named)) {
      toml::table root;
      try {
        root = toml::parse(*text, *path);
      } catch (const toml::parse_error& error) {
        throw SettingsError(*path + ":" + std::to_string(error.source().begin.line) + ":" +
                            std::to_string(error.source().begin.column) + ": " +
                            std::string(error.description()));
      }
      FileReader(*path, root, warnings).Into(settings);
      if (fileRead) *fileRead = *path;
    }
  }
  if (auto secret = environment(kOcrSecretVariable); secret && !secret->empty()) {
    if (!SecretIsSound(secret))
      throw SettingsError(std::string(kOcrSecretVariable) + ": " + kSecretFault);
    settings.ocrSecret = std::move(secret);
  }

  if (commandLine.bundleDir) settings.bundleDir = commandLine.bundleDir;
  return settings;
}

}  // namespace platform::config
