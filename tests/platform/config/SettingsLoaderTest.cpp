#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/config/SettingsLoader.h"
#include "tests/support/TemporaryDirectory.h"

namespace platform::config {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class SettingsLoaderTest : public ::testing::Test {
 protected:
  // The default file is looked up below HOME, so tests place it at
  // .config/melvatro-kiosk/kiosk.toml in the temporary directory.
  void SetUp() override { environment_["HOME"] = home_.Path().string(); }

  std::string Write(const std::string& name, const std::string& text) {
    return home_.Write(name, text);
  }

  Settings Load(CommandLine line = {}) {
    // Emptied on each call, so warnings_ holds only what the latest load reported.
    warnings_.str("");
    return LoadSettings(
        line,
        [this](const std::string& name) -> std::optional<std::string> {
          const auto found = environment_.find(name);
          // An unset variable is reported as nullopt, which keeps it distinct from one set to
          // empty text.
          if (found == environment_.end()) return std::nullopt;
          return found->second;
        },
        warnings_);
  }

  // The error line for a file given with --config.
  std::string ErrorFor(const std::string& text) {
    CommandLine line;
    // The fixed name matters: callers build the expected message prefix from the path of bad.toml.
    line.configFile = Write("bad.toml", text);
    try {
      Load(line);
    } catch (const SettingsError& e) {
      return e.what();
    }
    // Returned when loading succeeds, so that the caller's comparison fails with a readable text.
    return "no error";
  }

  melvatro::testing::TemporaryDirectory home_{"melvatro-config"};
  std::map<std::string, std::string> environment_;
  std::ostringstream warnings_;
};

TEST_F(SettingsLoaderTest, WithoutAnyFileEverySettingKeepsItsDefault) {
  // The home directory is empty here. A missing default file is neither an error nor worth a
  // warning.
  const Settings settings = Load();
  EXPECT_EQ(settings.bundleDir, std::nullopt);
  EXPECT_EQ(settings.node, "node");
  EXPECT_EQ(settings.uploadHost, std::nullopt);
  EXPECT_EQ(settings.ocrSecret, std::nullopt);
  EXPECT_TRUE(settings.companionCommand.empty());
  EXPECT_THAT(settings.pickerCommand, ElementsAre("zenity", "--file-selection"));
  EXPECT_EQ(settings.keysSource, "terminal");
  EXPECT_EQ(settings.relayBackend, "hidapi");
  EXPECT_EQ(warnings_.str(), "");
}

TEST_F(SettingsLoaderTest, ReadsEveryKeyOfTheDefaultFile) {
  Write(".config/melvatro-kiosk/kiosk.toml", R"(
[host]
bundle_dir = "/opt/kiosk/bundle"
node = "/usr/bin/nodejs"
[upload]
host = "upload.example.com:8443"
[ocr]
endpoint = "https://ocr.example.com/custom/v1/1/tok/infer"
secret = "s3cret"
[tls]
ca_file = "/etc/kiosk/ca.pem"
[companion]
command = ["/opt/kiosk/companion", "--quiet"]
[picker]
command = ["kdialog", "--getopenfilename"]
[keys]
source = "evdev:/dev/input/event3"
[relay]
backend = "simulated:/tmp/relay.log"
)");
  // Where the previous test states a default, the file gives another value, so a key that was not
  // read would show. The empty warnings prove that each key in the file is known.
  const Settings settings = Load();
  EXPECT_EQ(settings.bundleDir, "/opt/kiosk/bundle");
  EXPECT_EQ(settings.node, "/usr/bin/nodejs");
  EXPECT_EQ(settings.uploadHost, "upload.example.com:8443");
  EXPECT_EQ(settings.ocrEndpoint, "https://ocr.example.com/custom/v1/1/tok/infer");
  EXPECT_EQ(settings.ocrSecret, "s3cret");
  EXPECT_EQ(settings.tlsCaFile, "/etc/kiosk/ca.pem");
  EXPECT_THAT(settings.companionCommand, ElementsAre("/opt/kiosk/companion", "--quiet"));
  EXPECT_THAT(settings.pickerCommand, ElementsAre("kdialog", "--getopenfilename"));
  EXPECT_EQ(settings.keysSource, "evdev:/dev/input/event3");
  EXPECT_EQ(settings.relayBackend, "simulated:/tmp/relay.log");
  EXPECT_EQ(warnings_.str(), "");
}

TEST_F(SettingsLoaderTest, XdgConfigHomeComesBeforeHome) {
  Write(".config/melvatro-kiosk/kiosk.toml", "[host]\nnode = \"home\"\n");
  Write("xdg/melvatro-kiosk/kiosk.toml", "[host]\nnode = \"xdg\"\n");
  // Both files exist and differ only in node, so the value read tells which of the two paths was
  // chosen.
  environment_["XDG_CONFIG_HOME"] = (home_ / "xdg").string();
  EXPECT_EQ(Load().node, "xdg");
  // A relative XDG_CONFIG_HOME is not used.
  environment_["XDG_CONFIG_HOME"] = "xdg";
  EXPECT_EQ(Load().node, "home");
}

TEST_F(SettingsLoaderTest, CommandLineOverEnvironmentOverFile) {
  CommandLine line;
  line.configFile =
      Write("k.toml", "[host]\nbundle_dir = \"/from/file\"\n[ocr]\nsecret = \"file secret\"\n");
  // The file alone is read first, to show that its values take effect. The later load uses the
  // same file, so the changed results can only come from the variable and the command line.
  EXPECT_EQ(Load(line).bundleDir, "/from/file");
  EXPECT_EQ(Load(line).ocrSecret, "file secret");
  environment_["MELVATRO_OCR_SECRET"] = "env secret";
  line.bundleDir = "/from/command/line";
  const Settings settings = Load(line);
  EXPECT_EQ(settings.bundleDir, "/from/command/line");
  EXPECT_EQ(settings.ocrSecret, "env secret");
}

TEST_F(SettingsLoaderTest, UnknownKeysAreReportedAndTheRestIsRead) {
  CommandLine line;
  line.configFile = Write("k.toml", "[host]\nnode = \"n\"\nbundle = \"x\"\n[printer]\nport = 1\n");
  const Settings settings = Load(line);
  EXPECT_EQ(settings.node, "n");
  EXPECT_EQ(warnings_.str(), *line.configFile + ":3: unknown key host.bundle ignored\n" +
                                 *line.configFile + ":4: unknown key printer ignored\n");
}

TEST_F(SettingsLoaderTest, ANamedFileThatIsMissingIsAnError) {
  CommandLine line;
  line.configFile = (home_ / "nothing.toml").string();
  try {
    // A file named with --config must exist, unlike the default file, whose absence is accepted.
    Load(line);
    FAIL();
  } catch (const SettingsError& e) {
    EXPECT_EQ(std::string(e.what()),
              *line.configFile + ": cannot read the settings file: No such file or directory");
  }
}

TEST_F(SettingsLoaderTest, ADefaultFileThatCannotBeReadIsAnError) {
  // A directory at the file's path exists but cannot be read as a file, so only absence is
  // forgiven, not every failure to read. Unlike removed permissions, this also works when the
  // tests run as root.
  std::filesystem::create_directories(home_ / ".config/melvatro-kiosk/kiosk.toml");
  EXPECT_THROW(Load(), SettingsError);
}

TEST_F(SettingsLoaderTest, BadValuesGiveOneLineNamingTheFileAndTheKey) {
  const std::string file = (home_ / "bad.toml").string();
  const std::pair<const char*, std::string> cases[] = {
      {"[host]\nbundle_dir = 5\n", ":2: host.bundle_dir must be a string, not an integer"},
      {"[host]\nnode = \"\"\n", ":2: host.node is empty"},
      {"[upload]\nhost = true\n", ":2: upload.host must be a string, not a boolean"},
      {"[ocr]\nendpoint = [\"a\"]\n", ":2: ocr.endpoint must be a string, not an array"},
      {"[tls]\nca_file = 1.5\n", ":2: tls.ca_file must be a string, not a floating-point number"},
      {"[companion]\ncommand = \"/bin/c\"\n",
       ":2: companion.command must be an array of strings (program and arguments), not a string"},
      {"[companion]\ncommand = [\"/bin/c\", 1]\n",
       ":2: companion.command must be an array of strings, but holds an integer"},
      {"[companion]\ncommand = [\"\"]\n", ":2: companion.command names no program"},
      {"[picker]\ncommand = []\n", ":2: picker.command names no program"},
      {"[keys]\nsource = \"keyboard\"\n",
       ":2: keys.source must be \"terminal\", \"none\" or \"evdev:\" followed by a device path"},
      {"[keys]\nsource = \"evdev:\"\n",
       ":2: keys.source must be \"terminal\", \"none\" or \"evdev:\" followed by a device path"},
      {"[relay]\nbackend = \"usb\"\n",
       ":2: relay.backend must be \"hidapi\" or \"simulated:\" followed by a file path"},
      {"host = \"x\"\n", ":1: host must be a table, not a string"},
      {"[host]\nnode = \"a\"\nnode = \"b\"\n", ":3:"},
      {"[host\n", ":1:"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(ErrorFor(text), ::testing::StartsWith(file + message)) << text;
  }
}

// The settings that end up in a request: each value as TOML, under its table and key.
struct RequestSetting {
  const char* table;
  const char* key;
  const char* value;
};

TEST_F(SettingsLoaderTest, RequestSettingsOfASoundFormAreRead) {
  const RequestSetting cases[] = {
      {"upload", "host", R"("upload.example.com")"},
      {"upload", "host", R"("upload-1.example.com.:8443")"},
      {"upload", "host", R"("127.0.0.1:65535")"},
      {"upload", "host", R"("[::1]:8443")"},
      {"upload", "host", R"("[2001:db8::1]")"},
      {"upload", "host", R"("")"},  // not set: registrate names the missing key
      {"ocr", "endpoint", R"("https://ocr.example.com/custom/v1/38402/tok/infer")"},
      {"ocr", "endpoint", R"("HTTPS://[::1]:8443/infer?x=1")"},
      {"ocr", "endpoint", R"("https://localhost")"},
      {"ocr", "secret", R"("s3cret with spaces, 라떼")"},
  };
  for (const auto& [table, key, value] : cases) {
    CommandLine line;
    line.configFile = Write("k.toml", std::string("[") + table + "]\n" + key + " = " + value);
    EXPECT_NO_THROW(Load(line)) << table << "." << key << " = " << value;
  }
}

TEST_F(SettingsLoaderTest, RequestSettingsOfAnotherFormAreRefusedWithoutShowingThem) {
  const std::map<std::string, std::string> faults = {
      {"upload.host",
       "upload.host must be host[:port]: a DNS name, an IPv4 address or a bracketed IPv6 "
       "address, and a port 1-65535"},
      {"ocr.endpoint", "ocr.endpoint must be an absolute https:// URL (https://host[:port]/path)"},
      {"ocr.secret", "ocr.secret must not contain a control character"},
  };
  const RequestSetting cases[] = {
      {"upload", "host", R"("127.0.0.1:8443/other?x=")"},  // would change the request's path
      {"upload", "host", R"("upload.example.com?x=1")"},
      {"upload", "host", R"("user@upload.example.com")"},
      {"upload", "host", R"("upload.example.com:0")"},
      {"upload", "host", R"("upload.example.com:65536")"},
      {"upload", "host", R"("upload.example.com:")"},
      {"upload", "host", R"("upload.example.com:80:81")"},
      {"upload", "host", R"("-upload.example.com")"},
      {"upload", "host", R"("upload..example.com")"},
      {"upload", "host", R"("upload_1.example.com")"},
      {"upload", "host", R"("upload example.com")"},
      {"upload", "host", R"("999.1.1.1")"},
      {"upload", "host", R"("1.2.3")"},
      {"upload", "host", R"("::1")"},
      {"upload", "host", R"("[::1")"},
      {"upload", "host", R"("[::1]8443")"},
      {"upload", "host", R"("[fe80::1%eth0]")"},
      {"upload", "host", R"("[::1\u0000/other]")"},
      {"ocr", "endpoint", R"("http://ocr.example.com/infer")"},  // would send the secret in clear
      {"ocr", "endpoint", R"("ocr.example.com/infer")"},
      {"ocr", "endpoint", R"("/custom/v1/38402/tok/infer")"},
      {"ocr", "endpoint", R"("https:///infer")"},
      {"ocr", "endpoint", R"("https://user:hunter2@ocr.example.com/infer")"},
      {"ocr", "endpoint", R"("https://ocr.example.com:99999/infer")"},
      {"ocr", "endpoint", R"("https://ocr.example.com/in fer")"},
      {"ocr", "endpoint", R"("https://ocr.example.com/infer\r\nX-Admin: 1")"},
      {"ocr", "secret", R"("hunter2\u0000")"},  // once passed here and failed the start later
      {"ocr", "secret", R"("hunter2\r\nX-Admin: 1")"},
      {"ocr", "secret", R"("hunter2\n")"},
      {"ocr", "secret", R"("hunter2\tx")"},
      {"ocr", "secret", R"("hunter2\u007F")"},
      {"ocr", "secret", R"("hunter2\u0085")"},
  };
  const std::string file = (home_ / "bad.toml").string();
  for (const auto& [table, key, value] : cases) {
    const std::string error =
        ErrorFor(std::string("[") + table + "]\n" + key + " = " + value + "\n");
    EXPECT_EQ(error, file + ":2: " + faults.at(std::string(table) + "." + key)) << value;
    EXPECT_THAT(error, Not(HasSubstr("hunter2")));
  }

  for (const char* secret : {"hunter2\r\n", "hunter2\x01"}) {
    environment_["MELVATRO_OCR_SECRET"] = secret;
    try {
      Load();
      FAIL() << secret;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()),
                "MELVATRO_OCR_SECRET: ocr.secret must not contain a control character");
    }
  }
}

}  // namespace
}  // namespace platform::config
