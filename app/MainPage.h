#pragma once
// The application's only page: its markup holds the React root view, which the page binds to
// the application's React host.

#include <cstdint>
#include <memory>

#include "platform/react/ReactRootView.h"
#include "platform/ui/Markup.h"
#include "platform/ui/Page.h"

namespace MelvatroKiosk {

class MainPage final : public platform::ui::Page,
                       public platform::ui::IComponentConnector,
                       public platform::ui::IComponentConnector2 {
 public:
  // Fails with platform::system::InvalidCastException when the current application is not
  // the App.
  MainPage();

  // Loads the page's markup, once per page.
  void InitializeComponent();

  void Connect(std::int32_t connectionId, const platform::ui::UIElementPtr& target) override;
  std::shared_ptr<platform::ui::IComponentConnector> GetBindingConnector(
      std::int32_t connectionId, const platform::ui::UIElementPtr& target) override;

  const std::shared_ptr<platform::react::ReactRootView>& RootView() const { return reactRootView; }
  bool ContentLoaded() const { return _contentLoaded; }

 private:
  void OnLoaded(platform::ui::UIElement& sender, const platform::ui::RoutedEventArgs& e);
  void OnKeyDown(platform::ui::UIElement& sender, platform::ui::KeyRoutedEventArgs& e);

  std::shared_ptr<platform::react::ReactRootView> reactRootView;
  bool _contentLoaded = false;
};

}  // namespace MelvatroKiosk
