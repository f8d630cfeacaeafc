#include "tests/platform/http/HttpsTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/system/Base64.h"
#include "platform/system/ChildProcess.h"

// POSIX has the program declare this itself; it passes the current environment on to openssl.
extern char** environ;

namespace MelvatroKiosk::testing {

namespace {

namespace fs = std::filesystem;

// Runs `command` to its end, its output on /dev/null; fails unless it exits with 0.
void Run(const std::vector<std::string>& command, const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Opened for appending, so the messages of successive commands collect in one log.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "openssl.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The commands name their files without a directory, so they must run inside this one.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The argument array needs writable strings, hence the copy. It is complete before any pointer
  // is taken, since growing the vector could move the strings; the null pointer marks the end.
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The result is an error number, not -1 with errno. The program is looked up in PATH.
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) throw std::runtime_error("cannot run " + command.front());
  int status = 0;
  waitpid(pid, &status, 0);
  // A command killed by a signal has no exit code, so it is tested for separately and fails too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // This leaves the constructor of Certificates unfinished, so its destructor does not run and
    // the log stays on disk to be read.
    throw std::runtime_error(command.front() + " failed; see " + (dir / "openssl.log").string());
  }
}

// A test authority and two server certificates it signed, in a directory of their own.
struct Certificates {
  fs::path dir;

  Certificates() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
    // array.
    char pattern[] = "/tmp/melvatro-tls-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
    dir = pattern;
    // The -nodes option leaves the key unencrypted; openssl would otherwise want a passphrase, and
    // its input is /dev/null.
    const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
    auto command = std::vector<std::string>{"openssl", "req", "-x509"};
    command.insert(command.end(), key.begin(), key.end());
    command.insert(command.end(), {"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/CN=MelvatroKiosk Test Authority", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"});
    // The authority comes first, because Leaf signs with its key.
    Run(command, dir);
    Leaf("loopback", "subjectAltName=IP:127.0.0.1,DNS:localhost");
    Leaf("other", "subjectAltName=DNS:other.example");
  }
  ~Certificates() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Makes a key and a signing request, then has the authority sign it. The extensions go in
  // through the .ext file at signing. For "loopback" the server later uses loopback.key and
  // loopback.pem.
  void Leaf(const std::string& name, const std::string& altName) {
    std::ofstream(dir / (name + ".ext"))
        << altName << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
        dir);
    Run({"openssl", "x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"},
        dir);
  }
};

// The static is built once, on the first call, even when threads race for it, and its directory is
// removed at normal exit.
const Certificates& TestCertificates() {
  static const Certificates certificates;
  return certificates;
}

std::string ModeName(HttpsTestServer::Mode mode) {
  switch (mode) {
    case HttpsTestServer::Mode::Silent:
      return "silent";
    case HttpsTestServer::Mode::Reset:
      return "reset";
    case HttpsTestServer::Mode::Cut:
      return "cut";
    default:
      return "respond";
  }
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> HttpsTestServer::Request::Header(const std::string& name) const {
  const auto lower = [](std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> values;
  for (const auto& [header, value] : headers) {
    if (lower(header) == lower(name)) values.push_back(value);
  }
  return values;
}

HttpsTestServer::HttpsTestServer() : HttpsTestServer(Answer{}) {}

HttpsTestServer::HttpsTestServer(Answer answer) {
  const auto& certificates = TestCertificates();
  const std::string leaf = answer.certificate == Certificate::Loopback ? "loopback" : "other";
  const std::span body(reinterpret_cast<const std::uint8_t*>(answer.body.data()),
                       answer.body.size());
  const nlohmann::json description = {{"mode", ModeName(answer.mode)},
                                      {"status", answer.status},
                                      {"headers", answer.headers},
                                      {"body", platform::system::ToBase64String(body)},
                                      {"keepBodies", answer.keepBodies}};
  std::vector<std::string> arguments{
      "node", MELVATRO_HTTPS_SERVER_SCRIPT, (certificates.dir / (leaf + ".key")).string(),
      (certificates.dir / (leaf + ".pem")).string(), description.dump()};

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  const int result = platform::system::SpawnProcess(
      arguments, {.descriptors = {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}}}, pid_);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
  if (result != 0) throw std::runtime_error("cannot run node");
  collector_ = std::thread([this] { Collect(); });

  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return listening_ || ended_; }) ||
      !listening_) {
    lock.unlock();
    Stop();
    throw std::runtime_error("the HTTPS test server did not start");
  }
}

HttpsTestServer::~HttpsTestServer() {
  Stop();
}

void HttpsTestServer::Stop() {
  // Makes a second call harmless, and keeps kill from getting -1, which would signal every process
  // it may reach.
  if (pid_ <= 0) return;
  close(input_);
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // The join must follow the child's end, which closes the pipe and ends the blocking read. The
  // descriptor is closed only after that, when no thread reads it.
  if (collector_.joinable()) collector_.join();
  close(output_);
}

void HttpsTestServer::Collect() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // A read may end inside a line or bring several. If "listening 80" arrives before "80" and the
    // newline, the first piece waits in pending and the port comes out as 8080.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      if (line.starts_with("listening ")) {
        // Ten is the length of "listening " with its space.
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(10)));
        listening_ = true;
      } else {
        const auto record = nlohmann::json::parse(line);
        Request request;
        request.method = record["method"];
        request.url = record["url"];
        const auto& headers = record["headers"];
        // The headers come as one flat list of name, value, name, value, so four elements make two
        // pairs and repeated names stay separate.
        for (std::size_t i = 0; i + 1 < headers.size(); i += 2) {
          request.headers.emplace_back(headers[i], headers[i + 1]);
        }
        request.body =
            AsText(platform::system::FromBase64String(record["body"].get<std::string>()));
        request.remotePort = record.value("remotePort", 0);
        requests_.push_back(std::move(request));
      }
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  // Releases anyone still waiting, since no further request can arrive.
  ended_ = true;
  changed_.notify_all();
}

std::string HttpsTestServer::Host() const {
  // The numeric address matches the IP entry in the loopback certificate.
  return "127.0.0.1:" + std::to_string(port_);
}

std::string HttpsTestServer::Url(const std::string& path) const {
  return "https://" + Host() + path;
}

std::vector<HttpsTestServer::Request> HttpsTestServer::WaitForRequests(
    std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The result can hold more or fewer than count, so a test checks its size.
  changed_.wait_for(lock, limit, [&] { return requests_.size() >= count || ended_; });
  return requests_;
}

std::vector<HttpsTestServer::Request> HttpsTestServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

const std::string& HttpsTestServer::AuthorityFile() {
  static const std::string file = (TestCertificates().dir / "ca.pem").string();
  return file;
}

}  // namespace MelvatroKiosk::testing
