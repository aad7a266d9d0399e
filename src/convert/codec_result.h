// A step's outcome: 0, or the TRAXIM message code its caller shows for the failure, with the
// errno or the detail that says more. The one way a failure is spelled above DOS.
#pragma once
#include <utility>

namespace convert {

// The numbered messages by name, for the codec and every program that tells its failures; the
// texts are in messages.h. Codes 1 to 19 carry DOS's wording for its error of the same number.
namespace message {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidData = 13;
constexpr int kInvalidDrive = 15;
constexpr int kNotDrawing = 20;
constexpr int kDrawingFormat = 21;
constexpr int kCannotOpenDrawing = 22;
constexpr int kCannotOpenPcx = 23;
constexpr int kPcxFormat = 24;
constexpr int kNotBlackAndWhite = 26;
constexpr int kPcxHeader = 27;
constexpr int kSuccess = 28;
constexpr int kInvalidFileName = 29;
constexpr int kNoFilesFound = 30;
constexpr int kUnableToDisplay = 31;
constexpr int kTooWide = 32;
constexpr int kTruncatingLength = 33;
// A host call failed; errno_value says why, told with the system's text.
constexpr int kSystemError = -1;
// A failure its step tells no message for (TRAXIM's toolkit allocation that fails after the
// memory test passed, as the program had it).
constexpr int kUntold = -2;
}  // namespace message

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  static constexpr Status failure(int code, int errno_value = 0) { return Status(code, errno_value, nullptr); }
  // detail: a static text that says more than the message (a library's reason for 24).
  static constexpr Status failure_because(int code, const char* detail) { return Status(code, 0, detail); }
  static constexpr Status system_error(int errno_value) { return Status(message::kSystemError, errno_value, nullptr); }
  static constexpr Status ok_status() { return Status(); }

  constexpr bool ok() const { return code_ == message::kNone; }
  constexpr bool is_system_error() const { return code_ == message::kSystemError; }
  constexpr int code() const { return code_; }
  constexpr int errno_value() const { return errno_value_; }
  constexpr const char* detail() const { return detail_; }  // nullptr when there is none

 private:
  constexpr Status(int code, int errno_value, const char* detail)
      : code_(code), errno_value_(errno_value), detail_(detail) {}
  int code_ = message::kNone;
  int errno_value_ = 0;
  const char* detail_ = nullptr;
};

// A value, or the status that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(status) {}     // NOLINT
  bool ok() const { return status_.ok(); }
  Status status() const { return status_; }
  int code() const { return status_.code(); }
  const T& value() const { return value_; }
  T& value() { return value_; }

 private:
  T value_{};
  Status status_;
};

}  // namespace convert
