#!/usr/bin/env bash
# Every thread the program starts has an owner that joins it, and the program
# ends by returning from main: no detached thread and no abrupt exit in src.
# Usage: owned_threads.sh <source root>
set -u
root=$1
found=$(grep -rnE '\.detach\(\)|_Exit\b|quick_exit\b' "$root/src")
if [ -n "$found" ]; then
    echo "src detaches a thread or ends the process abruptly:"
    echo "$found"
    exit 1
fi
echo "src detaches no thread and has no abrupt exit"
