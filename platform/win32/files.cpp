#include "platform/files.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_path.h"

namespace xt::platform {

namespace {
// RAII for a file handle.
struct FileHandle {
  HANDLE handle;
  explicit FileHandle(HANDLE h) : handle(h) {}
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  bool Valid() const { return handle != INVALID_HANDLE_VALUE; }
  bool Close() {
    bool ok = ::CloseHandle(handle) != 0;
    handle = INVALID_HANDLE_VALUE;
    return ok;
  }
};
}  // namespace

bool ReadWholeFile(std::string_view path, Bytes* out) noexcept {
  if (path.empty() || out == nullptr) return false;
  std::wstring wide = ToWide(path);
  FileHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  // Only a disk file is read: a pipe (Wine opens a FIFO of the file system as one), a console or another character
  // device (NUL, COM1) would block the read or yield no content of a file.
  if (::GetFileType(file.handle) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.handle, &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > Bytes::kMaxLength) {
    return false;
  }
  std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.handle, content.data() + done, static_cast<DWORD>(content.size() - done), &got, nullptr)) {
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  Bytes bytes(content.data(), done);
  if (bytes.size() != done) return false;  // allocation failed
  *out = std::move(bytes);
  return true;
}

bool WriteWholeFile(std::string_view path, const void* data, std::size_t n) noexcept {
  if (path.empty()) return false;
  std::wstring wide = ToWide(path);
  FileHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(n - done > 0x40000000u ? 0x40000000u : n - done);
    DWORD put = 0;
    if (!::WriteFile(file.handle, p + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return file.Close();
}

bool PathExists(std::string_view path) noexcept {
  if (path.empty()) return false;
  std::wstring wide = ToWide(path);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Wine answers ERROR_INVALID_PARAMETER for a FIFO or a device of the file system, which exist all the same; the
  // folder's listing shows them. A name with wildcards names no single entry and is not listed.
  if (::GetLastError() != ERROR_INVALID_PARAMETER || wide.find_first_of(L"*?") != std::wstring::npos) return false;
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileW(wide.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

bool DirectoryExists(std::string_view path) noexcept {
  if (path.empty()) return false;
  DWORD attributes = ::GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectoryAt(std::string_view path) noexcept {
  if (path.empty()) return false;
  if (::CreateDirectoryW(ToWide(path).c_str(), nullptr)) return true;
  return ::GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(path);
}

bool DeleteFileAt(std::string_view path) noexcept {
  return !path.empty() && ::DeleteFileW(ToWide(path).c_str()) != 0;
}

bool MoveFileNoReplace(std::string_view from, std::string_view to) noexcept {
  if (from.empty() || to.empty()) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  return ::MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(), 0) != 0;
}

}  // namespace xt::platform
