#!/usr/bin/env python3
"""Runs a command at a terminal as a user's shell runs it, and answers its prompts.

The command gets a pseudo-terminal as its controlling terminal, in a session of its own whose
leader stands in for the shell: the command runs as the terminal's foreground job in a process
group of its own, so that Ctrl-C reaches it and whatever it started, and the leader stays until
the end, so that nothing the command left behind is ended by the terminal's hang-up.

    terminal_session.py [--timeout=SECONDS] [--transcript=FILE] STEP... -- COMMAND [ARG...]

--timeout bounds the whole run, the steps and the command's end together (30 s by default).

Steps, in order:
    expect=REGEX   waits until what the terminal showed since the last match matches REGEX
    echo-off       waits until the terminal no longer echoes what is typed (a password prompt)
    type=TEXT      types TEXT and Enter
    interrupt      types Ctrl-C
    terminate      sends SIGTERM to the command alone, as timeout(1) does

Then it waits for the command to end and prints, a line each:
    status=N or signal=N   how the command ended (timeout when it did not)
    echo=on or echo=off    what `stty -a` says of the terminal afterwards
    left=...               the processes left in the command's session ("PID NAME", comma
                           separated; empty when none), which it then kills
    failed=STEP            the step that did not happen within the time, if any
Every byte that the terminal showed goes to the transcript file. Exits 0 when every step
happened, 1 when not. Needs no root, but ends only processes of the session it started.
"""

import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time


def parse_arguments():
    """(timeout, transcript path or None, steps, command) from the command line."""
    arguments = sys.argv[1:]
    if "--" not in arguments or arguments.index("--") == len(arguments) - 1:
        sys.exit("usage: terminal_session.py [--timeout=S] [--transcript=FILE] STEP... -- "
                 "COMMAND [ARG...]")
    at = arguments.index("--")
    seconds, transcript, steps = 30.0, None, []
    for argument in arguments[:at]:
        if argument.startswith("--timeout="):
            seconds = float(argument[len("--timeout="):])
        elif argument.startswith("--transcript="):
            transcript = argument[len("--transcript="):]
        else:
            steps.append(argument)
    return seconds, transcript, steps, arguments[at + 1:]


def echo_state(tty):
    """'on' or 'off', as `stty -a` on the terminal tells it."""
    with open(tty, "rb", buffering=0) as terminal:
        shown = subprocess.run(["stty", "-a"], stdin=terminal, capture_output=True,
                               text=True, check=True).stdout
    return "off" if re.search(r"(^|\s)-echo(\s|$)", shown) else "on"


def session_processes(session):
    """(pid, process group, name) of every process in the session, but for its leader."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == session:
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()  # state, ppid, pgrp, session, ...
        if int(fields[3]) == session:
            members.append((int(entry), int(fields[2]), name))
    return members


def session_members(session):
    """(pid, name) of every process in the session, but for its leader."""
    return [(pid, name) for pid, _, name in session_processes(session)]


def job_of(session):
    """The command's process: the leader of its own process group in the session."""
    return next((pid for pid, group, _ in session_processes(session) if pid == group), None)


def run_leader(slave, command, status_pipe, release_pipe):
    """The session leader: a shell that runs one job in the foreground."""
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    job = os.fork()
    if job == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(slave, os.getpid())
        for number in (signal.SIGINT, signal.SIGTTOU, signal.SIGPIPE):
            signal.signal(number, signal.SIG_DFL)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.closerange(3, 256)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    try:
        os.setpgid(job, job)
        os.tcsetpgrp(slave, job)
    except OSError:
        pass  # the job did it first, or has ended already
    _, status = os.waitpid(job, 0)
    os.tcsetpgrp(slave, os.getpgrp())
    os.write(status_pipe, str(status).encode())
    os.close(status_pipe)
    os.read(release_pipe, 1)
    os._exit(0)


class Terminal:
    def __init__(self, master, transcript):
        self.master = master
        self.shown = b""
        self.unmatched = 0
        self.transcript = transcript

    def read(self, seconds):
        ready, _, _ = select.select([self.master], [], [], max(seconds, 0))
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.shown += data
        if self.transcript:
            self.transcript.write(data)
            self.transcript.flush()
        return True

    def expect(self, pattern, deadline):
        regex = re.compile(pattern.encode())
        while True:
            match = regex.search(self.shown, self.unmatched)
            if match:
                self.unmatched = match.end()
                return True
            left = deadline - time.monotonic()
            if left <= 0 or not self.read(min(left, 0.1)):
                return bool(regex.search(self.shown, self.unmatched))


def main():
    seconds, transcript_path, steps, command = parse_arguments()
    deadline = time.monotonic() + seconds
    master, slave = os.openpty()
    tty = os.ttyname(slave)
    status_read, status_write = os.pipe()
    release_read, release_write = os.pipe()
    leader = os.fork()
    if leader == 0:
        os.close(master)
        os.close(status_read)
        os.close(release_write)
        run_leader(slave, command, status_write, release_read)
    os.close(status_write)
    os.close(release_read)

    transcript = open(transcript_path, "wb") if transcript_path else None
    terminal = Terminal(master, transcript)
    failed = None
    for step in steps:
        if step.startswith("expect="):
            happened = terminal.expect(step[len("expect="):], deadline)
        elif step == "echo-off":
            happened = False
            while time.monotonic() < deadline:
                if echo_state(tty) == "off":
                    happened = True
                    break
                terminal.read(0.05)
        elif step.startswith("type="):
            os.write(master, step[len("type="):].encode() + b"\r")
            happened = True
        elif step == "interrupt":
            os.write(master, termios.tcgetattr(slave)[6][termios.VINTR])
            happened = True
        elif step == "terminate":
            job = job_of(leader)
            happened = job is not None
            if happened:
                os.kill(job, signal.SIGTERM)
        else:
            sys.exit(f"terminal_session.py: unknown step '{step}'")
        if not happened:
            failed = step
            break

    status = None
    while status is None:
        left = deadline - time.monotonic()
        ready, _, _ = select.select([master, status_read], [], [], max(left, 0))
        if not ready:
            break
        if status_read in ready:
            status = int(os.read(status_read, 64) or b"-1")
        if master in ready:
            terminal.read(0)
    while terminal.read(0.05) and select.select([master], [], [], 0)[0]:
        pass
    if status is None:
        print("timeout")
    elif os.WIFEXITED(status):
        print(f"status={os.WEXITSTATUS(status)}")
    else:
        print(f"signal={os.WTERMSIG(status)}")
    print(f"echo={echo_state(tty)}")
    members = session_members(leader)
    print("left=" + ",".join(f"{pid} {name}" for pid, name in members))
    for pid, _ in members:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    os.write(release_write, b".")
    os.waitpid(leader, 0)
    if failed:
        print(f"failed={failed}")
    if transcript:
        transcript.close()
    return 1 if failed or status is None else 0


if __name__ == "__main__":
    sys.exit(main())
