// Placeholder definitions so the headers build; the real ones follow.
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform::ui {
Application::Application() {}
Application::~Application() = default;
void Application::OnLaunched(const LaunchActivatedEventArgs&) {}
void Application::OnActivated(const IActivatedEventArgs&) {}
Application* Application::Current() {
  return nullptr;
}
Window* Window::Current() {
  return nullptr;
}
}  // namespace platform::ui
