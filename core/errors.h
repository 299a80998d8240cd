#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace torvane {

// Base of every error the core raises. Message() is the text for the user; what() is the
// same text in UTF-8.
class Error : public std::runtime_error {
  public:
    explicit Error(std::u16string message);
    const std::u16string& Message() const noexcept { return message_; }

  private:
    std::u16string message_;
};

// A file could not be opened, written, replaced or closed. Nothing was reported as done.
class WriteError : public Error {
  public:
    WriteError(std::u16string message, std::error_code reason)
        : Error(std::move(message)), reason_(reason) {}
    std::error_code Reason() const noexcept { return reason_; }
    // True when the write was refused for lack of rights that the program does not have:
    // running it as root or as an elevated administrator could succeed.
    bool NeedsAdminRights() const;

  private:
    std::error_code reason_;
};

// A file could not be opened or read. Nothing was changed.
class ReadError : public Error {
  public:
    ReadError(std::u16string message, std::error_code reason)
        : Error(std::move(message)), reason_(reason) {}
    std::error_code Reason() const noexcept { return reason_; }

  private:
    std::error_code reason_;
};

// A pattern did not compile, or the matcher could not give a definite answer.
class PatternError : public Error {
  public:
    using Error::Error;
};

}  // namespace torvane
