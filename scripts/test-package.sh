#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installable tool: lints the manual pages, builds the Release tree in
# build-package, makes the Debian package and checks it: its files, lintian,
# the hardening of its binaries, that the binaries extracted from it run and
# give the one version of the project with the licence, that its copyright
# file, change log and news name that version and licence, and that its bash
# completion offers what each program takes.
# Nothing is installed into the system.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/needs.sh
need_packages manpages package screenshot xterm
export LANG=C.UTF-8
failed=0
fail() { echo "test-package: $*" >&2; failed=1; }

for completion in completion/tolvar completion/tolvar-dir; do
    bash -n "$completion" || fail "$completion is no valid bash"
done

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TESTS=OFF -DTOLVAR_WERROR=ON >/dev/null
cmake --build build-package >/dev/null
rm -f build-package/tolvar_*.deb
(cd build-package && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(tolvar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=build-package/tolvar_${version}_amd64.deb
[ -f "$deb" ] || { echo "test-package: no $deb" >&2; exit 1; }

# The pages as they are installed, with the version in their .TH line.
for page in tolvar.1 tolvar-dir.1; do
    built=build-package/man/$page
    report=$(mandoc -Tlint "$built" 2>&1 || true)
    [ -z "$report" ] || fail "mandoc -Tlint $built: $report"
    report=$(groff -man -Tutf8 -ww -z "$built" 2>&1 || true)
    [ -z "$report" ] || fail "groff -man -Tutf8 -ww -z $built: $report"
    grep -q "^\.TH [A-Z-]* 1 [0-9-]* \"tolvar $version\" " "$built" || fail "$built does not name tolvar $version in its .TH line"
done

# The one version, everywhere it is said; the licence where it is named.
[ "$(head -1 packaging/changelog)" = "tolvar ($version) unstable; urgency=medium" ] ||
    fail "packaging/changelog's newest entry is not $version: $(head -1 packaging/changelog)"
grep -m1 '^## ' NEWS.md | grep -q "^## $version " || fail "NEWS.md's newest entry is not $version"
[ "$(head -1 packaging/copyright)" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "packaging/copyright is not in Debian's machine-readable format"
for line in "License: GPL-2.0-or-later" " License version 2 can be found in \"/usr/share/common-licenses/GPL-2\"."; do
    grep -qxF "$line" packaging/copyright || fail "packaging/copyright has no line '$line'"
done

expected='./usr/
./usr/bin/
./usr/bin/tolvar
./usr/bin/tolvar-dir
./usr/share/
./usr/share/bash-completion/
./usr/share/bash-completion/completions/
./usr/share/bash-completion/completions/tolvar
./usr/share/bash-completion/completions/tolvar-dir
./usr/share/doc/
./usr/share/doc/tolvar/
./usr/share/doc/tolvar/NEWS.md
./usr/share/doc/tolvar/README.md
./usr/share/doc/tolvar/changelog.gz
./usr/share/doc/tolvar/copyright
./usr/share/doc/tolvar/docs/
./usr/share/doc/tolvar/docs/development.md
./usr/share/doc/tolvar/docs/reference.md
./usr/share/doc/tolvar/docs/terminals.md
./usr/share/doc/tolvar/docs/tolvar-dir.md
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
    [ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -dc)" = \
        "$(sed "s/@PROJECT_VERSION@/$version/" "man/$page.1")" ] ||
        fail "$page.1.gz is not man/$page.1 with version $version"
done
# The description says what tolvar-dir reads and writes, and find.
description=$(dpkg-deb -f "$deb" Description)
for word in vCard CSV import export find; do
    grep -q "$word" <<<"$description" || fail "the package's description does not name $word"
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
scripts/test-completion-tolvar.sh "$root/usr/share/bash-completion/completions/tolvar" "$root/usr/bin/tolvar" >/dev/null ||
    fail "the packaged bash completion does not offer what tolvar takes"

for program in tolvar tolvar-dir; do
    said=$("$root/usr/bin/$program" --version 2>&1)
    [ "$(head -1 <<<"$said")" = "$program $version" ] ||
        fail "the packaged $program --version does not begin with '$program $version'"
    grep -qx "License GPL-2.0-or-later: GNU GPL version 2 or later" <<<"$said" ||
        fail "the packaged $program --version does not name the licence"
done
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
