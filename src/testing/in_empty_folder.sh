#!/bin/sh
# Runs a command in an empty folder of its own in the temporary folder, and fails when the command
# leaves anything there (a log it was not to write, a file it made and did not remove); the folder
# goes all the same.
#   in_empty_folder.sh <command> [arguments...]
folder=$(mktemp -d) || exit 1
cd "$folder" || exit 1
"$@"
status=$?
cd / || exit 1
left=$(ls -A "$folder")
if [ -n "$left" ]; then
    echo "The command left in the folder it ran in:" $left
    [ "$status" -eq 0 ] && status=1
fi
rm -rf "$folder"
exit "$status"
