# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Drives a bash completion function as bash calls it, for the completion
# checks. Sourced with the check's name, the completion function, the
# command word, the completion file and the program:
#   source scripts/completion-driver.sh NAME FUNCTION COMMAND COMPLETION-FILE PROGRAM
# It sets completion, program and failed, gives fail, offered and expect,
# and leaves the caller in a fresh folder removed on exit.
check_name=$1
completion_function=$2
completion_command=$3
completion=$(realpath "$4")
# shellcheck disable=SC2034 # program is for the sourcing check
program=$(realpath "$5")
# failed is what the sourcing check exits with.
failed=0
# shellcheck disable=SC2034
fail() { echo "$check_name: $*" >&2; failed=1; }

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
    "$completion_function" "$completion_command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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
