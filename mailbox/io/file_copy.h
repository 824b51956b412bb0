#pragma once
// Moving and copying whole files through the file layer: the one copy loop
// (blocks, with a hook between them for progress and cancel), the copy into
// a file created exclusively, and the move that never replaces anything.

#include <cstdint>
#include <functional>
#include <string>

#include "mailbox/io/file_system.h"

namespace quorvane {

enum class copy_outcome { copied, failed, stopped };

// Asked before every block with the bytes copied so far (and once more
// before the read that finds the end); false stops the copy.
using copy_hook = std::function<bool(std::uint64_t copied)>;

// Copies from the descriptor `in` to `out` until the end of `in`. On
// `failed` errno holds the reason; nothing is forced to disk here.
copy_outcome copy_blocks(file_system& fs, int in, int out, const copy_hook& keep_going = nullptr);

// Copies `from` into a new file at `to`, created exclusively (never through
// a link, so nothing planted in a shared directory can redirect or receive
// the data) with `mode` and forced to disk; nothing is left at `to` on
// failure. `keep_going`, when given, is asked between blocks; false stops
// the copy (errno ECANCELED).
bool copy_file_exclusive(file_system& fs, const std::string& from, const std::string& to, int mode = 0600,
                         const copy_hook& keep_going = nullptr);

// Moves a file without ever replacing anything at `to`. Across file systems
// the file is copied into a file created exclusively with `copy_mode`,
// forced to disk, and only then is the source removed. False with errno
// set; nothing is left at `to` then.
bool move_file_noreplace(file_system& fs, const std::string& from, const std::string& to, int copy_mode = 0600);

}  // namespace quorvane
