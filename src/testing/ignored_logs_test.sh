#!/bin/sh
# The logs the programs write into the folder they run from (the repository's root, when they are
# run as the README says) are no part of the repository: git ignores them.
#   ignored_logs_test.sh <source folder>
cd "$1" || exit 1
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git work tree: nothing to check"
    exit 77
fi
status=0
for name in quor3D.log quorWIN.log derived.log DEBUG.OUT; do
    if ! git check-ignore -q --no-index "$name"; then
        echo "$name is not ignored by git"
        status=1
    fi
done
exit $status
