#!/usr/bin/env bash
# Installs the build into scratch DESTDIRs, once under the configured prefix
# and once under another, and checks that the programs and their manual pages
# land where they should, that nothing else does, and that the programs run.
# Then runs the README's CMake install into a home and its uninstall, as
# written, and checks that man finds the pages through PATH alone.
# Arguments: the source folder, the build folder, the configured prefix, the
# bin and man folders below the prefix, and the cmake that made the build.
set -euo pipefail
source_dir=$1 build=$2 configured_prefix=$3 bindir=$4 mandir=$5 cmake=$6

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

check_install() {
  local root=$1 prefix=$2
  local expected="$prefix/$bindir/pellorin
$prefix/$bindir/varnosk
$prefix/$mandir/man1/pellorin.1
$prefix/$mandir/man1/varnosk.1"
  local landed
  landed=$(cd "$root" && find . -type f | sed 's/^\.//' | sort)
  [ "$landed" = "$(sort <<<"$expected")" ] || fail "installed files under $prefix:
$landed"
  for page in pellorin varnosk; do
    cmp -s "$root$prefix/$mandir/man1/$page.1" "$source_dir/man/$page.1" || fail "$page.1 differs"
  done
  local status=0
  "$root$prefix/$bindir/pellorin" 2>"$stage/err" || status=$?
  [ "$status" = 1 ] || fail "installed pellorin without arguments ended with $status"
  [ "$(cat "$stage/err")" = "how to use: (this program) (link to the youtube channel)" ] ||
    fail "installed pellorin said: $(cat "$stage/err")"
  status=0
  "$root$prefix/$bindir/varnosk" 2>"$stage/err" || status=$?
  [ "$status" = 1 ] || fail "installed varnosk without arguments ended with $status"
}

DESTDIR=$stage/configured "$cmake" --install "$build" >/dev/null
check_install "$stage/configured" "$configured_prefix"

DESTDIR=$stage/other "$cmake" --install "$build" --prefix /opt/feeds >/dev/null
check_install "$stage/other" /opt/feeds
# The README's install and uninstall, each a block of its own, run in a
# folder whose build/ is this build, for a user whose home is a scratch folder.
install_line=$("$source_dir/tools/readme-block" '## Install' 4 "$source_dir/README.md")
uninstall_line=$("$source_dir/tools/readme-block" '## Install' 5 "$source_dir/README.md")
mkdir -p "$stage/user/home"
ln -s "$build" "$stage/user/build"
home=$stage/user/home
(cd "$stage/user" && HOME=$home sh -c "$install_line") >/dev/null
check_install "$home" /.local
for page in pellorin varnosk; do
  found=$(cd "$stage/user" && env -u MANPATH HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" man -w "$page")
  [ "$found" = "$home/.local/$mandir/man1/$page.1" ] || fail "man found $page at: $found"
done
(cd "$stage/user" && HOME=$home sh -c "$uninstall_line")
left=$(find "$home" -type f)
[ -z "$left" ] || fail "the README's uninstall left: $left"
echo "install test: both installs, and the README's install and uninstall, are as expected"
