#!/usr/bin/env bash
# The collection as Ansible reads it: ansible-doc shows torvane_hosts with its options, examples
# and return values; the documentation parses with the fields that Ansible's modules carry; the
# examples are tasks that a playbook takes; the module compiles with the target's python3.
#
# Usage: module_doc_test.sh COLLECTIONS   (the folder that holds ansible_collections/)
# Where ansible-core is missing it exits 77, or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

collections=$(realpath "${1:?usage: module_doc_test.sh COLLECTIONS}")
readonly module=velquist.torvane.torvane_hosts
for tool in ansible-doc ansible-playbook python3; do
    command -v "$tool" >/dev/null ||
        cannot_run "'$tool' is not installed (scripts/install-deps --test installs it)"
done
scratch=$(mktemp -d -t torvane-module-doc.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_HOME="$scratch" HOME="$scratch"
export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false

ansible-doc "$module" >"$scratch/doc.txt" 2>"$scratch/doc.err"
# ansible-core 2.14 heads the page "> VELQUIST.TORVANE.TORVANE_HOSTS (path)", 2.19 "> MODULE velquist.torvane.torvane_hosts (path)".
check "ansible-doc shows the module (status $?)" grep -qiE "^> (MODULE )?velquist\.torvane\.torvane_hosts " \
    "$scratch/doc.txt"
for part in "Makes sure that the hosts file" "= name" "- address" "- state" "- path" "EXAMPLES:" "RETURN VALUES:" \
    "check_mode" "diff_mode" "removed_lines" "added_lines"; do
    check "  it shows '$part'" grep -qF -- "$part" "$scratch/doc.txt"
done
check "  without warnings" test ! -s "$scratch/doc.err"

ansible-doc --json "$module" >"$scratch/doc.json"
fields_right() {
    python3 - "$scratch/doc.json" "$module" <<'PYTHON'
import json
import sys

doc = json.load(open(sys.argv[1]))[sys.argv[2]]
options = doc['doc']['options']
assert sorted(options) == ['address', 'name', 'path', 'state'], sorted(options)
assert options['name']['required'] and options['name']['type'] == 'str'
assert options['state']['choices'] == ['present', 'absent'] and options['state']['default'] == 'present'
assert options['path']['type'] == 'path' and options['path']['default'] == '/etc/hosts'
assert doc['doc']['attributes']['check_mode']['support'] == 'full'
assert doc['doc']['attributes']['diff_mode']['support'] == 'full'
assert {'message', 'note', 'removed_lines', 'added_lines'} <= set(doc['return'])
assert doc['examples'].strip()
PYTHON
}
check "the documentation has the options, attributes and return values" fields_right

# The examples as the tasks of a play.
python3 - "$scratch/doc.json" "$module" >"$scratch/examples.yml" <<'PYTHON'
import json
import sys

examples = json.load(open(sys.argv[1]))[sys.argv[2]]['examples']
print('- hosts: localhost\n  gather_facts: false\n  tasks:')
for line in examples.strip('\n').split('\n'):
    print('    ' + line if line else '')
PYTHON
syntax_right() { ansible-playbook --syntax-check -i localhost, "$1" >/dev/null; }
check "the examples are tasks of a playbook" syntax_right "$scratch/examples.yml"

check "the module compiles with python3" python3 -m py_compile \
    "$collections/ansible_collections/velquist/torvane/plugins/modules/torvane_hosts.py"

((failures == 0))
