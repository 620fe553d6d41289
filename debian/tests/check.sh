# The check that both autopkgtests use; sourced, with $work set.
#
# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR COMMAND...
# runs COMMAND in the current folder and compares. EXPECTED_STDERR holds an
# extended regular expression for each line of standard error, one a line.
failures=0

# Whether $work/err has as many lines as the patterns in $1, each matching its own.
err_matches() {
  [ "$(wc -l <"$work/err")" = "$(printf '%s\n' "$1" | wc -l)" ] || return 1
  printf '%s\n' "$1" | {
    n=0
    while IFS= read -r pattern; do
      n=$((n + 1))
      sed -n "${n}p" "$work/err" | grep -qxE "$pattern" || exit 1
    done
  }
}

check() {
  name=$1 status=$2 out=$3 err=$4
  shift 4
  got_status=0
  "$@" >"$work/out" 2>"$work/err" || got_status=$?
  if [ "$got_status" = "$status" ] && [ "$(cat "$work/out")" = "$out" ] &&
    { [ -z "$err" ] && [ ! -s "$work/err" ] || { [ -n "$err" ] && err_matches "$err"; }; }; then
    echo "ok: $name"
  else
    echo "FAILED: $name: status $got_status (expected $status)"
    echo "  stdout: $(cat "$work/out")"
    echo "  stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}

# check_that NAME COMMAND...: COMMAND must succeed.
check_that() {
  name=$1
  shift
  if "$@"; then
    echo "ok: $name"
  else
    echo "FAILED: $name"
    failures=$((failures + 1))
  fi
}

# What the sample pages give. The tests read them from the source tree, where
# they run: a minimal testbed drops /usr/share/doc (dpkg's path-exclude), and
# with it the installed copies.
feed=https://www.youtube.com/feeds/videos.xml?channel_id=UCq0pXy8Zt3kYb2mNwVr5sLe
videos_feed=https://www.youtube.com/feeds/videos.xml?playlist_id=UULFq0pXy8Zt3kYb2mNwVr5sLe
title='How to Sharpen a Hand Plane Blade & Keep It Sharp | Example Workshop'
samples=$(pwd)/examples
installed_samples=/usr/share/doc/pellorin-varnosk/examples

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed"
    exit 1
  fi
  echo "all checks passed"
}
