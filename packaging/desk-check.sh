#!/bin/sh
# Runs inside a new Debian 12 root (packaging/check-debs.sh): installs the desk's packages in
# DEB_DIR with apt, as an integrator would on an amd64 laptop, then, from / and with no option
# but the files to read, runs korva-host demo (of one device and of the site), check and test on
# the installed example site with the installed plug-in and the manual page's replay example in
# mode5/, then checks that every installed file the manual page names exists.
# Usage: desk-check.sh DEB_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 DEB_DIR" >&2; exit 2; }
out=/tmp/desk-check.out

fail() {
  cat "$out"
  echo "desk-check: $*" >&2
  exit 1
}

# Each command's output is shown only when it fails.
run() {
  "$@" >"$out" 2>&1 || fail "$* fails (exit $?)"
}

export DEBIAN_FRONTEND=noninteractive
run apt-get install -y -q --no-install-recommends "$1"/*.deb
echo "desk-check: apt-get installed $(cd "$1" && echo *.deb)"

site=/usr/share/korva_f/examples
cd /
run korva-host demo
run korva-host demo --site
grep -q "^demo --site: door on entrance: 20 of 20 rounds completed" "$out" ||
  fail "korva-host demo --site told nothing of the door on its line"
run korva-host check --settings $site/mode5/settings.json
run korva-host check --site $site/site/site.yaml
(cd $site/mode1 && korva-host check --settings settings.json) >"$out" 2>&1 ||
  fail "korva-host check --settings settings.json in $site/mode1 fails (exit $?)"
run korva-host test $site/*/*.test.yaml
grep -q "^PASS " "$out" || fail "korva-host test ran no test"
# The manual page's replay example, from the site's mode5/ folder.
(cd $site/mode5 && korva-host replay --settings settings.json --readings readings.csv) >"$out" 2>&1 ||
  fail "korva-host replay --settings settings.json --readings readings.csv in $site/mode5 fails (exit $?)"
grep -q "alarm raised: " "$out" && grep -q "alarm cleared: " "$out" ||
  fail "the replay of the installed recorded readings raised and cleared no alarm"
echo "desk-check: from /, korva-host demo (and demo --site), check (in mode1/ too), test and replay (in mode5/) of $site pass"

# Paths are written with \- for each hyphen in the page's source.
manual=/usr/share/man/man1/korva-host.1.gz
named=$(zcat $manual | sed 's/\\-/-/g' | grep -o '/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_/]' | sort -u)
[ -n "$named" ] || fail "the manual page names no installed file"
for path in $named; do
  # (debhelper compresses a long document in /usr/share/doc.)
  [ -e "$path" ] || [ -e "$path.gz" ] || fail "the manual page names $path, which no installed package holds"
done
echo "desk-check: every installed file the manual page names is there:" $named
