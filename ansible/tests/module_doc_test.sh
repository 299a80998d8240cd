#!/usr/bin/env bash
# The collection as Ansible reads it: ansible-doc shows each module (torvane_hosts,
# torvane_hosts_set) with its options, examples and return values; the documentation parses with
# the fields that Ansible's modules carry; the examples are tasks that a playbook takes; the
# modules and what they share compile with the target's python3.
#
# Usage: module_doc_test.sh COLLECTIONS   (the folder that holds ansible_collections/)
# Where ansible-core is missing it exits 77, or fails when CI is set.

# shellcheck source-path=SCRIPTDIR source=../../testsupport/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testsupport/e2e.sh" || exit 1
set -u

collections=$(realpath "${1:?usage: module_doc_test.sh COLLECTIONS}")
for tool in ansible-doc ansible-playbook python3; do
    command -v "$tool" >/dev/null ||
        cannot_run "'$tool' is not installed (scripts/install-deps --test installs it)"
done
scratch=$(mktemp -d -t torvane-module-doc.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_HOME="$scratch" HOME="$scratch"
export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false

readonly collection=velquist.torvane
# What each module's page shows.
declare -A shows=(
    [torvane_hosts]="Makes sure that the hosts file|= name|- address|- state|- path|removed_lines|added_lines"
    [torvane_hosts_set]="Makes sure that a set of mappings|= name|- mappings|= domain|= address|- state|- path|steps|set_loaded|switched_off"
)
for module in torvane_hosts torvane_hosts_set; do
    # Ansible refuses a standard input that is not blocking, as a caller may hand one down.
    ansible-doc "$collection.$module" </dev/null >"$scratch/$module.txt" 2>"$scratch/$module.err"
    # ansible-core 2.14 heads the page "> VELQUIST.TORVANE.TORVANE_HOSTS (path)", 2.19 "> MODULE velquist.torvane.torvane_hosts (path)".
    check "ansible-doc shows $module (status $?)" grep -qiE "^> (MODULE )?velquist\.torvane\.$module " \
        "$scratch/$module.txt"
    IFS='|' read -r -a parts <<<"${shows[$module]}"
    for part in "${parts[@]}" "EXAMPLES:" "RETURN VALUES:" "check_mode" "diff_mode"; do
        check "  it shows '$part'" grep -qF -- "$part" "$scratch/$module.txt"
    done
    check "  without warnings" test ! -s "$scratch/$module.err"
done

ansible-doc --json "$collection.torvane_hosts" "$collection.torvane_hosts_set" </dev/null \
    >"$scratch/doc.json"
fields_right() {
    python3 - "$scratch/doc.json" "$collection" <<'PYTHON'
import json
import sys

docs = json.load(open(sys.argv[1]))
hosts = docs[sys.argv[2] + '.torvane_hosts']
options = hosts['doc']['options']
assert sorted(options) == ['address', 'name', 'path', 'state'], sorted(options)
assert options['name']['required'] and options['name']['type'] == 'str'
assert options['state']['choices'] == ['present', 'absent'] and options['state']['default'] == 'present'
assert options['path']['type'] == 'path' and options['path']['default'] == '/etc/hosts'
assert {'message', 'note', 'removed_lines', 'added_lines'} <= set(hosts['return'])

sets = docs[sys.argv[2] + '.torvane_hosts_set']
options = sets['doc']['options']
assert sorted(options) == ['mappings', 'name', 'path', 'state'], sorted(options)
assert options['name']['required'] and options['name']['type'] == 'str'
# Quoted in the YAML: a bare on and off would be true and false.
assert options['state']['choices'] == ['on', 'off', 'used', 'absent'], options['state']['choices']
assert 'default' not in options['state'] or options['state']['default'] is None
assert options['mappings']['type'] == 'list' and options['mappings']['elements'] == 'dict'
pair = options['mappings']['suboptions']
assert sorted(pair) == ['address', 'domain'] and all(pair[k]['required'] for k in pair)
assert options['path']['type'] == 'path' and options['path']['default'] == '/etc/hosts'
assert {'code', 'message', 'note', 'steps'} <= set(sets['return'])
assert {'command', 'changed', 'code', 'removed_lines', 'added_lines'} <= set(sets['return']['steps']['contains'])
for code in ('set_loaded', 'switched_on', 'switched_off', 'set_deleted', 'in_effect', 'not_present',
             'no_such_set', 'refused_set_name', 'refused_line', 'broken_sets', 'set_conflict',
             'not_installed'):
    assert 'C(%s)' % code in ' '.join(sets['return']['code']['description']), code

for doc in (hosts, sets):
    assert doc['doc']['attributes']['check_mode']['support'] == 'full'
    assert doc['doc']['attributes']['diff_mode']['support'] == 'full'
    assert doc['examples'].strip()
PYTHON
}
check "the documentation has the options, attributes and return values" fields_right

# The examples of both modules as the tasks of one play.
python3 - "$scratch/doc.json" >"$scratch/examples.yml" <<'PYTHON'
import json
import sys

print('- hosts: localhost\n  gather_facts: false\n  tasks:')
for doc in json.load(open(sys.argv[1])).values():
    for line in doc['examples'].strip('\n').split('\n'):
        print('    ' + line if line else '')
PYTHON
syntax_right() { ansible-playbook --syntax-check -i localhost, "$1" </dev/null >/dev/null; }
check "the examples are tasks of a playbook" syntax_right "$scratch/examples.yml"

plugins=$collections/ansible_collections/velquist/torvane/plugins
check "the modules and what they share compile with python3" python3 -m py_compile \
    "$plugins/modules/torvane_hosts.py" "$plugins/modules/torvane_hosts_set.py" \
    "$plugins/module_utils/torvane_command.py"

((failures == 0))
