#!/usr/bin/python
# -*- coding: utf-8 -*-

# Copyright: (c) Torvane developers
# MIT License (see LICENSE in the Torvane repository)

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: torvane_hosts
short_description: Map a host name to an address in the hosts file with torvane-hosts
version_added: "1.0.0"
description:
  - Makes sure that the hosts file of the target maps a host name to an address
    (I(state=present)), or that no line of it names the host name (I(state=absent)), by running
    C(torvane-hosts), Torvane's command line, once on the target.
  - With I(state=present) the name comes off every earlier line that would answer a question
    of the address's family with another address, so that the new address takes effect for
    the resolver, which takes the first line that names a host; the other names of those lines
    and their comments stay. Where the mapping takes effect already, nothing is written.
  - With I(state=absent) the name comes out of every line that names it; a line left without a
    name goes, every other byte of the file stays.
  - The module reports a change only when the file changed, and holds no logic of its own on
    the hosts file; C(torvane-hosts) decides what changes.
  - C(torvane-hosts) writes the file atomically (a replacement of the whole file, or an append
    of one line where no other line changes), also where it is a bind mount, as C(/etc/hosts)
    is in containers.
  - Each change is recorded in the history of the file on the target before it is written, as
    every change of C(torvane-hosts) is, in the folder beside it (C(/etc/hosts.torvane-history)
    for C(/etc/hosts)), with the user (under I(become) through sudo, the user that sudo names);
    C(torvane-hosts history) on the target lists the changes and C(torvane-hosts undo) reverts
    one. A task that writes nothing, and check mode, record nothing.
options:
  name:
    description:
      - The host name, compared without regard to ASCII case.
      - For I(state=present) it must pass C(torvane-hosts)' checks (a name with a dot and a
        top-level part of two letters or more).
    type: str
    required: true
  address:
    description:
      - The IPv4 address (dotted decimal) or IPv6 address to map I(name) to.
      - Written as C(torvane-hosts) writes it, IPv6 in its canonical form; an IPv6 zone index
        such as C(%eth0) is refused.
      - Required for I(state=present); not used for I(state=absent).
    type: str
  state:
    description:
      - C(present) maps I(name) to I(address); C(absent) takes I(name) off every line.
    type: str
    choices: [ present, absent ]
    default: present
  path:
    description:
      - The hosts file to change.
    type: path
    default: /etc/hosts
attributes:
  check_mode:
    support: full
    description: C(torvane-hosts --check) reads the file and writes nothing.
  diff_mode:
    support: full
    description: The change as a unified diff of the file, three lines of context.
  platform:
    platforms: posix
requirements:
  - C(torvane-hosts) 1.0.0 or later on the target, from the Torvane package; its manual page,
    C(man torvane-hosts), says what it writes.
notes:
  - Writing C(/etc/hosts) needs root; use I(become). Without rights C(torvane-hosts) can ask no
    password on a target, and the task fails saying so.
  - Where the file cannot be changed (a read-only file system, a lock that another program holds
    for more than five seconds), the task fails with the message of C(torvane-hosts), which names
    the file and the reason, in the language of the target's locale, and its I(code).
  - A damaged history on a target never fails the task; C(torvane-hosts) sets it aside beside
    the file, starts a new one, and I(note) says so.
  - Unlike M(ansible.builtin.lineinfile), which replaces a whole line, the other names on a line
    stay, the earlier mapping of the name is taken off, and no I(unsafe_writes) is needed for a
    bind-mounted C(/etc/hosts).
seealso:
  - module: ansible.builtin.lineinfile
author:
  - Torvane developers
'''

EXAMPLES = r'''
- name: Point dev.example.test at the staging server
  velquist.torvane.torvane_hosts:
    name: dev.example.test
    address: 10.0.0.5
  become: true

- name: An IPv6 address for the same name
  velquist.torvane.torvane_hosts:
    name: dev.example.test
    address: 2001:db8::5
  become: true

- name: Take the name out again
  velquist.torvane.torvane_hosts:
    name: dev.example.test
    state: absent
  become: true

- name: Several names, in a hosts file of a chroot
  velquist.torvane.torvane_hosts:
    name: "{{ item.name }}"
    address: "{{ item.address }}"
    path: /srv/chroot/etc/hosts
  loop:
    - { name: api.example.test, address: 10.0.0.6 }
    - { name: www.example.test, address: 10.0.0.7 }
'''

RETURN = r'''
code:
  description:
    - What the change came to, as C(torvane-hosts --json) gives it, the same in every language;
      decide by it, not by I(message). One of C(added) (the line was appended), C(in_effect)
      (the mapping takes effect already; nothing written), C(removed), C(not_present) (no line
      names the name; nothing written); on failure C(empty_domain), C(empty_address),
      C(refused_domain), C(refused_address) (the input was refused), C(locked) (another
      program held the file's lock), C(read_failed), C(write_failed), C(rights_refused),
      C(no_agent), C(no_polkit), C(writer_failed) (the privileged writer did not run or
      answer), C(failed) (any other failure); and C(not_installed) when C(torvane-hosts) is not
      installed on the host.
  returned: always
  type: str
  sample: added
message:
  description:
    - What C(torvane-hosts) said, in the language of the target's locale, which the task's
      C(environment) can set; Simplified Chinese under a Chinese locale, English under any
      other. Decide by I(code), not by this text.
  returned: always
  type: str
  sample: "增加域名成功!"
note:
  description:
    - For I(state=present), the note of C(torvane-hosts) on earlier lines that keep the name for
      the other address family (which clients that ask that family first may still use).
    - What became of the file's history, where there is something to say of it, such as that it
      was damaged and set aside and a new one started, or that the change could not be recorded
      in it; the change was made all the same.
  returned: always
  type: str
  sample: ""
removed_lines:
  description:
    - The lines of the file that went, or in check mode would go; each with its number in the
      file before and its text without its line ending. Empty when nothing changed.
  returned: always
  type: list
  elements: dict
  sample: [ { "line": 3, "text": "10.0.0.4\tdev.example.test www.example.test" } ]
added_lines:
  description:
    - The lines that came, or in check mode would come; each with its number in the file after.
  returned: always
  type: list
  elements: dict
  sample:
    - { "line": 3, "text": "10.0.0.4\twww.example.test" }
    - { "line": 9, "text": "10.0.0.5\tdev.example.test" }
rc:
  description: The exit status of C(torvane-hosts), on failure.
  returned: failure
  type: int
  sample: 1
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velquist.torvane.plugins.module_utils.torvane_command import (
    DEFAULT_PATH, command_for, find_program, run_json, succeeded)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            name=dict(type='str', required=True),
            address=dict(type='str'),
            state=dict(type='str', default='present', choices=['present', 'absent']),
            path=dict(type='path', default=DEFAULT_PATH),
        ),
        required_if=[('state', 'present', ['address'])],
        supports_check_mode=True,
    )
    name = module.params['name']
    result = dict(changed=False, code='', message='', note='', removed_lines=[], added_lines=[])

    program = find_program(module, result)
    if module.params['state'] == 'present':
        words = ['add', name, module.params['address']]
    else:
        words = ['remove', name]
    rc, out, err, answer = run_json(
        module, command_for(program, module.params['path'], module.check_mode, words), result)

    result.update(code=answer.get('code', ''), message=answer.get('message', ''),
                  note=answer.get('note', ''),
                  removed_lines=answer.get('before', []), added_lines=answer.get('after', []))
    if not succeeded(rc):
        module.fail_json(msg=result['message'] or err.strip(), rc=rc, stdout=out, stderr=err,
                         **result)
    result['changed'] = bool(answer.get('changed'))
    if module._diff and result['changed']:
        result['diff'] = dict(prepared=answer.get('diff', ''))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
