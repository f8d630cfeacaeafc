#include "tests/e2e/KioskProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace MelvatroKiosk::Testing {

namespace {

// The search resumes behind the inserted text, so a replacement is never scanned again. With dir
// "/tmp/x", "{dir}/a" becomes "/tmp/x/a" and the next search starts at index 6.
std::string Replaced(std::string text, const std::string& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir);
    at += dir.size();
  }
  return text;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  // Entries of `files` may name subdirectories that do not exist yet.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

[[noreturn]] void Exec(char* const* argv, char* const* envp, int terminal, int out, int err,
                       bool terminalOutput) {
  dup2(terminal, STDIN_FILENO);
  dup2(terminalOutput ? terminal : out, STDOUT_FILENO);
  dup2(terminalOutput ? terminal : err, STDERR_FILENO);
  execve(argv[0], argv, envp);
  _exit(127);
}

// Starts the program as a shell starts a job on its terminal: in a session whose controlling
// terminal is `terminal`. In its foreground the program leads the session itself; in the
// background a stand-in for the shell leads it, holds the foreground, starts the program as a
// job of its own, writes the job's process id to `jobFd` and ends as the job ends. Returns the
// process id of the child. Between fork and exec only calls safe in a process with threads.
pid_t StartOnTerminal(char* const* argv, char* const* envp, int terminal, int out, int err,
                      bool background, bool terminalOutput, int jobFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(127);
  if (!background) Exec(argv, envp, terminal, out, err, terminalOutput);
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    Exec(argv, envp, terminal, out, err, terminalOutput);
  }
  setpgid(job, job);
  if (write(jobFd, &job, sizeof job) != sizeof job) _exit(127);
  int raw = 0;
  while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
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

  if (!options.wrapper.empty()) {
    using std::filesystem::perms;
    std::filesystem::permissions(dir_, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
  }

  const auto executable = options.executable.empty() ? DefaultExecutable() : options.executable;
  std::vector<std::string> arguments = options.wrapper;
  arguments.push_back(executable.string());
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
      {"MELVATRO_TEST_PRINT_AGENT_PORT",
       std::to_string(options.printAgentPort != 0 ? options.printAgentPort : noPrintAgent_.Port())},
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
  if (options.closedStderr) {  // before the program starts: every write to it fails
    close(err[0]);
    err[0] = -1;
  }
  int result = 0;
  if (options.terminal) {
    if (openpty(&terminal_, &terminalSide_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("cannot make a pseudo-terminal");
    }
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(terminalSide_, F_SETFD, FD_CLOEXEC);
    terminalOutput_ = options.terminalOutput;
    if (options.tostop) {
      termios mode = TerminalMode();
      mode.c_lflag |= TOSTOP;
      tcsetattr(terminalSide_, TCSANOW, &mode);
    }
    int job[2];
    if (pipe2(job, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    pid_ = StartOnTerminal(argv.data(), envp.data(), terminalSide_, out[1], err[1],
                           options.background, options.terminalOutput, job[1]);
    close(job[1]);
    if (pid_ < 0) {
      result = errno;
    } else if (options.background && read(job[0], &program_, sizeof program_) != sizeof program_) {
      result = ECHILD;
    }
    close(job[0]);
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    result = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  if (program_ < 0) program_ = pid_;
  close(out[1]);
  close(err[1]);
  if (result != 0) {
    close(out[0]);
    if (err[0] >= 0) close(err[0]);
    if (terminal_ >= 0) close(terminal_);
    if (terminalSide_ >= 0) close(terminalSide_);
    throw std::runtime_error("cannot start " + executable.string());
  }
  collector_ =
      std::thread([this, stdoutFd = out[0], stderrFd = err[0]] { Collect(stdoutFd, stderrFd); });
}

KioskProcess::~KioskProcess() {
  if (!WaitForExit(std::chrono::seconds(0))) {
    kill(-program_, SIGKILL);
    WaitForExit();
  }
  if (collector_.joinable()) collector_.join();
  if (terminal_ >= 0) close(terminal_);
  if (terminalSide_ >= 0) close(terminalSide_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void KioskProcess::Collect(int stdoutFd, int stderrFd) {
  // The terminal is read too, so that what the program writes there never fills it.
  pollfd fds[3] = {{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}, {terminal_, POLLIN, 0}};
  int open = stderrFd >= 0 ? 2 : 1;  // poll skips a -1
  bool terminalQuiet = terminal_ < 0;
  char buffer[4096];
  std::optional<int> status;
  Clock::time_point exitedAt;
  // Output is complete when both pipes are closed and the terminal has nothing more; something
  // the program left running may hold the pipes longer, so after its exit they get a grace
  // period.
  while (!(status &&
           ((open == 0 && terminalQuiet) || Clock::now() - exitedAt > std::chrono::seconds(2)))) {
    if (!status) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        exitedAt = Clock::now();
      }
    }
    const int ready = poll(fds, 3, 50);
    terminalQuiet = fds[2].fd < 0 || ready <= 0 || fds[2].revents == 0;
    if (ready <= 0) continue;
    for (auto& pollFd : fds) {
      if (pollFd.fd < 0 || pollFd.revents == 0) continue;
      const bool fromTerminal = &pollFd == &fds[2];
      const auto n = read(pollFd.fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (!fromTerminal) {
          close(pollFd.fd);
          --open;
        }
        pollFd.fd = -1;
        continue;
      }
      if (fromTerminal && !terminalOutput_) continue;
      std::lock_guard lock(mutex_);
      (&pollFd == &fds[1] ? stderr_ : stdout_).append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) close(fds[i].fd);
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
  // The whole collected text is searched, so output from before the call counts and a match may
  // span several reads. The closed flag ends the wait early, and the final search decides the
  // result.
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
  // The status is never reset, so repeated calls give the same answer.
  changed_.wait_for(lock, timeout, [this] { return status_.has_value(); });
  return status_;
}

void KioskProcess::Signal(int signal) {
  kill(program_, signal);
}

void KioskProcess::Type(const std::string& text) {
  if (terminal_ < 0) throw std::logic_error("the program was started without a terminal");
  for (std::size_t at = 0; at < text.size();) {
    // write may take only part of the text, so the loop goes on from where it stopped.
    const auto n = write(terminal_, text.data() + at, text.size() - at);
    if (n < 0) throw std::runtime_error("cannot type on the program's terminal");
    at += static_cast<std::size_t>(n);
  }
}

termios KioskProcess::TerminalMode() const {
  if (terminalSide_ < 0) throw std::logic_error("the program was started without a terminal");
  termios mode{};
  tcgetattr(terminalSide_, &mode);
  return mode;
}

std::string KioskProcess::Stdout() {
  // Returns a copy made under the lock, since Collect may be appending at the same moment.
  std::lock_guard lock(mutex_);
  return stdout_;
}

std::string KioskProcess::Stderr() {
  std::lock_guard lock(mutex_);
  return stderr_;
}

}  // namespace MelvatroKiosk::Testing
