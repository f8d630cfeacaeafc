#include "module/RNModule.h"

#include "devices/relay/USBRelayWrapper.h"
#include "module/KioskSettings.h"
#include "module/PrintAgentExchange.h"
#include "platform/system/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/CoreWindow.h"

namespace MelvatroKiosk {

RNModule::RNModule()
    : URL(KioskSettings::OcrEndpoint()),
      httpClient(std::make_unique<platform::http::HttpClient>()),
      X_OCR_SECRET(KioskSettings::OcrSecret()),
      printAgentService(PrintAgentService()) {}

void RNModule::Initialize(const platform::react::IReactContextPtr& /*reactContext*/) {
  // Posted first, so the key subscription is queued even when adding the header throws.
  PostToMainView([](RNModule& module) { module.InitSerialAgent(); });
  httpClient->DefaultRequestHeaders().Add("X-OCR-SECRET", X_OCR_SECRET);
}

void RNModule::SetUsbRelay(std::int32_t channel, bool turnOn) {
  // Opened outside the try block: if opening throws, there is no device to close.
  const auto device = USBRelayWrapper::Open();
  try {
    if (turnOn) {
      USBRelayWrapper::OpenOneRelayChannel(device, channel);
    } else {
      USBRelayWrapper::CloseOneRelayChannel(device, channel);
    }
  } catch (...) {
    USBRelayWrapper::Close(device);
    throw;
  }
  USBRelayWrapper::Close(device);
}

void RNModule::Exit() {
  auto* application = platform::ui::Application::Current();
  if (application == nullptr) {
    throw platform::system::InvalidOperationException("No application is running.");
  }
  application->Exit();
}

// React Native's NativeEventEmitter expects these two methods on a module; here they keep no
// count.
void RNModule::AddListener(const OptionalText& /*eventname*/) {}

void RNModule::RemoveListeners(std::int32_t /*count*/) {}

// Must not be called from the constructor: shared_from_this throws until a shared_ptr owns the
// module.
void RNModule::PostToMainView(std::function<void(RNModule&)> work) {
  platform::ui::CoreApplication::MainView().CoreWindow().Dispatcher().RunAsync(
      platform::ui::CoreDispatcherPriority::Normal,
      [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

}  // namespace MelvatroKiosk
