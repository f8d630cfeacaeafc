#pragma once
// What the platform tells the application when it activates it.

#include <string>

namespace platform::ui {

// The Windows Runtime's ActivationKind numbering.
enum class ActivationKind {
  Launch = 0,
  Search = 1,
  ShareTarget = 2,
  File = 3,
  Protocol = 4,
  Device = 9,
};

class IActivatedEventArgs {
 public:
  virtual ~IActivatedEventArgs() = default;
  virtual ActivationKind Kind() const = 0;
};

// A launch: the program was started (or started again) with these launch arguments, the
// remaining command-line arguments joined by single spaces ("" when there are none).
class LaunchActivatedEventArgs final : public IActivatedEventArgs {
 public:
  explicit LaunchActivatedEventArgs(std::string arguments) : arguments_(std::move(arguments)) {}
  ActivationKind Kind() const override { return ActivationKind::Launch; }
  const std::string& Arguments() const { return arguments_; }

 private:
  std::string arguments_;
};

// Any activation that is not a launch.
class ActivatedEventArgs final : public IActivatedEventArgs {
 public:
  explicit ActivatedEventArgs(ActivationKind kind) : kind_(kind) {}
  ActivationKind Kind() const override { return kind_; }

 private:
  ActivationKind kind_;
};

}  // namespace platform::ui
