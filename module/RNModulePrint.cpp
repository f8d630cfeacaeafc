#include <asio/co_spawn.hpp>
#include <asio/ip/address_v4.hpp>
#include <filesystem>

#include "module/PrintAgentExchange.h"
#include "module/RNModule.h"

namespace MelvatroKiosk {

namespace {

constexpr const char* kQrCodeSettingsFile = "QRCodeSettings.txt";

std::string QrCodeSettingsPath() {
  // A working directory that cannot be read joins as the empty text: the bare file name.
  std::error_code error;
  return (std::filesystem::current_path(error) / kQrCodeSettingsFile).string();
}

// The id is sent twice around "!!": "A1" becomes "A1!!A1", and an absent id becomes "!!".
std::string TagData(const RNModule::OptionalText& id) {
  const std::string text = id.value_or(std::string());
  return text + "!!" + text;
}

void Raise(const RNModule::TextCallback& event, const std::string& value) {
  // Calls a copy, so the callback stays alive even if the call replaces the event. An unset event
  // is skipped.
  if (const auto callback = event) callback(value);
}

}  // namespace

asio::awaitable<std::string> RNModule::SendStr(std::string message) const {
  co_return co_await ExchangeWithPrintAgent(asio::ip::address_v4::loopback().to_string(),
                                            printAgentService, std::move(message),
                                            kPrintAgentExchangeLimit);
}

asio::awaitable<std::string> RNModule::SetFileName(OptionalText strFileName) const {
  co_return co_await SendStr("setFileName;" + strFileName.value_or(std::string()));
}

asio::awaitable<std::string> RNModule::SetTagDts(OptionalText strDatas) const {
  co_return co_await SendStr("setTagDts;" + strDatas.value_or(std::string()));
}

asio::awaitable<std::string> RNModule::TagPrint() const {
  co_return co_await SendStr("TagPrint;_");
}

asio::awaitable<std::string> RNModule::ReadResponse() const {
  co_return co_await SendStr("ReadResponse;_");
}

void RNModule::Print(const OptionalTextList& coffeeIds) {
  // The list is copied into the posted lambda, because the caller's reference may be gone when it
  // runs.
  PostToMainView(
      [coffeeIds](RNModule& module) { module.Spawn(module.PrintJob(coffeeIds), "print"); });
}

void RNModule::CheckPrint() {
  PostToMainView([](RNModule& module) { module.Spawn(module.PrinterCheck(), "checkPrint"); });
}

asio::awaitable<void> RNModule::PrintJob(OptionalTextList coffeeIds) {
  if (!coffeeIds || coffeeIds->empty()) {
    // With nothing to print the event is still raised, with the empty text, and the agent is not
    // contacted.
    Raise(printEvent, std::string());
    co_return;
  }
  std::string result;
  co_await SetFileName(QrCodeSettingsPath());
  // The steps are awaited one after another, so the agent has a tag's data before its TagPrint.
  // After three ids, result holds the third reply.
  for (const auto& id : *coffeeIds) {
    co_await SetTagDts(TagData(id));
    result = co_await TagPrint();
  }
  Raise(printEvent, result);
}

asio::awaitable<void> RNModule::PrinterCheck() {
  const std::string result = co_await SendStr("~S,CHECK");
  Raise(checkPrintEvent, result);
}

// An awaitable does not run until it is spawned. The completion's self keeps the module alive
// while the coroutine uses it; what is kept as a bare pointer, so pass a string literal.
void RNModule::Spawn(asio::awaitable<void> work, const char* what) {
  asio::co_spawn(platform::ui::CoreApplication::MainView().CoreWindow().Dispatcher().Executor(),
                 std::move(work), [self = shared_from_this(), what](std::exception_ptr failure) {
                   platform::ui::ContainFailure{what}(failure);
                 });
}

}  // namespace MelvatroKiosk
