#!/usr/bin/python
# -*- coding: utf-8 -*-

# Copyright: (c) Torvane developers
# MIT License (see LICENSE in the Torvane repository)

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: torvane_hosts_set
short_description: Keep a set of mappings in the hosts file and switch it on or off with torvane-hosts
version_added: "1.0.0"
description:
  - Makes sure that a set of mappings in the hosts file of the target holds exactly the
    mappings given (I(mappings)), and that it is on, off, on with every other set off, or gone
    (I(state)), by running C(torvane-hosts), Torvane's command line, on the target, so that
    switching a whole fleet to staging servers and back is one task.
  - A set lives in the file between lines of its own, C(#[torvane-set NAME on]) (or C(off)) and
    C(#[torvane-set-end NAME]). While it is on, each of its names answers only the set's address
    for questions of that address's family; the other lines that map the name elsewhere give it
    up, kept whole behind C(#[torvane-taken NAME]), and get it back byte for byte when the set
    goes off or is deleted. A set that is off keeps each of its lines behind C(#[off]), which
    the resolver skips.
  - With I(mappings) the set's lines are replaced by one line a mapping, as
    C(torvane-hosts set load NAME) replaces them; a set that does not exist yet is made, off,
    at the end of the file. Then I(state) switches it (C(torvane-hosts set on), C(set off),
    C(set use)) or, for C(absent), deletes it (C(set delete)). Each of the two that changes the
    file is a change of its own, in the history and in diff mode.
  - The module reports a change only when the file changed, and holds no logic of its own on
    the hosts file; C(torvane-hosts) decides what changes.
  - Each change is recorded in the history of the file on the target (C(set load), C(set on),
    C(set off), C(set use), C(set delete)), as every change of C(torvane-hosts) is; see
    M(velquist.torvane.torvane_hosts). A task that writes nothing, and check mode, record
    nothing.
options:
  name:
    description:
      - The set's name, compared exactly; letters, digits, C(-), C(_) and C(.), at most 64 of
        them.
    type: str
    required: true
  mappings:
    description:
      - Every mapping that the set holds, in the order of its lines; mappings that the set holds
        and that are not in the list go. C([]) leaves the set without mappings.
      - Each is checked as C(torvane-hosts add) checks a mapping; where one is refused, nothing
        is changed and the message names its line, which is its place in this list, from 1.
      - Left out, the set's mappings stay as they are (the set must exist then).
      - Not used with I(state=absent).
    type: list
    elements: dict
    suboptions:
      domain:
        description:
          - The host name.
        type: str
        required: true
      address:
        description:
          - The IPv4 or IPv6 address that I(domain) answers while the set is on.
        type: str
        required: true
  state:
    description:
      - C(on) switches the set on, C(off) off; C(used) switches it on and every other set of
        the file off; C(absent) deletes the set and its lines, giving back what it took.
      - Left out, the set stays on or off as it is, and a new one is made off.
      - YAML reads a bare C(on) and C(off) as true and false; the module takes them as C(on)
        and C(off).
    type: str
    choices: [ "on", "off", used, absent ]
  path:
    description:
      - The hosts file to change.
    type: path
    default: /etc/hosts
attributes:
  check_mode:
    support: full
    description:
      - C(torvane-hosts --check) reads the file and writes nothing. Where the mappings change
        and the set is switched too, the switch is tried with C(--check) on a copy of the file
        in the task's temporary folder that holds the new mappings, so that what the switch
        would do is shown as it would come.
  diff_mode:
    support: full
    description: Each change as a unified diff of the file, three lines of context; the
      mappings' first, then the switch's.
  platform:
    platforms: posix
requirements:
  - C(torvane-hosts) with its set commands on the target, from the Torvane package; its manual
    page, C(man torvane-hosts), says what they write.
notes:
  - Writing C(/etc/hosts) needs root; use I(become). Without rights C(torvane-hosts) can ask no
    password on a target, and the task fails saying so.
  - The mappings reach C(torvane-hosts) as a file in the task's temporary folder on the target,
    which the history names as the source of C(set load).
  - Where the file's set markers are broken (a set that starts and never ends, say), every set
    task on it fails with the line, and the other mappings of the file still work.
  - Where two sets that are on map one name, the one switched on last answers for it, and
    I(note) says so; switching it off gives the name back to the other.
seealso:
  - module: velquist.torvane.torvane_hosts
author:
  - Torvane developers
'''

EXAMPLES = r'''
- name: Switch the fleet to the staging servers
  velquist.torvane.torvane_hosts_set:
    name: staging
    mappings:
      - { domain: api.example.test, address: 10.0.0.5 }
      - { domain: www.example.test, address: 10.0.0.6 }
      - { domain: www.example.test, address: "2001:db8::6" }
    state: "on"
  become: true

- name: Back to the production servers; the set stays, off
  velquist.torvane.torvane_hosts_set:
    name: staging
    state: "off"
  become: true

- name: Staging on, and every other set (such as testing) off
  velquist.torvane.torvane_hosts_set:
    name: staging
    state: used
  become: true

- name: Only the mappings, the set on or off as it was
  velquist.torvane.torvane_hosts_set:
    name: testing
    mappings: "{{ testing_servers }}"
  become: true

- name: The set and its lines gone
  velquist.torvane.torvane_hosts_set:
    name: staging
    state: absent
  become: true
'''

RETURN = r'''
code:
  description:
    - What the task came to, as C(torvane-hosts --json) gives it, the same in every language;
      decide by it, not by I(message). The code of the last change that the task made, or in
      check mode would make; C(set_loaded) (the set holds the mappings now), C(switched_on)
      (for C(on) and C(used)), C(switched_off), C(set_deleted); where it changed nothing,
      C(in_effect) (the set holds these mappings and is on or off already) or C(not_present)
      (I(state=absent) and no such set).
    - On failure the code of the command that failed; nothing after it ran. C(refused_set_name)
      (I(name) is no set name), C(no_such_set) (no I(mappings) and no such set),
      C(refused_line) (a mapping was refused; I(message) names its place in I(mappings)),
      C(empty_domain), C(empty_address), C(refused_domain), C(refused_address) (a mapping with
      an empty, blank or refused field), C(broken_sets) (the file's set markers are broken;
      I(message) names the line), C(set_conflict) (a line that the set took was changed since,
      so it could not be given back), C(locked), C(read_failed), C(write_failed),
      C(rights_refused), C(no_agent), C(no_polkit), C(writer_failed), C(failed); and
      C(not_installed) when C(torvane-hosts) is not installed on the host.
  returned: always
  type: str
  sample: switched_on
message:
  description:
    - What C(torvane-hosts) said of that command, in the language of the target's locale.
      Decide by I(code), not by this text.
  returned: always
  type: str
  sample: The set "staging" is on.
note:
  description:
    - What else the changes did, such as a name that another set which is on held and that this
      one answers for now, and what became of the file's history where there is something to
      say of it; one line each.
  returned: always
  type: str
  sample: ""
steps:
  description:
    - Each command that the task ran on the file, in order (the load of I(mappings), then the
      switch or the deletion), and what it came to.
  returned: always
  type: list
  elements: dict
  contains:
    command:
      description: The command, as the history names it.
      type: str
      sample: set load
    changed:
      description: Whether it changed the file, or in check mode would change it.
      type: bool
    code:
      description: Its code, one of those of I(code).
      type: str
      sample: set_loaded
    message:
      description: What C(torvane-hosts) said of it.
      type: str
    note:
      description: Its note.
      type: str
    removed_lines:
      description: The lines of the file that went, each with its number in the file before it
        and its text without its line ending.
      type: list
      elements: dict
      sample: [ { "line": 5, "text": "#[torvane-set staging off]" } ]
    added_lines:
      description: The lines that came, each with its number in the file after it.
      type: list
      elements: dict
      sample: [ { "line": 5, "text": "#[torvane-set staging on]" } ]
rc:
  description: The exit status of C(torvane-hosts), on failure.
  returned: failure
  type: int
  sample: 2
'''

import os
import re
import shutil

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velquist.torvane.plugins.module_utils.torvane_command import (
    DEFAULT_PATH, command_for, find_program, run_json, succeeded)

NEEDS = 'a version with the set commands'
# The command of torvane-hosts for each state.
SWITCH = {'on': 'on', 'off': 'off', 'used': 'use', 'absent': 'delete'}
# What would split a mapping's line into other fields or lines.
NOT_ONE_FIELD = re.compile(r'\s')


def main():
    module = AnsibleModule(
        argument_spec=dict(
            name=dict(type='str', required=True),
            mappings=dict(type='list', elements='dict', options=dict(
                domain=dict(type='str', required=True),
                address=dict(type='str', required=True),
            )),
            state=dict(type='str', choices=['on', 'off', 'used', 'absent']),
            path=dict(type='path', default=DEFAULT_PATH),
        ),
        required_one_of=[('mappings', 'state')],
        supports_check_mode=True,
    )
    name = module.params['name']
    mappings = module.params['mappings']
    state = module.params['state']
    path = module.params['path']
    result = dict(changed=False, code='', message='', note='', steps=[])
    if state == 'absent' and mappings is not None:
        module.fail_json(msg='mappings is not used with state=absent, which deletes the set',
                         **result)
    program = find_program(module, result)

    def run(words, on, check):
        """One command on the file at `on`; the task fails with its answer where it failed."""
        rc, out, err, answer = run_json(module, command_for(program, on, check, words), result,
                                        NEEDS)
        step = dict(command=answer.get('command', ''), changed=bool(answer.get('changed')),
                    code=answer.get('code', ''), message=answer.get('message', ''),
                    note=answer.get('note', ''), removed_lines=answer.get('before', []),
                    added_lines=answer.get('after', []))
        if not succeeded(rc):
            result.update(code=step['code'], message=step['message'])
            result['steps'].append(step)
            module.fail_json(msg=step['message'] or err.strip(), rc=rc, stdout=out, stderr=err,
                             **result)
        return step, answer.get('diff', '')

    steps = []
    if mappings is not None:
        for pair in mappings:
            if any(not pair[field] or NOT_ONE_FIELD.search(pair[field])
                   for field in ('domain', 'address')):
                # A mapping is one line of two fields: the add's checks refuse such a one, in
                # torvane-hosts' own words.
                run(['set', 'add', name, pair['domain'], pair['address']], path, True)
                module.fail_json(msg='The mapping %r has a blank or a line break, which a line '
                                     'of the hosts file cannot hold in one name or address'
                                     % ((pair['domain'], pair['address']),),
                                 **dict(result, code='refused_line'))
        # A file and not standard input: torvane-hosts --json reads a load's input once for the
        # look at what changes and again for the change, which would find it empty.
        source = os.path.join(module.tmpdir, 'mappings')
        with open(source, 'wb') as lines:
            lines.write(''.join('%s\t%s\n' % (pair['address'], pair['domain'])
                                for pair in mappings).encode('utf-8'))
        steps.append(['set', 'load', name, source])
    if state is not None:
        steps.append(['set', SWITCH[state], name])

    diffs = []
    for index, words in enumerate(steps):
        on = path
        if module.check_mode and index == 1 and result['steps'][0]['changed']:
            # What the switch does depends on the mappings, which check mode did not write: it
            # is tried on a copy that holds them, its diff then named as the file's.
            on = os.path.join(module.tmpdir, 'hosts')
            if os.path.exists(path):
                shutil.copyfile(path, on)
            run(steps[0], on, False)
        step, diff = run(words, on, module.check_mode)
        if on != path:
            head = '--- %s\n+++ %s\n' % (on, on)
            if diff.startswith(head):
                diff = '--- %s\n+++ %s\n' % (path, path) + diff[len(head):]
        result['steps'].append(step)
        if step['changed']:
            diffs.append(diff)

    made = [step for step in result['steps'] if step['changed']] or result['steps'][-1:]
    result.update(changed=bool(diffs), code=made[-1]['code'], message=made[-1]['message'],
                  note='\n'.join(step['note'] for step in result['steps'] if step['note']))
    if module._diff and diffs:
        result['diff'] = [dict(prepared=diff) for diff in diffs]
    module.exit_json(**result)


if __name__ == '__main__':
    main()
