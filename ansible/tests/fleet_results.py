#!/usr/bin/env python3
"""What a run of ansible-playbook did on each host, from the record of fleet_record.py.

Prints one line a host, sorted by name: "HOST<TAB>VALUE", line breaks in VALUE as "\\n".
FIELD is one of
    changed   1 when any task or loop item changed (or, in check mode, would change), else 0
    failed    1 when any task or loop item failed, else 0
    msg       the message of the first failure, else empty
    code      the codes of the tasks and loop items, in order, joined by commas
    diff      the diffs that the tasks showed, joined

Usage: fleet_results.py RUN.json FIELD
"""

import json
import sys


def items(result):
    """The results of a task's loop items, or the task's result."""
    return result.get('results') or [result]


def diffs(item):
    diff = item.get('diff') or []
    for part in diff if isinstance(diff, list) else [diff]:
        if part.get('prepared'):
            yield part['prepared']


def main():
    with open(sys.argv[1], encoding='utf-8') as run_file:
        run = json.load(run_file)
    field = sys.argv[2]
    hosts = {}
    for entry in run['results']:
        seen = hosts.setdefault(entry['host'],
                                {'changed': 0, 'failed': 0, 'msg': '', 'code': '', 'diff': ''})
        result = entry['result']
        if entry['status'] in ('failed', 'unreachable'):
            seen['failed'] = 1
            seen['msg'] = seen['msg'] or str(result.get('msg', ''))
        for item in items(result):
            seen['changed'] |= 1 if item.get('changed') else 0
            if 'code' in item:
                seen['code'] += (',' if seen['code'] else '') + str(item['code'])
            seen['diff'] += ''.join(diffs(item))
    for host in sorted(hosts):
        print('%s\t%s' % (host, str(hosts[host][field]).replace('\n', '\\n')))


if __name__ == '__main__':
    main()
