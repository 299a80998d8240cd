# shellcheck shell=bash
# A fleet of Ansible targets on this machine, for the fleet test and its benchmark: each target
# an sshd of its own on a loopback port, in a mount namespace of its own with its own
# /etc/hosts (a file in its folder, bind-mounted over it) and its own /usr/local/bin (a folder
# of the caller's, with torvane-hosts or without), reached by ansible-playbook with a key,
# known hosts and a configuration in the scratch folder. The machine's own files are never
# touched. A script sources it after testsupport/e2e.sh; run by bash with --inside-target
# FOLDER, it is the inside of a target's namespace instead.
#
#   fleet_can_run          cannot_run unless this machine can hold a fleet (root, the tools)
#   fleet_begin SCRATCH COLLECTIONS
#                          the client key and the known hosts in SCRATCH, and the environment
#                          of ansible-playbook (its configuration, HOME, the recording callback)
#   fleet_start NAME BIN HOSTS
#                          starts target NAME: its folder SCRATCH/NAME with the hosts file
#                          HOSTS, the folder BIN as its /usr/local/bin (and a folder share
#                          beside BIN, if any, as its /usr/local/share), sshd on a free port;
#                          adds the process to started_pids, sets port[NAME] and pid[NAME]
#   fleet_configure FORKS SSH_ARGS GROUP=NAMES...
#                          writes the inventory (each group with the targets NAMES, separated
#                          by spaces) and ansible.cfg, with SSH_ARGS before the fleet's options
#   fleet_play RUN PLAYBOOK ARGS...
#                          runs ansible-playbook on SCRATCH/PLAYBOOK; SCRATCH/RUN.json records
#                          every task's result (callback_plugins/fleet_record.py), status is its
#                          exit status; gives up when there is no record
#   fleet_field RUN FIELD  what fleet_results.py says of the run, a line a host
#   fleet_ssh_options      the options of ssh that reach a target

# --- Inside a target's mount namespace: its files, then sshd -------------------------------
if [[ "${1:-}" == --inside-target ]]; then
    folder=$2
    # An /etc of its own, as each machine has: what a write keeps beside /etc/hosts (the
    # recovery copy of a rewrite in place) must not meet another target's.
    mkdir -p "$folder/etc-upper" "$folder/etc-work" || exit 1
    mount -t overlay overlay \
        -o "lowerdir=/etc,upperdir=$folder/etc-upper,workdir=$folder/etc-work" /etc || exit 1
    # The history beside its hosts file is its own too: none that the machine's /etc holds.
    rm -rf /etc/hosts.torvane-history || exit 1
    mount --bind "$folder/hosts" /etc/hosts || exit 1
    mount --bind "$folder/bin" /usr/local/bin || exit 1
    # The catalogs of the messages, where the programs of /usr/local/bin look for them.
    if [[ -d "$folder/bin/../share" ]]; then
        mount --bind "$folder/bin/../share" /usr/local/share || exit 1
    fi
    # A target "without torvane-hosts" must not find one that the machine has.
    for place in /usr/bin /bin /usr/sbin /sbin /usr/local/sbin; do
        [[ -e "$place/torvane-hosts" && ! -e "$folder/bin/torvane-hosts" ]] &&
            { mount --bind /dev/null "$place/torvane-hosts" || exit 1; }
    done
    # sshd's privilege separation folder, in a /run of the namespace's own.
    mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/sshd || exit 1
    exec /usr/sbin/sshd -D -e -f "$folder/sshd_config" 2>"$folder/sshd.log"
fi

fleet_here="$(dirname "$(realpath "${BASH_SOURCE[0]}")")"
declare -A port pid

fleet_can_run() {
    local tool
    [[ "$(id -u)" == 0 ]] || cannot_run "needs root for mount namespaces and sshd"
    for tool in unshare nsenter mount getent python3 ssh ssh-keygen /usr/sbin/sshd \
        ansible ansible-playbook; do
        command -v "$tool" >/dev/null ||
            cannot_run "'$tool' is not installed (scripts/install-deps --test installs it)"
    done
    unshare -m true 2>/dev/null || cannot_run "'unshare -m' is refused here"
}

fleet_begin() {
    fleet_scratch="$1"
    fleet_collections="$2"
    ssh-keygen -q -t ed25519 -N '' -C torvane-fleet -f "$fleet_scratch/client_key" ||
        give_up "a client key"
    cp "$fleet_scratch/client_key.pub" "$fleet_scratch/authorized_keys"
    : >"$fleet_scratch/known_hosts"
    fleet_ssh_options=(-F /dev/null -i "$fleet_scratch/client_key" -o IdentitiesOnly=yes
        -o UserKnownHostsFile="$fleet_scratch/known_hosts" -o GlobalKnownHostsFile=/dev/null
        -o StrictHostKeyChecking=yes -o BatchMode=yes -o ConnectTimeout=10)
    mkdir "$fleet_scratch/home" "$fleet_scratch/remote-tmp" "$fleet_scratch/local-tmp" \
        "$fleet_scratch/cp"
    export ANSIBLE_CONFIG="$fleet_scratch/ansible.cfg" ANSIBLE_HOME="$fleet_scratch/home"
    export HOME="$fleet_scratch/home" ANSIBLE_NOCOLOR=1 ANSIBLE_STDOUT_CALLBACK=fleet_record
    export ANSIBLE_CALLBACK_PLUGINS="$fleet_here/callback_plugins"
}

fleet_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
fleet_listening() { grep -q "Server listening on 127.0.0.1 port $2" "$1/sshd.log" 2>/dev/null; }
fleet_listening_or_ended() { fleet_listening "$1" "$2" || process_ended "$3"; }

fleet_start() {
    local name="$1" bin="$2" folder="$fleet_scratch/$1" _
    mkdir "$folder"
    printf '%s' "$3" >"$folder/hosts"
    ln -s "$bin" "$folder/bin"
    ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$folder/host_key" || give_up "$name: a host key"
    for _ in 1 2 3; do
        port[$name]=$(fleet_free_port)
        cat >"$folder/sshd_config" <<EOF
Port ${port[$name]}
ListenAddress 127.0.0.1
HostKey $folder/host_key
PidFile none
AuthorizedKeysFile $fleet_scratch/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 100
Subsystem sftp /usr/lib/openssh/sftp-server
EOF
        unshare -m --propagation private bash "$fleet_here/fleet.sh" --inside-target "$folder" &
        pid[$name]=$!
        started_pids+=("${pid[$name]}")
        wait_for fleet_listening_or_ended "$folder" "${port[$name]}" "${pid[$name]}"
        fleet_listening "$folder" "${port[$name]}" && break
        # Another program took the port meanwhile: another one.
        grep -q "Address already in use" "$folder/sshd.log" || break
    done
    fleet_listening "$folder" "${port[$name]}" ||
        give_up "$name: sshd listens on 127.0.0.1 (see $folder/sshd.log)"
    printf '[127.0.0.1]:%s %s\n' "${port[$name]}" "$(cut -d ' ' -f 1,2 "$folder/host_key.pub")" \
        >>"$fleet_scratch/known_hosts"
}

fleet_configure() {
    local forks="$1" ssh_args="$2" group name
    shift 2
    {
        for group in "$@"; do
            echo "[${group%%=*}]"
            for name in ${group#*=}; do echo "$name ansible_port=${port[$name]}"; done
        done
        echo "[all:vars]"
        echo "ansible_host=127.0.0.1"
        echo "ansible_user=root"
        echo "ansible_python_interpreter=/usr/bin/python3"
    } >"$fleet_scratch/inventory"
    cat >"$fleet_scratch/ansible.cfg" <<EOF
[defaults]
inventory = $fleet_scratch/inventory
collections_path = $fleet_collections
remote_tmp = $fleet_scratch/remote-tmp
local_tmp = $fleet_scratch/local-tmp
host_key_checking = True
retry_files_enabled = False
forks = $forks
[ssh_connection]
ssh_args = $ssh_args ${fleet_ssh_options[*]}
control_path_dir = $fleet_scratch/cp
pipelining = True
EOF
}

fleet_play() {
    local run="$1" playbook="$2"
    shift 2
    # Ansible refuses a standard input that is not blocking, as a caller may hand one down.
    ansible-playbook "$fleet_scratch/$playbook" "$@" </dev/null >"$fleet_scratch/$run.json" \
        2>"$fleet_scratch/$run.err"
    status=$?
    python3 "$fleet_here/fleet_results.py" "$fleet_scratch/$run.json" changed >/dev/null ||
        give_up "$run: ansible-playbook gave its results (status $status: $(head -c 600 "$fleet_scratch/$run.err"))"
}

fleet_field() { python3 "$fleet_here/fleet_results.py" "$fleet_scratch/$1.json" "$2"; }
