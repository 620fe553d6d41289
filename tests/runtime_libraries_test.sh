#!/usr/bin/env bash
# Each program given loads libcurl and libc at run time and nothing else:
# loading libstdc++ (with libm and libgcc_s) costs more at every start than
# the search itself, so a standard-library call that needs it must not creep in.
set -euo pipefail
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  if [ "$needed" != "libc.so.6 libcurl.so.4 " ]; then
    echo "$program loads: $needed(only libcurl.so.4 and libc.so.6 are wanted)" >&2
    echo "what it takes from them besides libc and libcurl:" >&2
    nm -D --undefined-only "$program" | grep -v -E '@(GLIBC|CURL)' >&2 || true
    status=1
  fi
done
exit "$status"
