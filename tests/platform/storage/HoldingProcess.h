#pragma once
// Another process that opens a file of the isolated store and holds it open until this object
// is destroyed, for the tests of sharing across processes.

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/storage/IsolatedStorageFile.h"
#include "platform/storage/IsolatedStorageFileStream.h"

namespace melvatro::testing {

class HoldingProcess {
 public:
  HoldingProcess(const std::string& name, platform::storage::FileAccess access,
                 platform::storage::FileShare share) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready_[0]);
      ::close(release_[1]);
      char status = 'n';
      try {
        const auto store = platform::storage::IsolatedStorageFile::GetUserStoreForApplication();
        platform::storage::IsolatedStorageFileStream stream(
            name, platform::storage::FileMode::OpenOrCreate, access, share, 1024, store);
        status = 'y';
        (void)!::write(ready_[1], &status, 1);
        char released;
        (void)!::read(release_[0], &released, 1);  // returns when the parent closes its end
      } catch (...) {
        (void)!::write(ready_[1], &status, 1);
      }
      ::_exit(0);
    }
    ::close(ready_[1]);
    ::close(release_[0]);
    char status = 'n';
    held_ = ::read(ready_[0], &status, 1) == 1 && status == 'y';
  }
  ~HoldingProcess() {
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
    ::close(ready_[0]);
  }
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;

  bool Held() const { return held_; }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace melvatro::testing
