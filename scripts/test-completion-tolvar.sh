#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion for tolvar, called as bash calls it: it offers tolvar's
# options as the first word and nothing else (no file names: tolvar reads
# none), and tolvar answers each option it offers with status 0, making
# no file.
# Usage: scripts/test-completion-tolvar.sh COMPLETION-FILE TOLVAR-BINARY
set -uo pipefail
# shellcheck source=scripts/completion-driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/completion-driver.sh" test-completion-tolvar _comp_tolvar tolvar "$1" "$2"
touch veskaro.dat list.csv

expect "$(printf '%s\n' -h --help --version | sort | tr '\n' ' ' | sed 's/ $//')" tolvar ''
expect "--help --version" tolvar --
expect "--version" tolvar --v
expect "" tolvar ves
expect "" tolvar --help ''
expect "" tolvar --version ''

empty=$(mktemp -d)
for option in $(offered tolvar ''); do
    (cd "$empty" && "$program" "$option" >/dev/null 2>&1) || fail "tolvar $option is refused"
done
[ -z "$(ls -A "$empty")" ] || fail "an offered option made a file: $(ls -A "$empty")"
rm -rf "$empty"

[ "$failed" -eq 0 ] && echo "tolvar completion checks passed"
exit "$failed"
