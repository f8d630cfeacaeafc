#pragma once
// The kiosk native module: the object behind the JavaScript module "RNModule".

#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/HttpClient.h"
#include "platform/pickers/StorageFile.h"
#include "platform/react/IReactContext.h"
#include "platform/ui/CoreWindow.h"

namespace MelvatroKiosk {

class RNModule : public std::enable_shared_from_this<RNModule> {
 public:
  using OptionalText = std::optional<std::string>;
  using OptionalTextList = std::optional<std::vector<OptionalText>>;
  using NumberCallback = std::function<void(double)>;
  using TextCallback = std::function<void(const std::string&)>;

  // Reads the OCR endpoint and secret of the kiosk's settings (empty when absent). Opens
  // nothing. Always held by a std::shared_ptr: posted work keeps the module alive.
  RNModule();

  // Posts the key subscription to the main view's dispatcher, then adds "X-OCR-SECRET" to the
  // OCR client's default headers with the validating add (which may fail).
  void Initialize(const platform::react::IReactContextPtr& reactContext);

  // Opens the relay board, switches `channel` on or off and closes the board again, also when
  // the switching fails; failures reach the caller. Blocks the calling thread.
  void SetUsbRelay(std::int32_t channel, bool turnOn);

  // Ends the application.
  void Exit();

  void AddListener(const OptionalText& eventname);
  void RemoveListeners(std::int32_t count);

  // Post their work to the main view's dispatcher and return at once; they report through
  // PrintEvent, CheckPrintEvent, GetImageBase64 and GetResultOCR.
  void Print(const OptionalTextList& coffeeIds);
  void CheckPrint();
  void GetFile();

  // Uploads one item to "https://" + upload.host + "/coffee"; completes with the answer text,
  // whatever the answer's status. Failures before the transfer (a bad header value, bad
  // Base64, an absent text, upload.host not set) are raised by the call itself; nothing has
  // been sent then. The texts are taken by value: the transfer outlives the caller's
  // arguments.
  asio::awaitable<std::string> Registrate(OptionalText access, OptionalText coffeeInfo,
                                          OptionalText base64Image);

  // Event properties: writing one replaces its callback; an unwritten one reads as empty.
  const NumberCallback& AddEvent() const { return addEvent; }
  void AddEvent(NumberCallback callback) { addEvent = std::move(callback); }
  const TextCallback& SignalEvent() const { return signalEvent; }
  void SignalEvent(TextCallback callback) { signalEvent = std::move(callback); }
  const TextCallback& PrintEvent() const { return printEvent; }
  void PrintEvent(TextCallback callback) { printEvent = std::move(callback); }
  const TextCallback& CheckPrintEvent() const { return checkPrintEvent; }
  void CheckPrintEvent(TextCallback callback) { checkPrintEvent = std::move(callback); }
  const TextCallback& GetResultOCR() const { return getResultOCR; }
  void GetResultOCR(TextCallback callback) { getResultOCR = std::move(callback); }
  const TextCallback& GetImageBase64() const { return getImageBase64; }
  void GetImageBase64(TextCallback callback) { getImageBase64 = std::move(callback); }

  // The client of the OCR requests, as Initialize left it. Tests shorten its time-out.
  const platform::http::HttpClient& OcrHttpClient() const { return *httpClient; }
  platform::http::HttpClient& OcrHttpClient() { return *httpClient; }

  // The print agent's port, 50000 (see PrintAgentService). Tests give each agent of theirs a
  // port of its own.
  void PrintAgentPort(std::uint16_t port) { printAgentService = std::to_string(port); }

 private:
  // Queues `work` on the main view's dispatcher at normal priority; nothing waits for it.
  void PostToMainView(std::function<void(RNModule&)> work);

  // Subscribes the keyboard-wedge scanner to the main window's key-down; on the UI thread.
  // The handler is never removed and keeps the module alive.
  void InitSerialAgent();
  // Collects key names in `sb` and raises SignalEvent with what came between two "]Q".
  void CoreWindow_KeyDown(platform::ui::CoreWindow& sender, platform::ui::KeyEventArgs& args);
  // The key's name: its VirtualKey member name without a leading "Number", "-" and "]" for
  // the minus and right-bracket keys, the value in decimal digits for other keys without one.
  static std::string GetStringForVirtualKey(platform::ui::VirtualKey virtualKey);

  // Print agent commands, one connection each. They complete with the agent's reply, or with
  // the empty text when the exchange failed; never with a failure. An absent argument adds
  // nothing to the request.
  asio::awaitable<std::string> SendStr(std::string message) const;
  asio::awaitable<std::string> SetFileName(OptionalText strFileName) const;
  asio::awaitable<std::string> SetTagDts(OptionalText strDatas) const;
  asio::awaitable<std::string> TagPrint() const;
  asio::awaitable<std::string> ReadResponse() const;

  // The work of one Print and one CheckPrint call, on the UI thread.
  asio::awaitable<void> PrintJob(OptionalTextList coffeeIds);
  asio::awaitable<void> PrinterCheck();
  // Starts `work` on the UI thread, holding the module until it ends.
  void Spawn(asio::awaitable<void> work, const char* what);

  // One OCR run on the UI thread: pick a file, send it with its request description, raise
  // GetImageBase64 and GetResultOCR. Reports every failure through GetResultOCR.
  asio::awaitable<void> File();
  // The whole content of `file` as Base64 text.
  static asio::awaitable<std::string> ConvertFileToBase64(
      std::shared_ptr<platform::pickers::StorageFile> file);
  // Whole seconds since 1970-01-01 00:00:00 UTC, as decimal text.
  static std::string UnixTimeNow();

  const std::string URL;
  std::string sb;
  const std::unique_ptr<platform::http::HttpClient> httpClient;
  const std::string X_OCR_SECRET;
  bool isScanning = false;
  NumberCallback addEvent;
  TextCallback signalEvent;
  TextCallback printEvent;
  TextCallback checkPrintEvent;
  TextCallback getResultOCR;
  TextCallback getImageBase64;
  std::string printAgentService;
};

}  // namespace MelvatroKiosk
