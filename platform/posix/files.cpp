#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/native_path.h"

namespace xt::platform {

namespace {
// Opens with close-on-exec so that no process the plugin starts inherits the descriptor.
int OpenNative(const std::string& path, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
}  // namespace

bool ReadWholeFile(std::string_view path, Bytes* out) noexcept {
  std::string native = NativePath(path);
  if (native.empty() || out == nullptr) return false;
  // Non-blocking, so that a FIFO without a writer or a device cannot hold the open; no terminal becomes the
  // process's controlling one. Only a regular file is read, and for one O_NONBLOCK changes nothing.
  int fd = OpenNative(native, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) > Bytes::kMaxLength) {
    ::close(fd);
    return false;
  }
  // Read what is there; a file that grows or shrinks meanwhile gives what could be read up to its size at open.
  std::string content;
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    ssize_t got = ::read(fd, content.data() + done, content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (!ok) return false;
  Bytes bytes(content.data(), done);
  if (bytes.size() != done) return false;  // allocation failed
  *out = std::move(bytes);
  return true;
}

bool WriteWholeFile(std::string_view path, const void* data, std::size_t n) noexcept {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  int fd = OpenNative(native, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < n) {
    ssize_t put = ::write(fd, p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool PathExists(std::string_view path) noexcept {
  std::string native = NativePath(path);
  struct stat info {};
  return !native.empty() && ::stat(native.c_str(), &info) == 0;
}

bool DirectoryExists(std::string_view path) noexcept {
  std::string native = NativePath(path);
  struct stat info {};
  return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectoryAt(std::string_view path) noexcept {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  if (::mkdir(native.c_str(), 0755) == 0) return true;
  return errno == EEXIST && DirectoryExists(path);
}

bool DeleteFileAt(std::string_view path) noexcept {
  std::string native = NativePath(path);
  return !native.empty() && ::unlink(native.c_str()) == 0;
}

bool MoveFileNoReplace(std::string_view from, std::string_view to) noexcept {
  std::string source = NativePath(from);
  std::string target = NativePath(to);
  if (source.empty() || target.empty()) return false;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails when the target exists, which gives the same rule.
  if (::link(source.c_str(), target.c_str()) != 0) return false;
  ::unlink(source.c_str());
  return true;
}

}  // namespace xt::platform
