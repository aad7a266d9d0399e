/*
 * Offers C-style library calls for the current directory, error texts, file searches, path
 * splitting and buffered files, carried out by the DOS state of the current machine. DOS error
 * codes are turned into errno values on the way out. A File either reads or writes for its whole
 * life: fread empties a buffer that refill loads, and fwrite fills one that flush_writes drains.
 * The first failure stays recorded in the File, so fclose can still report it after later calls.
 * Every File from fopen has to end in fclose or fabandon, which also free it.
 */
#include "pc/dos/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/errors.h"
#include "pc/dos/state.h"
#include "pc/machine.h"

namespace pc::dos::runtime {

namespace {

constexpr size_t kBufferBytes = 4096;

State& dos() { return pc::current().dos(); }

// Sets errno for a DOS error and gives the failure result the caller names.
template <typename T>
T failed(uint16_t dos_error, T result) {
  errno = errno_from_dos_error(dos_error);
  return result;
}

// Copies at most limit - 1 characters and the NUL; nothing when out is null.
void copy_part(char* out, const std::string& text, size_t limit) {
  if (out == nullptr) return;
  // The limit must be at least 1, as limit - 1 would wrap at 0. Longer text is cut without any
  // sign to the caller.
  const size_t length = std::min(text.size(), limit - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

// --- current directory ---------------------------------------------------------------

char* getcwd(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  const DriveTable& drives = dos().drives;
  std::string path;
  const uint16_t code = drives.current_directory_text(drives.current(), path);
  // DOS holds no directory text beyond 63 characters: the result is too large for it. A
  // folder gone from the host is a missing path instead.
  if (code == error::kPathNotFound && drives.current_directory(drives.current(), path) == 0) {
    errno = ERANGE;
    return nullptr;
  }
  if (code) return failed<char*>(code, nullptr);
  const std::string text = std::string{char('A' + drives.current()), ':', '\\'} + path;
  // The size has to cover the NUL too: C:\TEMP is 7 characters and needs a buffer of 8. A smaller
  // one is left untouched.
  if (text.size() + 1 > size_t(size)) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

// --- errors --------------------------------------------------------------------------

const char* error_text(int error_number) {
  // The texts are string literals, so they stay valid and must not be freed or changed.
  switch (error_number) {
    case 0: return "No error";
    case ENOENT: return "No such file or directory";
    case E2BIG: return "Arg list too big";
    case ENOEXEC: return "Exec format error";
    case EBADF: return "Bad file number";
    case ENOMEM: return "Not enough memory";
    case EACCES: return "Permission denied";
    case EEXIST: return "File already exists";
    case EXDEV: return "Cross-device link";
    case ENODEV: return "No such device";
    case ENOTDIR: return "Not a directory";
    case EINVAL: return "Invalid argument";
    case EMFILE: return "Too many open files";
    case ENOSPC: return "No space left on device";
    case EROFS: return "Read-only file system";
    case EIO: return "Input/output error";
    case EDOM: return "Math argument";
    case ERANGE: return "Result too large";
    default: return "Unknown error";
  }
}

int errno_from_dos_error(int dos_error) {
  // Several DOS errors share one errno, so the original code cannot be recovered from it. Codes
  // without a case become EINVAL, which keeps an unlisted failure from looking like success.
  switch (dos_error) {
    case 0: return 0;
    case error::kFileNotFound:
    case error::kPathNotFound:
    case error::kNoMoreFiles: return ENOENT;
    case error::kTooManyOpenFiles: return EMFILE;
    case error::kAccessDenied:
    case error::kRemovingCurrentDirectory: return EACCES;
    case error::kInvalidHandle: return EBADF;
    case 7:
    case error::kInsufficientMemory:
    case error::kInvalidMemoryBlock: return ENOMEM;
    case 10: return E2BIG;
    case 11: return ENOEXEC;
    case error::kInvalidDrive: return ENODEV;
    case error::kNotSameDevice: return EXDEV;
    case error::kWriteProtected: return EROFS;
    case error::kWriteFault:
    case error::kReadFault: return EIO;
    case error::kDiskFull: return ENOSPC;
    default: return EINVAL;
  }
}

// --- find first / find next ----------------------------------------------------------

int findfirst(const char* pattern, ffblk* block, int attributes) {
  if (pattern == nullptr || block == nullptr) return failed(error::kInvalidFunction, -1);
  // The caller's block itself serves as the transfer area, so results land there without a copy.
  const Dta dta(reinterpret_cast<uint8_t*>(block), kDtaBytes);
  if (const uint16_t code = dos().find.find_first(dos().drives, pattern, uint16_t(attributes), dta))
    return failed(code, -1);
  return 0;
}

int findnext(ffblk* block) {
  if (block == nullptr) return failed(error::kInvalidFunction, -1);
  // Neither pattern nor drives are given again: the search goes on from the block, so pass the one
  // findfirst was given.
  if (const uint16_t code = dos().find.find_next(Dta(reinterpret_cast<uint8_t*>(block), kDtaBytes)))
    return failed(code, -1);
  return 0;
}

// --- path splitting ------------------------------------------------------------------

int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
  // Parts are cut from the front of this view until only the name is left. C:\DOS\EDIT.COM gives
  // C:, \DOS\, EDIT and .COM; a null path gives empty parts and flags of 0.
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // Tested on the whole path before anything is cut off, so a wildcard in a folder name sets the
  // flag too.
  int flags = rest.find_first_of("*?") != std::string_view::npos ? WILDCARDS : 0;
  std::string drive_part, dir_part, name_part, ext_part;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive_part = rest.substr(0, 2);
    rest.remove_prefix(2);
    flags |= DRIVE;
  }
  const size_t slash = rest.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    dir_part = rest.substr(0, slash + 1);
    rest.remove_prefix(slash + 1);
    flags |= DIRECTORY;
  }
  // "." and ".." name folders, not a file with an extension.
  if (rest == "." || rest == "..") {
    // Must come before the search for a dot, which would split ".." into the name "." and the
    // extension ".".
    dir_part += rest;
    rest = {};
    flags |= DIRECTORY;
  }
  // The last dot decides: A.B.C gives A.B and .C, while .RC is all extension and leaves FILENAME
  // unset.
  const size_t dot = rest.find_last_of('.');
  if (dot != std::string_view::npos) {
    ext_part = rest.substr(dot);
    rest = rest.substr(0, dot);
    flags |= EXTENSION;
  }
  name_part = rest;
  if (!name_part.empty()) flags |= FILENAME;
  // The flags were set from the full parts, so they hold even where a part is shortened here.
  copy_part(drive, drive_part, MAXDRIVE);
  copy_part(dir, dir_part, MAXDIR);
  copy_part(name, name_part, MAXFILE);
  copy_part(ext, ext_part, MAXEXT);
  return flags;
}

// --- buffered files ------------------------------------------------------------------

struct File {
  uint16_t handle = 0;
  bool writing = false;
  // Set when a read brings no bytes, cleared by a successful fseek.
  bool end_of_file = false;
  // Nothing clears this once set, not even fseek.
  bool error = false;
  int error_number = 0;  // errno of the first failure, given again by fclose
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferBytes);
  size_t begin = 0;  // reading: next unread byte
  size_t end = 0;    // reading: end of the bytes read; writing: bytes waiting
};

namespace {

bool fail_file(File& file, uint16_t dos_error) {
  errno = errno_from_dos_error(dos_error);
  // errno follows the latest failure, but the number kept for fclose stays that of the first.
  if (!file.error) file.error_number = errno;
  file.error = true;
  return false;
}

// Moves the bytes waiting in a write buffer to the handle.
bool flush_writes(File& file) {
  // A write may take only part of the data: if 1000 of 4096 bytes go out, the next round offers
  // the remaining 3096.
  size_t done = 0;
  while (done < file.end) {
    uint32_t count = 0;
    const auto data = std::span<const uint8_t>(file.buffer).subspan(done, file.end - done);
    const uint16_t code = dos().files.write(file.handle, data, count);
    // A write of nothing without an error counts as a full disk; otherwise the loop would never
    // end.
    if (code || count == 0) {
      // The bytes still waiting are dropped, so a later flush does not send them again.
      file.end = 0;
      return fail_file(file, code ? code : error::kDiskFull);
    }
    done += count;
  }
  file.end = 0;
  return true;
}

bool refill(File& file) {
  uint32_t count = 0;
  // Emptied before the read, so a failure leaves no stale bytes to hand out. Both end of file and
  // an error return false; the flags tell them apart.
  file.begin = file.end = 0;
  if (const uint16_t code = dos().files.read(file.handle, file.buffer, count)) return fail_file(file, code);
  if (count == 0) {
    file.end_of_file = true;
    return false;
  }
  file.end = count;
  return true;
}

}  // namespace

File* fopen(const char* dos_path, const char* mode) {
  // A plus sign or an "a" anywhere in the mode is refused, so "r+" fails with EINVAL before any
  // file is touched.
  if (dos_path == nullptr || mode == nullptr || (mode[0] != 'r' && mode[0] != 'w') || std::strchr(mode, '+') ||
      std::strchr(mode, 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  auto file = std::make_unique<File>();
  file->writing = mode[0] == 'w';
  State& state = dos();
  const HandleResult result = file->writing ? state.files.create(state.drives, dos_path, 0)
                                            : state.files.open(state.drives, dos_path, kAccessRead);
  if (result.error) return failed<File*>(result.error, nullptr);
  file->handle = result.handle;
  // Ownership passes to the caller only here; on a failed open the unique_ptr frees the File.
  return file.release();
}

size_t fread(void* buffer, size_t size, size_t count, File* file) {
  if (file == nullptr || file->writing || size == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t wanted = size * count;
  size_t done = 0;
  while (done < wanted) {
    // The end flag is not consulted, so a read after the end asks the handle again.
    if (file->begin == file->end && !refill(*file)) break;
    const size_t part = std::min(wanted - done, file->end - file->begin);
    std::memcpy(out + done, file->buffer.data() + file->begin, part);
    file->begin += part;
    done += part;
  }
  // Counts whole items only: 10 bytes read for three items of 4 return 2, though all 10 are in the
  // caller's memory.
  return done / size;
}

size_t fwrite(const void* data, size_t size, size_t count, File* file) {
  if (file == nullptr || !file->writing || size == 0) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  const size_t wanted = size * count;
  size_t done = 0;
  while (done < wanted) {
    // Flushes only when more data needs room, so a buffer filled exactly stays waiting and its
    // write error shows up in a later call.
    if (file->end == file->buffer.size() && !flush_writes(*file)) break;
    const size_t part = std::min(wanted - done, file->buffer.size() - file->end);
    std::memcpy(file->buffer.data() + file->end, in + done, part);
    file->end += part;
    done += part;
  }
  return done / size;
}

int fgetc(File* file) {
  uint8_t byte = 0;
  // Going through an unsigned byte keeps 0xFF as 255, distinct from the negative EOF.
  return fread(&byte, 1, 1, file) == 1 ? byte : EOF;
}

int fputc(int byte, File* file) {
  const auto value = uint8_t(byte);
  return fwrite(&value, 1, 1, file) == 1 ? value : EOF;
}

int fflush(File* file) {
  if (file == nullptr) return EOF;
  // A reading file keeps its read-ahead bytes; there is nothing to send.
  if (!file->writing) return 0;
  return flush_writes(*file) ? 0 : EOF;
}

int fseek(File* file, long offset, int origin) {
  if (file == nullptr || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) {
    errno = EINVAL;
    return -1;
  }
  // Waiting bytes belong at the old position, so they must go out before the handle moves.
  if (file->writing && !flush_writes(*file)) return -1;
  // The handle is ahead of the caller by the unread bytes. With 4096 read and 100 used, a move of
  // 10 becomes 10 - 3996 = -3986 and lands at 110.
  if (!file->writing && origin == SEEK_CUR) offset -= long(file->end - file->begin);
  file->begin = file->end = 0;
  uint32_t position = 0;
  const uint8_t dos_origin = origin == SEEK_SET ? kSeekStart : origin == SEEK_CUR ? kSeekCurrent : kSeekEnd;
  if (const uint16_t code = dos().files.seek(file->handle, int32_t(offset), dos_origin, position))
    return failed(code, -1);
  file->end_of_file = false;
  return 0;
}

long ftell(File* file) {
  if (file == nullptr) {
    errno = EINVAL;
    return -1;
  }
  uint32_t position = 0;
  // A seek by 0 only asks for the handle's position. Buffered bytes then correct it: 4096 with 20
  // waiting to be written gives 4116, and 4096 with 3996 unread gives 100.
  if (const uint16_t code = dos().files.seek(file->handle, 0, kSeekCurrent, position)) return failed(code, -1L);
  return file->writing ? long(position + file->end) : long(position - (file->end - file->begin));
}

// Reading exactly the last byte does not set this; it takes a further read that finds nothing.
int feof(const File* file) { return file != nullptr && file->end_of_file; }
int ferror(const File* file) { return file != nullptr && file->error; }
int fileno(const File* file) { return file == nullptr ? -1 : file->handle; }

int fclose(File* file) {
  if (file == nullptr) return EOF;
  const std::unique_ptr<File> owned(file);
  // The result can be ignored because a failure is recorded in the File, which the next test looks
  // at.
  if (file->writing) flush_writes(*file);
  // Any failed write, even one from long before, ends in abandon instead of a normal close.
  if (file->error && file->writing) {
    dos().files.abandon(file->handle);
    errno = file->error_number;
    return EOF;
  }
  if (const uint16_t code = dos().files.close(file->handle)) return failed(code, EOF);
  // A read error is reported only after the handle is closed, so the handle is not left open.
  if (file->error) {
    errno = file->error_number;
    return EOF;
  }
  return 0;
}

void fabandon(File* file) {
  if (file == nullptr) return;
  const std::unique_ptr<File> owned(file);
  // Bytes still in the write buffer are dropped, as nothing flushes them, and no error is
  // reported.
  dos().files.abandon(file->handle);
}

}  // namespace pc::dos::runtime
