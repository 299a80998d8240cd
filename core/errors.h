#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

#include "outcome_code.h"

namespace torvane {

// Base of every error the core raises. Message() is the text for the user; what() is the
// same text in UTF-8; Code() is what callers decide by.
class Error : public std::runtime_error {
  public:
    explicit Error(std::u16string message, OutcomeCode code = OutcomeCode::Failed);
    const std::u16string& Message() const noexcept { return message_; }
    OutcomeCode Code() const noexcept { return code_; }

  private:
    std::u16string message_;
    OutcomeCode code_;
};

// A file could not be opened, written, replaced or closed. Nothing was reported as done.
class WriteError : public Error {
  public:
    WriteError(std::u16string message, std::error_code reason,
               OutcomeCode code = OutcomeCode::WriteFailed)
        : Error(std::move(message), code), reason_(reason) {}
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
        : Error(std::move(message), OutcomeCode::ReadFailed), reason_(reason) {}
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
