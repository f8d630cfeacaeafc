#pragma once
// The application object and its UI loop.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ActivatedEventArgs.h"
#include "platform/ui/Markup.h"

namespace platform::ui {

struct ApplicationInitializationCallbackParams {};

using ApplicationInitializationCallback =
    std::function<void(const ApplicationInitializationCallbackParams&)>;

class Application {
 public:
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the application on the calling thread, which becomes the UI thread: creates the main
  // view and its window, calls `callback` on the loop (it creates the application object with
  // `new`; the platform owns that object from then on), delivers the activations raised so far
  // and later, and runs the loop until it ends. Returns after the application object and the
  // main view are destroyed. A failure that escapes `callback` ends the loop and leaves Start.
  // While Start runs, SIGINT, SIGTERM and SIGHUP end the process as Exit does.
  static void Start(ApplicationInitializationCallback callback);

  // The application object, or none before it is created and after it is destroyed.
  static Application* Current();

  // Ends the process at once with exit status 0, through platform::system::EndProcess: the
  // exit hooks run, nothing is released or saved; in-flight work is abandoned. Callable from
  // any thread.
  [[noreturn]] void Exit();

  // Loads the markup resource `resourceLocator` ("ms-appx:///MainPage.xaml") into `component`:
  // creates its elements through the current application's type information, makes the first
  // one the component's content (a Page) and calls Connect (IComponentConnector) for each
  // element with a connection id. Fails with platform::system::ArgumentException for an
  // unknown resource or element type and platform::system::FormatException for bad markup.
  static void LoadComponent(
      UIElement& component, const std::string& resourceLocator,
      ComponentResourceLocation componentResourceLocation = ComponentResourceLocation::Application);

  // A markup resource the program carries, by its "ms-appx:///" locator.
  static void RegisterResource(std::string resourceLocator, std::string text);

  // Activation sources: the launcher raises the first launch before Start; the platform and
  // tests raise more while the application runs. Each is queued and delivered on the UI loop
  // after the application object exists, in the order raised. Callable from any thread.
  static void RaiseLaunch(std::string arguments);
  static void RaiseActivation(ActivationKind kind);

  // Ends the loop without ending the process, so Start returns (tests; the program ends
  // through Exit). Callable from any thread while Start runs.
  static void Quit();

 protected:
  // Registers the object as the current application.
  Application();

  virtual void OnLaunched(const LaunchActivatedEventArgs& e);
  virtual void OnActivated(const IActivatedEventArgs& e);

 private:
  static void Queue(std::shared_ptr<IActivatedEventArgs> activation);
  static void Deliver(const IActivatedEventArgs& e);
};

}  // namespace platform::ui
