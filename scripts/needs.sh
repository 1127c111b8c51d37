# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts: installs the Debian packages the build and the
# tests need when they are missing (we run as root on a fresh machine).
need_packages() {
    local missing=()
    command -v cmake >/dev/null 2>&1 || missing+=(cmake)
    command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    [ -f /usr/include/uuid/uuid.h ] || missing+=(uuid-dev)
    for extra in "$@"; do
        case "$extra" in
            gtest) [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev) ;;
            tmux) command -v tmux >/dev/null 2>&1 || missing+=(tmux) ;;
            strace) command -v strace >/dev/null 2>&1 || missing+=(strace) ;;
            vterm) [ -f /usr/include/vterm.h ] || missing+=(libvterm-dev) ;;
            vobject) /usr/bin/python3 -c 'import vobject' >/dev/null 2>&1 || missing+=(python3-vobject) ;;
            khard) [ -x /usr/bin/khard ] || missing+=(khard) ;;
            xterm) { command -v xterm && command -v Xvfb && command -v xdotool; } >/dev/null 2>&1 ||
                missing+=(xterm xvfb xdotool) ;;
            manpages) { command -v mandoc && command -v groff; } >/dev/null 2>&1 || missing+=(mandoc groff) ;;
            package) { command -v lintian && command -v hardening-check && command -v dpkg-shlibdeps &&
                command -v objdump; } >/dev/null 2>&1 || missing+=(lintian devscripts dpkg-dev binutils)
                [ -f /usr/share/bash-completion/bash_completion ] || missing+=(bash-completion) ;;
            clang-tidy) { command -v clang-tidy && command -v run-clang-tidy; } >/dev/null 2>&1 || missing+=(clang-tidy) ;;
            screenshot) { command -v xwd && [ -x /usr/bin/convert ]; } >/dev/null 2>&1 || missing+=(x11-apps imagemagick) ;;
        esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        echo "missing packages: ${missing[*]} (install them with apt-get as root)" >&2
        exit 1
    fi
    echo "installing ${missing[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}
