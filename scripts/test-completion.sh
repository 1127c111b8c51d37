#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion for tolvar-dir, called as bash calls it: it offers the
# commands and each command's options that the synopsis of tolvar-dir.1
# gives, nothing after --help or --version, files only where a file goes,
# and the program takes every option it offers.
# Usage: scripts/test-completion.sh COMPLETION-FILE TOLVAR-DIR-BINARY
set -uo pipefail
# shellcheck source=scripts/completion-driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/completion-driver.sh" test-completion _comp_tolvar_dir tolvar-dir "$1" "$2"
touch list.csv contacts.vcf veskaro.dat notes.txt

# The commands and options of the synopsis, sorted as sort sorts them.
commands=$(printf '%s\n' add check edit export find import remove sort -h --help --version | sort | tr '\n' ' ' | sed 's/ $//')
expect "$commands" tolvar-dir ''
declare -A options=(
    [import]="-o --output --force --append --skip-bad --truncate --replace-with --transliterate --format --delimiter --name-column --number-column --header --no-header -h --help"
    [export]="-o --output --force --format --bom -h --help"
    [check]="-h --help"
    [edit]="--truncate --replace-with --transliterate --force -h --help"
    [add]="--truncate --replace-with --transliterate --force -h --help"
    [remove]="--matching --yes --force -h --help"
    [sort]="--force -h --help"
    [find]="--any-case --base-letters --number -h --help"
)
for command in "${!options[@]}"; do
    expect "$(printf '%s\n' ${options[$command]} | sort | tr '\n' ' ' | sed 's/ $//')" tolvar-dir "$command" -
done

# --help and --version take nothing after them; option values are the user's.
expect "" tolvar-dir --version ''
expect "" tolvar-dir --help ''
expect "tab" tolvar-dir import list.csv --delimiter ''
expect "csv vcard" tolvar-dir import list.csv --format ''
expect "vcard" tolvar-dir export --format v
expect "" tolvar-dir remove --matching ''
# Files where a file goes: the CSV or vCard file of import, the directory after add's
# NAME NUMBER, remove's NAME and find's TEXT, the CSV of export -o, also
# after '='.
expect "contacts.vcf list.csv" tolvar-dir import ''
expect "" tolvar-dir import list.csv ''
expect "" tolvar-dir add NAME ''
expect "veskaro.dat" tolvar-dir add NAME 1 ''
expect "veskaro.dat" tolvar-dir remove NAME ''
expect "veskaro.dat" tolvar-dir remove --matching TEXT ''
expect "veskaro.dat" tolvar-dir sort ''
expect "" tolvar-dir find ''
expect "veskaro.dat" tolvar-dir find TEXT ''
expect "" tolvar-dir find TEXT veskaro.dat ''
expect "veskaro.dat" tolvar-dir find --number 555 ''
expect "--base-letters" tolvar-dir find --b
expect "contacts.vcf list.csv" tolvar-dir export -o ''
expect "contacts.vcf list.csv" tolvar-dir export --output=

# Every option offered is one the command takes (with a value where it needs one).
value() {
    case $1 in
        -o | --output) echo out ;;
        --replace-with) echo '?' ;;
        --delimiter) echo ';' ;;
        --name-column) echo 1 ;;
        --number-column) echo 2 ;;
        --matching) echo text ;;
        --format) echo vcard ;;
    esac
}
for command in "${!options[@]}"; do
    for option in $(offered tolvar-dir "$command" -); do
        arguments=("$command" --help "$option")
        [ -n "$(value "$option")" ] && arguments+=("$(value "$option")")
        "$program" "${arguments[@]}" >/dev/null 2>&1 || fail "tolvar-dir ${arguments[*]} is refused"
    done
done

[ "$failed" -eq 0 ] && echo "completion checks passed"
exit "$failed"
