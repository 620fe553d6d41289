#!/usr/bin/env bash
# Checks both manual pages: groff finds nothing to warn about; rendered at 80
# columns no line is wider; the sections come in the usual order; SEE ALSO
# is sorted by section, then by name; the header names the project's
# version; SYNOPSIS gives the same forms as the program's --help; and each
# page lists every message its program writes, unbroken by a hyphen at 80
# columns, so that text copied from the page is what the program prints.
# Arguments: the folder of the pages, the project's version, and the folder
# of the built programs.
set -euo pipefail
man_dir=$1 version=$2 program_dir=$3
fail() {
  echo "manual page test: $*" >&2
  exit 1
}

section_order=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS ENVIRONMENT FILES NOTES CAVEATS EXAMPLES
  "SEE ALSO")
required=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS ENVIRONMENT CAVEATS EXAMPLES "SEE ALSO")

pellorin_messages=(
  "how to use: (this program) (link to the youtube channel)"
  "pellorin: unknown option: argument; see pellorin --help"
  "pellorin: give at most one of --videos, --shorts and --live, before the link; see pellorin --help"
  "pellorin: option takes one link; see pellorin --help"
  "pellorin: option applies to a channel, and the link is a playlist's; see pellorin --help"
  "That YouTube Channel does not exist"
  "HTTP request failed"
  "Error: text"
  "Error: the page is larger than 64 MiB"
  "Error: could not write to ./rss/channels.txt: reason"
  "Error: the site answered with its cookie consent page, not the page asked for"
  "Error: the site refuses requests from this address for now (too many requests); try again later"
  "The folder folder is missing: mkdir folder makes it"
  "Error: could not cut ./rss/channels.txt back: reason; it may now end in part of a line"
  "Error: could not write to standard output: reason"
  "./rss/channels.txt"
  "Error: Failed writing received data to disk/application"
)
varnosk_messages=(
  "how to use: ./quembry (the youtube video link("
  "Error: the site answered with its cookie consent page, not the page asked for"
  "Error: the site refuses requests from this address for now (too many requests); try again later"
  "varnosk: unknown option: argument; see varnosk --help"
  "HTTP request failed"
  "Error: text"
  "Error: the page is larger than 64 MiB"
  "Error: could not write to standard output: reason"
  "Error: Failed writing received data to disk/application"
)

for page in pellorin varnosk; do
  file=$man_dir/$page.1
  warnings=$(groff -ww -z -man "$file" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1:
$warnings"
  grep -q "^\.TH [A-Z]* 1 [0-9-]* \"$page $version\" " "$file" || fail "$page.1's header does not name $page $version"

  # Rendered in ASCII, so that a character is a byte: in a UTF-8 locale groff
  # may hyphenate with a three-byte hyphen, and awk counts bytes.
  narrow=$(LC_ALL=C MANWIDTH=80 man -l "$file" 2>/dev/null | col -bx)
  wide=$(awk 'length > 80' <<<"$narrow")
  [ -z "$wide" ] || fail "$page.1 has lines wider than 80 columns:
$wide"

  sections=$(grep -E '^[A-Z][A-Z ]+$' <<<"$narrow")
  for section in "${required[@]}"; do
    grep -qx "$section" <<<"$sections" || fail "$page.1 has no $section section"
  done
  ordered=$(for section in "${section_order[@]}"; do grep -x "$section" <<<"$sections" || true; done)
  [ "$sections" = "$ordered" ] || fail "$page.1's sections are not in the usual order:
$sections"

  # The help's "Usage:" and "or:" lines, and the lines of SYNOPSIS.
  synopsis=$(sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' <<<"$narrow" | sed '1d;$d;s/^ *//;/^$/d')
  usage=$("$program_dir/$page" --help | sed -n 's/^Usage: //p;s/^  or:  //p')
  [ "$synopsis" = "$usage" ] || fail "$page.1's SYNOPSIS and $page --help differ:
$synopsis
--
$usage"

  see_also=$(sed -n '/^SEE ALSO$/,$p' <<<"$narrow" | sed '1d' | grep -oE '[a-z0-9_.-]+\([0-9]\)')
  [ -n "$see_also" ] || fail "$page.1's SEE ALSO names no page"
  sorted=$(sort -t '(' -k2,2n -k1,1 <<<"$see_also")
  [ "$see_also" = "$sorted" ] || fail "$page.1's SEE ALSO is not sorted by section, then name:
$see_also"

  # Justification may widen any space, so runs of spaces count as one.
  text=$(MANWIDTH=200 man -l "$file" 2>/dev/null | col -bx | tr -s " ")
  grep -q 'parallel ' <<<"$text" || fail "$page.1 has no example of many runs at once"
  grep -q "file:///usr/share/doc/pellorin-varnosk/examples/" <<<"$text" ||
    fail "$page.1 does not show the installed sample pages"
  # At 80 columns in UTF-8, where groff would hyphenate with U+2010, and with
  # the lines joined: a message broken across lines only by a space is whole.
  utf8=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | col -bx)
  hyphenated=$(grep -n $'\u2010' <<<"$utf8" || true)
  [ -z "$hyphenated" ] || fail "$page.1 hyphenates words at 80 columns:
$hyphenated"
  joined=$(tr -s ' \n' '  ' <<<"$utf8")
  declare -n messages=${page}_messages
  for message in "${messages[@]}"; do
    grep -qF -- "$message" <<<"$text" || fail "$page.1 does not list: $message"
    grep -qF -- "$message" <<<"$joined" || fail "$page.1 breaks at 80 columns: $message"
  done
done
echo "manual page test: both pages are clean and complete"
