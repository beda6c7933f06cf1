// One owned system handle: a file descriptor on POSIX, a HANDLE on Windows, held as an integer
// so that no header names a system type. Move-only; closed with the system's own close when
// it is destroyed or replaced. Every open file and folder of the platform layer is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <utility>

#include "platform/errors.h"

namespace zorit::platform {

class native_handle {
 public:
  // -1 is no descriptor on POSIX and INVALID_HANDLE_VALUE on Windows.
  static constexpr std::intptr_t invalid = -1;

  native_handle() noexcept = default;
  explicit native_handle(std::intptr_t value) noexcept : value_(value) {}
  ~native_handle() { reset(); }
  native_handle(native_handle&& other) noexcept : value_(other.release()) {}
  native_handle& operator=(native_handle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  native_handle(const native_handle&) = delete;
  native_handle& operator=(const native_handle&) = delete;

  explicit operator bool() const noexcept { return value_ != invalid; }
  std::intptr_t get() const noexcept { return value_; }
  // Gives the handle up without closing it.
  std::intptr_t release() noexcept { return std::exchange(value_, invalid); }
  // Closes the handle held, if any, and holds `value` instead; a failure to close is ignored.
  void reset(std::intptr_t value = invalid) noexcept {
    if (value_ != invalid) {
      close_native(value_);
    }
    value_ = value;
  }
  // Closes the handle and reports the system's answer; errc::not_open when none was held.
  void close(std::error_code& error) noexcept {
    error = value_ == invalid ? make_error_code(errc::not_open) : close_native(release());
  }

 private:
  static std::error_code close_native(std::intptr_t value) noexcept;  // the system's own close
  std::intptr_t value_ = invalid;
};

// For the platform's own units: one read or one write on a native handle, so that the loops
// around them are written once for every system. An interrupted call is tried again.

// Reads at most out.size() bytes from `offset`; 0 at or past the end of the file (an offset
// the system cannot take counts as past it). A failure sets `error`.
std::size_t read_some(std::intptr_t native, std::uint64_t offset, std::span<std::uint8_t> out,
                      std::error_code& error);

// Writes at most bytes.size() bytes at the file's position. A failure sets `error`; a write
// that takes nothing is a failure too (EIO; ERROR_WRITE_FAULT).
std::size_t write_some(std::intptr_t native, std::span<const std::uint8_t> bytes,
                       std::error_code& error);

}  // namespace zorit::platform
