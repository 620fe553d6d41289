#!/usr/bin/env bash
# Checks both manual pages: groff finds nothing to warn about, man renders
# them, and each lists every message its program writes.
set -euo pipefail
man_dir=$1
fail() {
  echo "manual page test: $*" >&2
  exit 1
}

pellorin_messages=(
  "how to use: (this program) (link to the youtube channel)"
  "That YouTube Channel does not exist"
  "HTTP request failed"
  "Error: text"
  "Error: could not write to ./rss/channels.txt: reason"
  "./rss/channels.txt"
  "Error: Failed writing received data to disk/application"
)
varnosk_messages=(
  "how to use: ./quembry (the youtube video link("
  "HTTP request failed"
  "Error: text"
  "Error: could not write to standard output: reason"
  "Error: Failed writing received data to disk/application"
)

for page in pellorin varnosk; do
  file=$man_dir/$page.1
  warnings=$(groff -ww -z -man "$file" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1:
$warnings"
  text=$(MANWIDTH=200 man -l "$file" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS EXAMPLES ENVIRONMENT CAVEATS; do
    grep -qx "$section" <<<"$text" || fail "$page.1 has no $section section"
  done
  grep -q 'parallel ' <<<"$text" || fail "$page.1 has no example of many runs at once"
  grep -q 'file://' <<<"$text" || fail "$page.1 does not show a file:// link"
  declare -n messages=${page}_messages
  for message in "${messages[@]}"; do
    grep -qF -- "$message" <<<"$text" || fail "$page.1 does not list: $message"
  done
done
echo "manual page test: both pages are clean and complete"
