#pragma once

#include <stdexcept>

namespace torvane {

// A request or an answer of the hosts writer that breaks the protocol. what() says in English
// what is wrong and where, so that a refused request can be told apart from a failed write.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace torvane
