# The fleet test's record of a run of ansible-playbook: every task's result on every host, whole
# (diffs included, which the builtin callbacks leave out below -vvv), as one JSON document on
# standard output when the run ends.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = '''
    name: fleet_record
    type: stdout
    short_description: every task result of every host as one JSON document
    description:
        - "When the run ends, prints an object whose results hold, for each task on each host,
          the host, the task, the status (ok, failed, unreachable or skipped) and the result."
'''

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'stdout'
    CALLBACK_NAME = 'fleet_record'

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.results = []

    def _record(self, result, status):
        self.results.append(dict(host=result._host.get_name(), task=result._task.get_name(),
                                 status=status, result=result._result))

    def v2_runner_on_ok(self, result):
        self._record(result, 'ok')

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, 'failed')

    def v2_runner_on_unreachable(self, result):
        self._record(result, 'unreachable')

    def v2_runner_on_skipped(self, result):
        self._record(result, 'skipped')

    def v2_playbook_on_stats(self, stats):
        self._display.display(json.dumps(dict(results=self.results), default=str, sort_keys=True))
