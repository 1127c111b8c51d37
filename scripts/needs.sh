# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts: installs the Debian packages the build and the
# tests need when they are missing (we run as root on a fresh machine).
need_packages() {
    local missing=()
    command -v cmake >/dev/null 2>&1 || missing+=(cmake)
    command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    [ -f /usr/include/uuid/uuid.h ] || missing+=(uuid-dev)
    [ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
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
            # The Linux console tests: a virtual machine with Debian's kernel,
            # a static busybox, setfont, and the console fonts they load.
            console) { command -v qemu-system-x86_64 && command -v cpio && command -v setfont; } >/dev/null 2>&1 ||
                missing+=(qemu-system-x86 cpio kbd)
                command -v modinfo >/dev/null 2>&1 || missing+=(kmod)
                # A static busybox is one ldd refuses (a pipe into grep would fail under pipefail).
                { [ -x /bin/busybox ] && ! ldd /bin/busybox >/dev/null 2>&1; } || missing+=(busybox-static)
                compgen -G "/boot/vmlinuz-*" >/dev/null || missing+=(linux-image-amd64)
                [ -f /usr/share/consolefonts/default8x16.psf.gz ] || missing+=(console-data)
                [ -f /usr/share/consolefonts/Uni2-Fixed16.psf.gz ] || missing+=(console-setup-linux) ;;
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
