/*
 * Plays the React host for tests: the builders keep what a package registers, and a stored
 * delegate is then called by name with JSON readers and writers. A void call is checked before it
 * returns, while a promise call hands back a RecordedPromise that the delegate's callbacks settle,
 * possibly from another thread. Events and settlements are guarded by a mutex and handed out as
 * copies, so a test can read them while other threads still report.
 */
#include "tests/module/RecordingHost.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/react/JsonJSValue.h"

namespace MelvatroKiosk::testing {

using platform::react::IJSValueReaderPtr;
using platform::react::IJSValueWriterPtr;
using platform::react::JsonJSValueReader;
using platform::react::JsonJSValueWriter;

void RecordingReactContext::EmitJSEvent(const std::string& eventEmitterName,
                                        const std::string& eventName,
                                        const platform::react::JSValueArgWriter& paramsArgWriter) {
  // The callback runs before the lock is taken, so one that emits another event or reads Events()
  // does not deadlock on the non-recursive mutex.
  JsonJSValueWriter writer;
  paramsArgWriter(writer);
  std::lock_guard lock(mutex_);
  events_.push_back({eventEmitterName, eventName, writer.Value()});
}

std::vector<EmittedEvent> RecordingReactContext::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

platform::react::MethodResultCallback RecordedPromise::Resolver() {
  // The callback owns a share of the promise, which therefore outlives a test that has dropped its
  // own pointer. shared_from_this() needs an object already held by a shared_ptr, as CallPromise
  // makes it; otherwise it throws std::bad_weak_ptr.
  return [self = shared_from_this()](const IJSValueWriterPtr& writer) {
    self->Settle(State::Resolved, writer);
  };
}

platform::react::MethodResultCallback RecordedPromise::Rejecter() {
  return [self = shared_from_this()](const IJSValueWriterPtr& writer) {
    self->Settle(State::Rejected, writer);
  };
}

void RecordedPromise::Settle(State state, const IJSValueWriterPtr& writer) {
  std::lock_guard lock(mutex_);
  // The first settlement wins: a second one raises the count to 2, fails the test and leaves
  // state, value and thread untouched.
  if (++settlements_ > 1) {
    ADD_FAILURE() << "the promise was settled " << settlements_ << " times";
    return;
  }
  state_ = state;
  // The cast is unchecked and relies on the delegate passing back a JsonJSValueWriter, the kind
  // CallPromise gives it.
  value_ = std::static_pointer_cast<JsonJSValueWriter>(writer)->Value();
  thread_ = std::this_thread::get_id();
  settled_.notify_all();
}

RecordedPromise::State RecordedPromise::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate ignores spurious wake-ups and ends the wait at once if the settlement came
  // first. After a time-out the state is still Pending, so callers have to check the result.
  settled_.wait_for(lock, limit, [this] { return state_ != State::Pending; });
  return state_;
}

nlohmann::ordered_json RecordedPromise::Value() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::thread::id RecordedPromise::SettledOn() const {
  std::lock_guard lock(mutex_);
  return thread_;
}

void RecordingModuleBuilder::AddMethod(const std::string& name,
                                       platform::react::MethodReturnType returnType,
                                       platform::react::MethodDelegate method) {
  methods_.push_back({name, returnType, std::move(method)});
}

void RecordingModuleBuilder::AddInitializer(platform::react::InitializerDelegate initializer) {
  initializers_.push_back(std::move(initializer));
}

void RecordingModuleBuilder::Initialize(const platform::react::IReactContextPtr& reactContext) {
  for (const auto& initializer : initializers_) initializer(reactContext);
}

// Returns the first method registered under the name. The reference points into methods_, so an
// AddMethod call may invalidate it.
const RecordingModuleBuilder::Method& RecordingModuleBuilder::Find(const std::string& name) const {
  for (const auto& method : methods_) {
    if (method.name == name) return method;
  }
  throw std::logic_error("no method \"" + name + "\" is registered");
}

void RecordingModuleBuilder::CallVoid(const std::string& name, const nlohmann::json& args) {
  CallVoid(name, std::make_shared<JsonJSValueReader>(args));
}

void RecordingModuleBuilder::CallVoid(const std::string& name, const IJSValueReaderPtr& reader) {
  const auto& method = Find(name);
  EXPECT_EQ(method.returnType, platform::react::MethodReturnType::Void) << name;
  const auto writer = std::make_shared<JsonJSValueWriter>();
  int settlements = 0;
  // One callback serves as both resolver and rejecter, so either use is counted. It refers to a
  // local variable and must not be called after CallVoid has returned.
  const auto settle = [&settlements](const IJSValueWriterPtr&) { ++settlements; };
  method.delegate(reader, writer, settle, settle);
  EXPECT_TRUE(writer->Value().is_null()) << name << " wrote " << writer->Value().dump();
  EXPECT_EQ(settlements, 0) << name;
}

std::shared_ptr<RecordedPromise> RecordingModuleBuilder::CallPromise(const std::string& name,
                                                                     const nlohmann::json& args) {
  const auto& method = Find(name);
  EXPECT_EQ(method.returnType, platform::react::MethodReturnType::Promise) << name;
  auto promise = std::make_shared<RecordedPromise>();
  // The delegate may return before it settles anything; the test then uses Wait() on the promise.
  method.delegate(std::make_shared<JsonJSValueReader>(args), std::make_shared<JsonJSValueWriter>(),
                  promise->Resolver(), promise->Rejecter());
  return promise;
}

void RecordingPackageBuilder::AddModule(const std::string& moduleName,
                                        platform::react::ReactModuleProvider moduleProvider) {
  modules.emplace_back(moduleName, std::move(moduleProvider));
}

}  // namespace MelvatroKiosk::testing
