#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion for tolvar, called as bash calls it: it offers tolvar's
# options as the first word and nothing else (no file names: tolvar reads
# none), and tolvar answers each option it offers with status 0, making
# no file.
# Usage: scripts/test-completion-tolvar.sh COMPLETION-FILE TOLVAR-BINARY
set -uo pipefail
completion=$(realpath "$1")
program=$(realpath "$2")
failed=0
fail() { echo "test-completion-tolvar: $*" >&2; failed=1; }

# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$completion"

# The words offered for a command line whose last word is being completed,
# sorted, one line.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _comp_tolvar tolvar "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    [ "$got" = "$want" ] || fail "'$*' offers '$got', not '$want'"
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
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
