#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installable tool: lints the manual pages, builds the Release tree in
# build-package, makes the Debian package and checks it: its files, lintian,
# the hardening of its binaries, that the binaries extracted from it run, and
# that its bash completion offers what tolvar-dir takes.
# Nothing is installed into the system.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages manpages package screenshot xterm
export LANG=C.UTF-8
failed=0
fail() { echo "test-package: $*" >&2; failed=1; }

for page in man/tolvar.1 man/tolvar-dir.1; do
    report=$(mandoc -Tlint "$page" 2>&1 || true)
    [ -z "$report" ] || fail "mandoc -Tlint $page: $report"
    report=$(groff -man -Tutf8 -ww -z "$page" 2>&1 || true)
    [ -z "$report" ] || fail "groff -man -Tutf8 -ww -z $page: $report"
done

bash -n completion/tolvar-dir || fail "completion/tolvar-dir is no valid bash"

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DTOLVAR_WERROR=ON >/dev/null
cmake --build build-package >/dev/null
rm -f build-package/tolvar_*.deb
(cd build-package && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(tolvar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=build-package/tolvar_${version}_amd64.deb
[ -f "$deb" ] || { echo "test-package: no $deb" >&2; exit 1; }

expected='./usr/
./usr/bin/
./usr/bin/tolvar
./usr/bin/tolvar-dir
./usr/share/
./usr/share/bash-completion/
./usr/share/bash-completion/completions/
./usr/share/bash-completion/completions/tolvar-dir
./usr/share/doc/
./usr/share/doc/tolvar/
./usr/share/doc/tolvar/README.md
./usr/share/doc/tolvar/changelog.gz
./usr/share/doc/tolvar/copyright
./usr/share/doc/tolvar/examples/
./usr/share/doc/tolvar/examples/veskaro.csv
./usr/share/man/
./usr/share/man/man1/
./usr/share/man/man1/tolvar-dir.1.gz
./usr/share/man/man1/tolvar.1.gz'
listed=$(dpkg-deb -c "$deb" | awk '{print $6}' | sort)
[ "$listed" = "$expected" ] || fail "dpkg-deb -c lists other files:
$(diff <(echo "$expected") <(echo "$listed") || true)"
for field in "Section: utils" "Maintainer: " "Depends: libc6" "Description: "; do
    dpkg-deb -f "$deb" | grep -q "^$field" || fail "the control file has no '$field'"
done
# tolvar-dir's card UIDs come from libuuid, which the package must bring.
dpkg-deb -f "$deb" Depends | grep -q 'libuuid1' || fail "Depends does not name libuuid1: $(dpkg-deb -f "$deb" Depends)"
for page in tolvar tolvar-dir; do
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -dc)" = "$(cat "man/$page.1")" ] ||
        fail "$page.1.gz is not man/$page.1"
done

# No error and no warning; the README lists a warning that has to stay.
report=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$report" ] || fail "lintian: $report"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for binary in "$root/usr/bin/tolvar" "$root/usr/bin/tolvar-dir"; do
    # Debian 12's C start files carry no control-flow property note, so no
    # binary linked there shows one; the protection's own instructions are
    # checked instead.
    hardening-check --nocfprotection "$binary" >/dev/null 2>&1 ||
        fail "hardening-check: $(hardening-check --nocfprotection "$binary" 2>&1)"
    [ "$(objdump -d "$binary" | grep -c endbr64)" -gt 0 ] || fail "$binary has no -fcf-protection landing pads"
done

scripts/test-completion.sh "$root/usr/share/bash-completion/completions/tolvar-dir" "$root/usr/bin/tolvar-dir" >/dev/null ||
    fail "the packaged bash completion does not offer what tolvar-dir takes"

[ "$("$root/usr/bin/tolvar-dir" --version 2>&1)" = "tolvar-dir $version" ] ||
    fail "the packaged tolvar-dir --version does not print 'tolvar-dir $version'"
work="$root/work"
mkdir "$work"
(cd "$work" && "$root/usr/bin/tolvar-dir" import "$root/usr/share/doc/tolvar/examples/veskaro.csv" >/dev/null) ||
    fail "the packaged tolvar-dir does not import the packaged sample"
# A name holding berg is listed once on the result rows, which end in CR LF;
# the blanks after the line answer the page stops.
matches=$(grep -ci berg sample/veskaro.csv)
listed=$(cd "$work" && printf 'berg\r%1000s' '' | "$root/usr/bin/tolvar" | iconv -f CP437 -t UTF-8 |
    grep -ci '^.*berg.*  .*'$'\r''$' || true)
[ "$listed" = "$matches" ] || fail "the packaged tolvar listed $listed entries holding berg, the sample has $matches"

shot="$root/screen.png"
scripts/screenshot.sh "$shot" >/dev/null || fail "scripts/screenshot.sh failed"
if [ -f "$shot" ]; then
    [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is no PNG"
    [ "$(stat -c %s "$shot")" -lt 102400 ] || fail "the screenshot is 100 KB or more"
fi

[ "$failed" -eq 0 ] && echo "package checks passed: $deb"
exit "$failed"
