#!/usr/bin/env bash
# Our OS layers stand below every subsystem: nothing in src/platform may
# include a header of tasks, scheduler, editor, find, update, cli, instance
# or app.
# Usage: platform_layer.sh <source root>
set -u
root=$1
found=$(grep -rnE '#include +"(tasks|scheduler|editor|find|update|cli|instance|app)/' "$root/src/platform")
if [ -n "$found" ]; then
    echo "src/platform includes a subsystem header:"
    echo "$found"
    exit 1
fi
echo "src/platform includes no subsystem header"
