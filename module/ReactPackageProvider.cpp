#include "module/ReactPackageProvider.h"

#include <cstdint>
#include <memory>
#include <string>

#include "devices/relay/UsbRelayDeviceType.h"
#include "module/PromiseSettlement.h"
#include "module/RNModule.h"
#include "platform/react/JSValueArgs.h"
#include "platform/react/JSValueSerializers.h"

namespace MelvatroKiosk {

namespace {

using platform::react::IJSValueReader;
using platform::react::IJSValueReaderPtr;
using platform::react::IJSValueWriter;
using platform::react::IJSValueWriterPtr;
using platform::react::IReactContextPtr;
using platform::react::IReactModuleBuilder;
using platform::react::MethodResultCallback;
using platform::react::MethodReturnType;
using platform::react::ReadArgs;

constexpr const char* kEventEmitter = "RCTDeviceEventEmitter";

// What every adapter and initializer of one module object is bound to.
struct Registration {
  // The adapters and initializers share ownership through the record, so the module lives at least
  // as long as one of them is kept.
  std::shared_ptr<RNModule> module;
};
using RegistrationPtr = std::shared_ptr<Registration>;

// A Void method: reads its arguments and acts; it writes no result and settles nothing.
template <class Act>
void AddVoidMethod(IReactModuleBuilder& builder, const char* name, const RegistrationPtr& record,
                   Act act) {
  // The record and the action are captured by value because the adapter is called long after this
  // function has returned. The writer and both result callbacks are left unnamed, as a Void method
  // has no answer to give.
  builder.AddMethod(name, MethodReturnType::Void,
                    [record, act](const IJSValueReaderPtr& reader, const IJSValueWriterPtr&,
                                  const MethodResultCallback&,
                                  const MethodResultCallback&) { act(*record->module, *reader); });
}

void AddMethods(IReactModuleBuilder& builder, const RegistrationPtr& record) {
  AddVoidMethod(builder, "signal", record, [](RNModule& module, IJSValueReader& reader) {
    std::int32_t channel;
    bool turnOn;
    ReadArgs(reader, channel, turnOn);
    module.SetUsbRelay(channel, turnOn);
  });
  builder.AddMethod(
      "registrate", MethodReturnType::Promise,
      [record](const IJSValueReaderPtr& reader, const IJSValueWriterPtr& writer,
               const MethodResultCallback& resolve, const MethodResultCallback& reject) {
        RNModule::OptionalText access, coffeeInfo, base64Image;
        ReadArgs(*reader, access, coffeeInfo, base64Image);
        SettleWhenDone(
            [&] {
              return record->module->Registrate(std::move(access), std::move(coffeeInfo),
                                                std::move(base64Image));
            },
            writer, resolve, reject);
      });
  AddVoidMethod(builder, "print", record, [](RNModule& module, IJSValueReader& reader) {
    RNModule::OptionalTextList coffeeIds;
    ReadArgs(reader, coffeeIds);
    module.Print(coffeeIds);
  });
  AddVoidMethod(builder, "checkPrint", record,
                [](RNModule& module, IJSValueReader&) { module.CheckPrint(); });
  AddVoidMethod(builder, "exit", record, [](RNModule& module, IJSValueReader&) { module.Exit(); });
  AddVoidMethod(builder, "addListener", record, [](RNModule& module, IJSValueReader& reader) {
    RNModule::OptionalText eventname;
    ReadArgs(reader, eventname);
    module.AddListener(eventname);
  });
  AddVoidMethod(builder, "removeListeners", record, [](RNModule& module, IJSValueReader& reader) {
    std::int32_t count;
    ReadArgs(reader, count);
    module.RemoveListeners(count);
  });
  AddVoidMethod(builder, "file", record,
                [](RNModule& module, IJSValueReader&) { module.GetFile(); });
}

// The emitter callback of one event: emits the value itself, not inside an array, every time.
// EmitJSEvent writes the value before it returns, so the writer refers to it and the value is
// copied once, into the message.
template <class Value>
auto Emitter(IReactContextPtr reactContext, const char* eventName) {
  return [reactContext = std::move(reactContext), eventName](const Value& value) {
    reactContext->EmitJSEvent(kEventEmitter, eventName, [&value](IJSValueWriter& writer) {
      platform::react::WriteValue(writer, value);
    });
  };
}

template <class Bind>
void AddEventInitializer(IReactModuleBuilder& builder, const RegistrationPtr& record, Bind bind) {
  // The React context is not available while methods are being added, so binding waits in an
  // initializer that receives it.
  builder.AddInitializer([record, bind](const IReactContextPtr& reactContext) {
    bind(*record->module, reactContext);
  });
}

// Every event setter gets an emitter for its own event name. The value type has to fit the event:
// a number for AddEvent, text for the other five.
void AddInitializers(IReactModuleBuilder& builder, const RegistrationPtr& record) {
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    module.AddEvent(Emitter<double>(context, "AddEvent"));
  });
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    module.SignalEvent(Emitter<std::string>(context, "SignalEvent"));
  });
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    module.PrintEvent(Emitter<std::string>(context, "PrintEvent"));
  });
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    module.CheckPrintEvent(Emitter<std::string>(context, "CheckPrintEvent"));
  });
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    // Called with a callback, this name stores it; the OCR code calls the same name without
    // arguments to fetch it back.
    module.GetResultOCR(Emitter<std::string>(context, "GetResultOCR"));
  });
  AddEventInitializer(builder, record, [](RNModule& module, const IReactContextPtr& context) {
    module.GetImageBase64(Emitter<std::string>(context, "GetImageBase64"));
  });
  // Added after the event bindings, so that in order of registration the callbacks are in place
  // before Initialize.
  builder.AddInitializer(
      [record](const IReactContextPtr& reactContext) { record->module->Initialize(reactContext); });
}

std::shared_ptr<void> ProvideModule(IReactModuleBuilder& moduleBuilder) {
  // Each run of the provider makes a new module object, with a record of its own that its adapters
  // and initializers share.
  const auto record = std::make_shared<Registration>(Registration{std::make_shared<RNModule>()});
  AddMethods(moduleBuilder, record);
  AddInitializers(moduleBuilder, record);
  return record->module;
}

const platform::react::ReactModuleProvider& ModuleProvider() {
  // Built on the first call and kept for the rest of the process, which is why a reference to it
  // can be returned.
  static const platform::react::ReactModuleProvider provider = &ProvideModule;
  return provider;
}

// Crosses as its integer value, read by the integer rules and not checked against the members.
void ReadUsbRelayDeviceType(IJSValueReader& reader, UsbRelayDeviceType& value) {
  std::int32_t number = 0;
  platform::react::ReadValue(reader, number);
  // A number without a matching member still becomes a value of the enum, so code that switches on
  // it has to expect that.
  value = static_cast<UsbRelayDeviceType>(number);
}

// The counterpart of the reader: both use a 32-bit integer, so a value survives the round trip.
void WriteUsbRelayDeviceType(IJSValueWriter& writer, const UsbRelayDeviceType& value) {
  platform::react::WriteValue(writer, static_cast<std::int32_t>(value));
}

}  // namespace

void ReactPackageProvider::CreatePackage(platform::react::IReactPackageBuilder& packageBuilder) {
  CreatePackageImplementation(packageBuilder);
}

void ReactPackageProvider::CreatePackageImplementation(
    platform::react::IReactPackageBuilder& packageBuilder) {
  CreateModules(packageBuilder);
  CreateSerializers();
}

void ReactPackageProvider::CreateModules(platform::react::IReactPackageBuilder& packageBuilder) {
  packageBuilder.AddModule("RNModule", ModuleProvider());
}

void ReactPackageProvider::CreateSerializers() {
  CreateEnumSerializers();
}

// Reader and writer are registered as a pair. Another enum that crosses to script code needs its
// own two lines here.
void ReactPackageProvider::CreateEnumSerializers() {
  platform::react::JSValueSerializers::RegisterReader<UsbRelayDeviceType>(&ReadUsbRelayDeviceType);
  platform::react::JSValueSerializers::RegisterWriter<UsbRelayDeviceType>(&WriteUsbRelayDeviceType);
}

}  // namespace MelvatroKiosk
