# -*- coding: utf-8 -*-

# Copyright: (c) Torvane developers
# MIT License (see LICENSE in the Torvane repository)

# Running torvane-hosts on the target and reading its --json, for the modules of the collection:
# what changes, and whether anything does, is torvane-hosts' to decide, never a module's.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

# The exit statuses of torvane-hosts: done or nothing to change; with --check, would change.
DONE = 0
WOULD_CHANGE = 3
DEFAULT_PATH = '/etc/hosts'


def find_program(module, result):
    """The path of torvane-hosts on the target; the task fails with not_installed without it."""
    program = module.get_bin_path('torvane-hosts')
    if program is None:
        result['code'] = 'not_installed'
        module.fail_json(msg='torvane-hosts is not installed on this host (it is not on the PATH, '
                             'nor in /sbin, /usr/sbin or /usr/local/sbin): install the Torvane '
                             'package on it', **result)
    return program


def command_for(program, path, check, words):
    """The command line of one request on the hosts file at path."""
    command = [program]
    # The system's own hosts file is named by leaving --file out: torvane-hosts then asks for
    # rights as it does for that file.
    if path != DEFAULT_PATH:
        command += ['--file', path]
    command.append('--json')
    if check:
        command.append('--check')
    return command + list(words)


def run_json(module, command, result, needs='version 1.0.0 or later'):
    """Runs the command; gives its exit status, output, error output and --json answer. Fails
    the task where the answer is not one that these modules read, saying which torvane-hosts
    is needed."""
    rc, out, err = module.run_command(command)
    try:
        answer = json.loads(out)
    except ValueError:
        answer = None
    if not isinstance(answer, dict):
        module.fail_json(msg='torvane-hosts gave no result that this module reads (%s is '
                             'needed): %s' % (needs, err.strip() or out.strip()),
                         rc=rc, stdout=out, stderr=err, **result)
    return rc, out, err, answer


def succeeded(rc):
    return rc in (DONE, WOULD_CHANGE)
