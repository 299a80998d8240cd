#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

#include "interrupt_watch.h"
#include "unique_fd.h"

namespace torvane {

// polkit's text agent (pkttyagent) for this process alone, so that pkexec's password prompt
// comes on the controlling terminal, in the user's language (LANG). pkexec's own text agent
// asks as well, but on polkit 122 it fails after a right password ("No session for cookie");
// pkttyagent does not.
class TextAgent {
  public:
    // Whether this process has a controlling terminal to ask on.
    static bool TerminalAvailable();

    // Starts the agent and waits until polkitd has registered it, the agent has ended (it
    // could not register), `interrupts` caught a signal, or RegistrationWait has passed.
    // Without pkttyagent nothing runs, and pkexec falls back on its own agent.
    explicit TextAgent(const InterruptWatch& interrupts);
    ~TextAgent();
    TextAgent(const TextAgent&) = delete;
    TextAgent& operator=(const TextAgent&) = delete;

    // Ends the agent, waits a moment at most for its helper (which checks the password) and
    // any other child left, so call it once pkexec has ended, and puts the terminal's settings
    // (its echo) back as they were before the agent started, however it ended. Returns what
    // the two wrote on their output, which says why a password was not taken. Later calls do
    // nothing.
    std::string End();

  private:
    pid_t pid_ = -1;
    posix::UniqueFd output_;
    posix::UniqueFd terminal_;
    termios settings_ = {};
    bool settingsSaved_ = false;
};

}  // namespace torvane
