#pragma once
// The store a directory belongs to. Thunderbird keeps the subfolders of a
// folder in "<folder>.sbd" beside the folder's file, so a ".sbd" directory
// at any depth lies inside a store whose top directory is its first
// ancestor that is not one. Every run takes the lock, and every kept
// original is recorded, under the store's top directory and its identity,
// however the path that reached it was spelled (a subfolder's directory, a
// symbolic link, a bind mount).

#include <cstdint>
#include <string>

#include "mailbox/io/file_system.h"

namespace quorvane {

struct store_identity {
  std::string directory;  // the store's top directory, absolute, no trailing '/'
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // 0: the directory could not be looked at
};

// The top directory of the store `directory` lies in: `directory` itself
// (made absolute) unless it is, or its links lead to, a ".sbd" directory;
// then the first ancestor of the real path that is not one.
std::string store_top_directory(file_system& fs, const std::string& directory);

// The store `directory` lies in, with the identity of its top directory.
store_identity identify_store(file_system& fs, const std::string& directory);

}  // namespace quorvane
