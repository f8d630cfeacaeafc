// The only file that sees hidapi.
#include "platform/hid/HidapiBackend.h"

#include <errno.h>  // program_invocation_short_name
#include <hidapi/hidapi.h>

#include <algorithm>
#include <iostream>

#include "platform/system/Errors.h"

namespace platform::hid {

namespace {

// hidapi reports its errors as wide text (UTF-32 on Linux).
std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return "unknown error";
  std::string out;
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<char32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// hidapi words an open failure as "Failed to open a device with path '<path>': <reason>";
// the path is named already, so only the reason is kept.
std::string OpenFailureReason(const std::string& path, const std::string& text) {
  const std::string prefix = "Failed to open a device with path '" + path + "': ";
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

class HidapiConnection final : public HidConnection {
 public:
  explicit HidapiConnection(hid_device* device) : device_(device) {}
  ~HidapiConnection() override { hid_close(device_); }

  std::uint32_t SendFeatureReport(const Buffer& data) override {
    const int sent = hid_send_feature_report(device_, data.data(), data.size());
    if (sent < 0) {
      throw system::IOException("Sending a HID feature report failed: " +
                                Narrow(hid_error(device_)));
    }
    return static_cast<std::uint32_t>(sent);
  }

 private:
  hid_device* device_;
};

}  // namespace

HidapiBackend::HidapiBackend() {
  if (hid_init() != 0) {
    throw system::IOException("hidapi could not start: " + Narrow(hid_error(nullptr)));
  }
}

// hid_exit is left out: it would close what other backends of the process still use.
HidapiBackend::~HidapiBackend() = default;

std::optional<std::vector<std::string>> HidapiBackend::FindAll(std::uint16_t usagePage,
                                                               std::uint16_t usageId) {
  std::lock_guard lock(mutex_);
  hid_device_info* all = hid_enumerate(0, 0);
  if (all == nullptr) {
    // hidapi returns no list both for an empty bus and for a failure; only its text tells them
    // apart.
    const std::string reason = Narrow(hid_error(nullptr));
    if (reason.starts_with("No HID devices") || reason == "Success")
      return std::vector<std::string>{};
    throw system::IOException("Enumerating HID devices failed: " + reason);
  }
  std::vector<std::string> ids;
  for (const hid_device_info* info = all; info != nullptr; info = info->next) {
    if (info->usage_page != usagePage || info->usage != usageId || info->path == nullptr) continue;
    // hidraw lists each top-level collection of a device under the device's one path.
    if (std::find(ids.begin(), ids.end(), info->path) == ids.end()) ids.emplace_back(info->path);
  }
  hid_free_enumeration(all);
  return ids;
}

std::unique_ptr<HidConnection> HidapiBackend::Open(const std::string& deviceId,
                                                   FileAccessMode /*mode*/) {
  // hidraw nodes are always opened for reading and writing.
  std::lock_guard lock(mutex_);
  hid_device* device = hid_open_path(deviceId.c_str());
  if (device == nullptr) {
    // The system refused (gone, no permission, busy): no device, as the platform reports it,
    // but the user should be able to tell why.
    std::cerr << program_invocation_short_name << ": cannot open HID device " << deviceId << ": "
              << OpenFailureReason(deviceId, Narrow(hid_error(nullptr))) << std::endl;
    return nullptr;
  }
  return std::make_unique<HidapiConnection>(device);
}

}  // namespace platform::hid
