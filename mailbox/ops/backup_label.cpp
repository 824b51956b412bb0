/*
 * Writes and reads the label that a backup archive carries as its ZIP global comment. label_of
 * walks a folder's parent chain to build the store directory and the slash-joined folder path.
 * backup_label_text writes these as lines under a fixed first line, escaping each path with
 * escaped. parse_backup_label reverses this and requires the first line and all three keys.
 * read_backup_label opens the archive through minizip with the program's file-system functions and
 * passes its comment to the parser.
 */
#include "mailbox/ops/backup_label.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "mailbox/io/minizip_file.h"

namespace quorvane {

namespace {

constexpr std::string_view first_line = "Quorvane backup";

// "%" is escaped so that unescaping is unambiguous, and control bytes are escaped so that a path
// holding a newline cannot split a label line. A tab (0x09) becomes "%09", and "%" (0x25) becomes
// "%25".
std::string escaped(std::string_view text) {
  static const char* const digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || u < 0x20 || u == 0x7f) {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Lower-case digits are accepted as well, though escaped only writes upper-case ones; -1 marks any
// other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" needs two more characters after it. In "a%4" (size 3, i 1), i + 2 is 3, which is not
    // below the size, so the text is rejected.
    if (i + 2 >= text.size()) return false;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

struct unz_closer {
  void operator()(void* zip) const { unzClose(zip); }
};

}  // namespace

backup_label label_of(const mbox_folder& folder, bool recursive) {
  backup_label label;
  label.recursive = recursive;
  const mbox_folder* root = &folder;
  // The loop stops at the entry that has no parent, the root, whose filename is the store's
  // directory. Names are prepended, so Lists under Inbox gives "Inbox/Lists", and the root itself
  // gives "".
  for (const mbox_folder* f = &folder; f->parent != nullptr; f = f->parent) {
    label.folder = label.folder.empty() ? f->name : f->name + "/" + label.folder;
    root = f->parent;
  }
  label.store = without_trailing_slashes(root->filename);
  return label;
}

std::string backup_label_text(const backup_label& label) {
  return std::string(first_line) + "\nstore: " + escaped(label.store) + "\nfolder: " + escaped(label.folder) +
         "\nsubfolders: " + (label.recursive ? "yes" : "no") + "\n";
}

bool parse_backup_label(std::string_view comment, backup_label& out) {
  bool store = false, folder = false, subfolders = false;
  backup_label label;
  std::size_t start = 0;
  for (int number = 0; start < comment.size(); ++number) {
    std::size_t end = comment.find('\n', start);
    if (end == std::string_view::npos) end = comment.size();
    std::string_view line = comment.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (number == 0) {
      if (line != first_line) return false;
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;  // a line a later version may add
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    if (key == "store") {
      store = unescaped(value, label.store);
      if (!store) return false;
    } else if (key == "folder") {
      folder = unescaped(value, label.folder);
      if (!folder) return false;
    } else if (key == "subfolders") {
      // Anything other than exactly "yes" or "no" rejects the whole label, not just this line.
      if (value != "yes" && value != "no") return false;
      label.recursive = value == "yes";
      subfolders = true;
    }
  }
  // out is written only once all three keys were seen, so a failed parse leaves the caller's label
  // as it was.
  if (!store || !folder || !subfolders) return false;
  out = label;
  return true;
}

label_found read_backup_label(file_system& fs, const std::string& archive, backup_label& out, std::string& reason) {
  unique_fd fd(fs, fs.open_read(archive));
  file_info info;
  if (!fd.valid() || !fs.stat(archive, info)) {
    reason = describe_error(archive, errno);
    return label_found::unreadable;
  }
  minizip_file source{fs};
  source.fd = fd.get();
  source.size = info.size;
  zlib_filefunc64_def functions = source.functions();
  std::unique_ptr<void, unz_closer> zip(unzOpen2_64(archive.c_str(), &functions));
  if (!zip) {
    // A nonzero error_number from the file functions tells a read failure apart from a file that
    // simply is not a ZIP archive.
    reason = archive + ": " +
             (source.error_number != 0 ? std::strerror(source.error_number)
                                       : "not a ZIP archive, or its directory is damaged");
    return label_found::unreadable;
  }
  // The ZIP comment length is a 16-bit field, at most 65535 bytes, so this buffer holds any
  // comment.
  std::vector<char> comment(65536);
  const int length = unzGetGlobalComment(zip.get(), comment.data(), comment.size());
  // A negative result is a minizip error code; it counts as having no label, not as an unreadable
  // archive.
  if (length < 0) return label_found::no;
  return parse_backup_label(std::string_view(comment.data(), static_cast<std::size_t>(length)), out) ? label_found::yes
                                                                                                     : label_found::no;
}

}  // namespace quorvane
