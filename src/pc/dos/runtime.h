// The C run-time calls the programs used, on the emulated DOS of the current machine, so
// every file they touch goes through the same drives, names and handles. Failures set the
// host's errno; error_text gives this run-time's wording for it. Call them qualified
// (runtime::fopen): the names follow the DOS C library and meet the host's.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::dos::runtime {

// --- current directory ---------------------------------------------------------------

// "C:\PATH" (capitals; "C:\" at the root) of the current drive into a buffer of size bytes.
// nullptr with errno ERANGE when the text and its NUL do not fit (a directory deeper than DOS
// can hold included), or with the errno of the DOS error (an empty drive: ENODEV).
char* getcwd(char* buffer, int size);

// --- errors --------------------------------------------------------------------------

// This run-time's text for an error number: "Result too large" for ERANGE, "No such file
// or directory" for ENOENT... (see runtime.cpp); "Unknown error" for numbers it lacks.
const char* error_text(int error_number);
// errno for a DOS error code (2 ENOENT, 3 ENOENT, 4 EMFILE, 5 EACCES, 6 EBADF, 8 ENOMEM,
// 15 ENODEV, 18 ENOENT, 39 ENOSPC, 29/30 EIO...).
int errno_from_dos_error(int dos_error);

// --- find first / find next ----------------------------------------------------------

// The search record is the disk transfer area itself, as in the DOS C library.
#pragma pack(push, 1)
struct ffblk {
  char ff_reserved[21];
  char ff_attrib;
  uint16_t ff_ftime;
  uint16_t ff_fdate;
  int32_t ff_fsize;
  char ff_name[13];
};
#pragma pack(pop)
static_assert(sizeof(ffblk) == 43);

constexpr int FA_RDONLY = 0x01;
constexpr int FA_HIDDEN = 0x02;
constexpr int FA_SYSTEM = 0x04;
constexpr int FA_LABEL = 0x08;
constexpr int FA_DIREC = 0x10;
constexpr int FA_ARCH = 0x20;

// 0 when a file was found; -1 with errno ENOENT (nothing, or no more) or another errno.
int findfirst(const char* pattern, ffblk* block, int attributes);
int findnext(ffblk* block);

// --- path splitting ------------------------------------------------------------------

constexpr int MAXPATH = 80;
constexpr int MAXDRIVE = 3;
constexpr int MAXDIR = 66;
constexpr int MAXFILE = 9;
constexpr int MAXEXT = 5;

// Flags of fnsplit's result: which parts the path had.
constexpr int WILDCARDS = 0x01;
constexpr int EXTENSION = 0x02;
constexpr int FILENAME = 0x04;
constexpr int DIRECTORY = 0x08;
constexpr int DRIVE = 0x10;

// Splits "C:\WORK\PLAN.DGX" into "C:", "\WORK\", "PLAN", ".DGX" (each part cut to its
// MAX size with the NUL); any output may be nullptr. Leading blanks are skipped.
int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);

// --- buffered files ------------------------------------------------------------------

// An open file over a DOS handle, untranslated: what the DOS C library's FILE gave.
struct File;

// "rb" (read) and "wb" (write; the file replaces the old one when closed after every write
// succeeded) ; "r"/"w" mean the same, there is no text translation. nullptr with errno.
File* fopen(const char* dos_path, const char* mode);
size_t fread(void* buffer, size_t size, size_t count, File* file);
size_t fwrite(const void* data, size_t size, size_t count, File* file);
int fgetc(File* file);                           // the byte, or EOF (-1)
int fputc(int byte, File* file);                 // the byte, or EOF with the error set
int fflush(File* file);                          // 0, or EOF with errno
int fseek(File* file, long offset, int origin);  // SEEK_SET/CUR/END; 0 or -1 with errno
long ftell(File* file);
int feof(const File* file);
int ferror(const File* file);
// 0 when everything reached the file; EOF with errno when a write, the flush or the
// replacement failed (the old file then stays as it was). The File is gone either way.
int fclose(File* file);
// Closes without replacing the target of a "wb" file; the File is gone.
void fabandon(File* file);
// The DOS handle under a File.
int fileno(const File* file);

}  // namespace pc::dos::runtime
