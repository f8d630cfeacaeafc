#include "tests/e2e/KioskProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace MelvatroKiosk::Testing {

namespace {

std::string Replaced(std::string text, const std::string& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir);
    at += dir.size();
  }
  return text;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::filesystem::path KioskProcess::DefaultExecutable() {
  return std::filesystem::path(MELVATRO_BINARY_DIR) / "app" / "melvatro-kiosk";
}

KioskProcess::KioskProcess(Options options) {
  char pattern[] = "/tmp/melvatro-e2e-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
  dir_ = pattern;
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / ".local" / "share");
  std::filesystem::create_directories(home / ".cache");
  std::filesystem::create_directories(dir_ / "bundle");
  if (!options.bundle.empty()) Write(dir_ / "bundle" / "index.windows.bundle", options.bundle);
  Write(dir_ / "kiosk.toml", Replaced(options.settings, dir_.string()));
  for (const auto& [path, text] : options.files) Write(dir_ / path, Replaced(text, dir_.string()));

  const auto executable = options.executable.empty() ? DefaultExecutable() : options.executable;
  std::vector<std::string> arguments{executable.string()};
  if (options.passConfig)
    arguments.insert(arguments.end(), {"--config", (dir_ / "kiosk.toml").string()});
  if (options.passBundleDir)
    arguments.insert(arguments.end(), {"--bundle-dir", (dir_ / "bundle").string()});
  for (const auto& argument : options.arguments)
    arguments.push_back(Replaced(argument, dir_.string()));

  std::map<std::string, std::string> environment{
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
      {"XDG_CACHE_HOME", (home / ".cache").string()},
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
  };
  for (const auto& [name, value] : options.environment)
    environment[name] = Replaced(value, dir_.string());

  std::vector<std::string> environ;
  for (const auto& [name, value] : environment) environ.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& entry : environ) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  int terminalSide = -1;
  if (options.terminal) {
    if (openpty(&terminal_, &terminalSide, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("cannot make a pseudo-terminal");
    }
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.terminal) {
    posix_spawn_file_actions_adddup2(&actions, terminalSide, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (options.closedStderr) {  // before the program starts: every write to it fails
    close(err[0]);
    err[0] = -1;
  }
  const int result = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(err[1]);
  if (terminalSide >= 0) close(terminalSide);
  if (result != 0) {
    close(out[0]);
    if (err[0] >= 0) close(err[0]);
    if (terminal_ >= 0) close(terminal_);
    throw std::runtime_error("cannot start " + executable.string());
  }
  collector_ =
      std::thread([this, stdoutFd = out[0], stderrFd = err[0]] { Collect(stdoutFd, stderrFd); });
}

KioskProcess::~KioskProcess() {
  if (!WaitForExit(std::chrono::seconds(0))) {
    kill(-pid_, SIGKILL);
    WaitForExit();
  }
  if (collector_.joinable()) collector_.join();
  if (terminal_ >= 0) close(terminal_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void KioskProcess::Collect(int stdoutFd, int stderrFd) {
  pollfd fds[2] = {{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}};  // poll skips a -1
  int open = stderrFd >= 0 ? 2 : 1;
  char buffer[4096];
  std::optional<int> status;
  Clock::time_point exitedAt;
  // Output is complete when both pipes are closed; something the program left running may
  // hold them longer, so after its exit they get a grace period.
  while (open > 0 && !(status && Clock::now() - exitedAt > std::chrono::seconds(2))) {
    if (!status) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        exitedAt = Clock::now();
      }
    }
    if (poll(fds, 2, 50) <= 0) continue;
    for (auto& pollFd : fds) {
      if (pollFd.fd < 0 || pollFd.revents == 0) continue;
      const auto n = read(pollFd.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(pollFd.fd);
        pollFd.fd = -1;
        --open;
        continue;
      }
      std::lock_guard lock(mutex_);
      (&pollFd == &fds[0] ? stdout_ : stderr_).append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }
  for (const auto& pollFd : fds) {
    if (pollFd.fd >= 0) close(pollFd.fd);
  }
  if (!status) {
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::lock_guard lock(mutex_);
  outputClosed_ = true;
  status_ = status;
  changed_.notify_all();
}

bool KioskProcess::WaitFor(const std::string& text, std::string KioskProcess::*stream,
                           Clock::duration timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] {
    return (this->*stream).find(text) != std::string::npos || outputClosed_;
  });
  return (this->*stream).find(text) != std::string::npos;
}

bool KioskProcess::WaitForStdout(const std::string& text, Clock::duration timeout) {
  return WaitFor(text, &KioskProcess::stdout_, timeout);
}

bool KioskProcess::WaitForStderr(const std::string& text, Clock::duration timeout) {
  return WaitFor(text, &KioskProcess::stderr_, timeout);
}

std::optional<int> KioskProcess::WaitForExit(Clock::duration timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return status_.has_value(); });
  return status_;
}

void KioskProcess::Signal(int signal) {
  kill(pid_, signal);
}

void KioskProcess::Type(const std::string& text) {
  if (terminal_ < 0) throw std::logic_error("the program was started without a terminal");
  for (std::size_t at = 0; at < text.size();) {
    const auto n = write(terminal_, text.data() + at, text.size() - at);
    if (n < 0) throw std::runtime_error("cannot type on the program's terminal");
    at += static_cast<std::size_t>(n);
  }
}

std::string KioskProcess::Stdout() {
  std::lock_guard lock(mutex_);
  return stdout_;
}

std::string KioskProcess::Stderr() {
  std::lock_guard lock(mutex_);
  return stderr_;
}

}  // namespace MelvatroKiosk::Testing
