# A test run of a command (CTest, for scripts/test), sourced after common.sh:
#
#     marked_run <command...>
#
# The command works in a temporary folder (TMPDIR) and a runtime folder (XDG_RUNTIME_DIR) of the
# run's own, and carries the run's mark (QUOR_TEST_RUN) in its environment, which every process
# it starts inherits and every name a test makes in /dev/shm carries. However the run ends (the
# command ends or fails, or this shell gets SIGINT, SIGTERM or SIGHUP), it ends by looking for
# what the command left: such names, anything in the temporary folder, a file system mounted in
# either folder, and processes that carry the mark; each is named, fails the run, and goes
# (src/testing/python/run_leftovers.py). So does a change of a device every user shares
# (/dev/null, /dev/zero, /dev/full: their modes, owners and attributes are noted as the run starts,
# and set back), with the tests during which it changed, as their own checks noted them in the
# file QUOR_TEST_DEVICE_LOG names. Then the run's folder goes. What programs keep in the
# runtime folder lasts the run, as in a user's session. Runs of other clones or users on the
# machine have marks and folders of their own. Other users pass through the temporary folder
# (mode 0711) to folders the tests give them. The run's folder is named by the mark, which is
# short: some messages cut the paths they name.
#
# Afterwards `status` holds the command's exit status, or 1 where something was left. A run ended
# by a signal ends this shell by the same signal once it has looked and cleared. The check gives
# what is still ending `leftovers_grace` seconds (10 unless set).

marked_run() {
    run_job=
    run_root=$(mktemp -d "${TMPDIR:-/tmp}/qrunXXXXXX")
    mark=$(basename "$run_root")
    trap marked_run_end EXIT
    trap 'marked_run_stop INT' INT
    trap 'marked_run_stop TERM' TERM
    trap 'marked_run_stop HUP' HUP
    mkdir -m 0711 "$run_root/tmp"
    mkdir -m 0700 "$run_root/run"
    chmod 0711 "$run_root"
    python3 -B "$root/src/testing/python/run_leftovers.py" --note-devices "$run_root/devices"
    status=0
    # The command runs in a session of its own, in the background: a signal to this shell is
    # taken at once, not once the command has ended, and goes on to the command's whole process
    # group as a terminal's would; the check, in this shell's group, is not hit by it. (Started
    # in the background, the command would ignore SIGINT and SIGQUIT: env sets them back.)
    TMPDIR=$run_root/tmp XDG_RUNTIME_DIR=$run_root/run QUOR_TEST_RUN=$mark \
        QUOR_TEST_DEVICE_LOG=$run_root/devices.log setsid env --default-signal=INT,QUIT "$@" &
    run_job=$!
    wait "$run_job" || status=$?
    marked_run_end
    trap - EXIT INT TERM HUP
}

# Looks for what the run left, clears it, and removes the run's folder; once.
marked_run_end() {
    [ -n "${run_root:-}" ] || return 0
    # A second signal (another ^C) leaves the check to finish; it ignores them too.
    trap '' INT TERM HUP
    python3 -B "$root/src/testing/python/run_leftovers.py" --clear \
        --grace "${leftovers_grace:-10}" --runtime "$run_root/run" \
        --devices "$run_root/devices" --device-log "$run_root/devices.log" "$mark" "$run_root/tmp" ||
        status=1
    rm -rf "$run_root"
    run_root=
}

marked_run_stop() { # <signal>
    trap '' INT TERM HUP
    # The command leads its session's process group; one not yet in it gets the signal alone.
    if [ -n "$run_job" ]; then
        kill -s "$1" -- "-$run_job" 2>/dev/null || kill -s "$1" "$run_job" 2>/dev/null || true
    fi
    status=$((128 + $(kill -l "$1")))
    marked_run_end
    trap - "$1" EXIT
    kill -s "$1" "$$"
}
