// The file-system host: POSIX reads with the system's error texts.
#include "os_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vesk_notebook/reader.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk::sourcedb {
namespace {

// Both EACCES and EPERM count as permission denied. An errno without a case of its own becomes
// Other, and then only the strerror text from os_error tells such failures apart.
IoErrorKind kind_of(int error) {
  switch (error) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case EINTR: return IoErrorKind::Interrupted;
    default: return IoErrorKind::Other;
  }
}

IoError os_error(int error) { return IoError{kind_of(error), std::strerror(error)}; }

}  // namespace

// Two numbers drive the loop: out.size() is the room available and length is how much of it holds
// file bytes. On Linux a directory opens without error here and fails at the first read with
// EISDIR.
std::expected<std::string, IoError> read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  // Read straight into the text. One byte more than the file's size leaves
  // room for the read that sees the end, so a file that keeps its size is
  // read without growing the text.
  struct stat info;
  // The starting room for a pipe, a device or anything else fstat gives no regular size for.
  size_t room = 4096;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) room = static_cast<size_t>(info.st_size) + 1;
  std::string out;
  size_t length = 0;
  for (;;) {
    // Growing only when the room is full means read is not asked for zero bytes, so a return of 0
    // means the end. A 10-byte file gets room 11: one read brings 10 bytes and the next sees the
    // end. A pipe goes from 4096 to 8192.
    if (length == out.size())
      out.resize_and_overwrite(std::max(room, 2 * out.size()), [](char*, size_t n) { return n; });
    const ssize_t n = ::read(fd, out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error(error));
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(length);
  // A file that shrank while it was read (or a special file) gives back
  // the room it did not fill.
  if (out.capacity() - length > length / 8 + 64) out.shrink_to_fit();
  return out;
}

// The position is searched for only after the whole text has failed. The walk steps over whole
// sequences and stops at the first bad or cut-off one: "a", 0xFF, "b" reports byte 1.
std::expected<std::string, IoError> checked_utf8(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint32_t length = utf8_sequence_length(static_cast<unsigned char>(bytes[i]));
    if (length == 0 || bytes.size() - i < length || !is_valid_utf8(std::string_view(bytes).substr(i, length))) break;
    i += length;
  }
  return std::unexpected(IoError{IoErrorKind::InvalidData, "invalid UTF-8 at byte " + std::to_string(i)});
}

std::optional<db::PySourceType> OsHostSystem::system_source_type(std::string_view) { return std::nullopt; }

// An empty result has two causes: no document at this path, or a document whose kind was not set.
std::optional<db::PySourceType> OsHostSystem::virtual_source_type(std::string_view path) {
  auto it = virtual_documents.find(path);
  return it == virtual_documents.end() ? std::nullopt : it->second.kind;
}

std::expected<std::string, IoError> OsHostSystem::read_system_text(std::string_view path) {
  auto bytes = read_file_bytes(std::string(path));
  if (!bytes) return bytes;
  return checked_utf8(std::move(*bytes));
}

// The bytes go to read_notebook_json without passing checked_utf8; a failed read is wrapped as an
// io error.
std::expected<NotebookDocument, NotebookReadError> OsHostSystem::read_system_notebook(std::string_view path) {
  auto bytes = read_file_bytes(std::string(path));
  if (!bytes) return std::unexpected(NotebookReadError::io(std::move(bytes.error())));
  return read_notebook_json(*bytes);
}

std::expected<std::string, IoError> OsHostSystem::read_virtual_text(std::string_view path) {
  auto it = virtual_documents.find(path);
  if (it == virtual_documents.end())
    return std::unexpected(IoError{IoErrorKind::NotFound, "no virtual document " + std::string(path)});
  return it->second.text;
}

std::expected<NotebookDocument, NotebookReadError> OsHostSystem::read_virtual_notebook(std::string_view path) {
  auto text = read_virtual_text(path);
  if (!text) return std::unexpected(NotebookReadError::io(std::move(text.error())));
  return read_notebook_json(*text);
}

// A failed opendir fails the whole call, but an error during the listing becomes the last item, so
// the entries read before it are kept.
db::DirectoryRead OsHostSystem::read_system_directory(std::string_view path) {
  const std::string dir(path);
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return std::unexpected(os_error(errno));
  std::vector<std::expected<db::DirectoryItem, IoError>> items;
  for (;;) {
    // readdir returns null both at the end and on an error. Only errno separates the two, so it
    // must be cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      if (errno != 0) items.push_back(std::unexpected(os_error(errno)));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is copied because entry may be overwritten by the next readdir. d_type is passed on
    // raw, and some file systems report DT_UNKNOWN there.
    items.push_back(db::DirectoryItem{dir + "/" + std::string(name), entry->d_type});
  }
  ::closedir(handle);
  return items;
}

}  // namespace vesk::sourcedb
