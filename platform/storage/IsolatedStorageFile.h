#pragma once
// The per-user isolated store of the application: the folder
// $XDG_DATA_HOME/melvatro-kiosk/IsolatedStorage/ ($XDG_DATA_HOME defaults to ~/.local/share),
// created on first use and kept between runs. Its files are opened through
// IsolatedStorageFileStream.

#include <filesystem>

namespace platform::storage {

class IsolatedStorageFile {
 public:
  // The store of the current user for this application, its folders created when missing
  // (mode 0700). Fails with IsolatedStorageException when no home folder is known or the
  // folder cannot be created.
  static IsolatedStorageFile GetUserStoreForApplication();

  const std::filesystem::path& RootDirectory() const noexcept { return root_; }
  // False once the store's folder has gone, for example after Remove().
  bool Exists() const;

  // Removes the store with every file and folder in it. Fails with IsolatedStorageException,
  // and removes nothing, while any file of the store is held open by a stream of this process
  // or of another one. A store that is already gone is no failure.
  void Remove() const;

 private:
  explicit IsolatedStorageFile(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path root_;
};

}  // namespace platform::storage
