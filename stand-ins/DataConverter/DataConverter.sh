#!/usr/bin/env bash
# Stand-in of the image conversion script, called as
#   DataConverter.sh IMAGE <working path>
# It appends its argument count, its arguments and whether
# "<working path>caches/images.json" exists to "<working path>caches/DataConverter.log",
# then exits with the number in "<working path>caches/DataConverter.exit" (0 when absent).
log="${2-}caches/DataConverter.log"
{
    printf 'argc=%s\n' "$#"
    for a in "$@"; do printf 'arg=%s\n' "$a"; done
    if [ -f "${2-}caches/images.json" ]; then echo "images.json=yes"; else echo "images.json=no"; fi
} >> "$log"
code=0
[ -f "${2-}caches/DataConverter.exit" ] && code=$(tr -dc '0-9-' < "${2-}caches/DataConverter.exit")
exit "${code:-0}"
