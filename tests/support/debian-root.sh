#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A fresh Debian 12 root with a package installed the way a user installs it, and a way to run
# a program in it.
#
#   debian-root.sh make ROOT CACHE DEB
#       Makes ROOT anew with mmdebstrap from Debian's own packages, then runs
#       `apt-get install ./NAME.deb` in it. The downloaded packages are kept in CACHE, so that a
#       second run needs no network; the root itself is made fresh every time. Adds the user
#       "essai" (1000:1000), whose home /home/essai is not made.
#   debian-root.sh run ROOT USER:GROUP COMMAND...
#       Runs COMMAND in ROOT as USER:GROUP with /proc, /dev and /sys mounted, in a mount
#       namespace of its own: the mounts go away with the command, however it ends.
set -eu

case "${1:-}" in
make)
    [ $# -eq 4 ] || { echo "usage: $0 make ROOT CACHE DEB" >&2; exit 2; }
    root=$2 cache=$3 deb=$4
    [ -f "$deb" ] || { echo "no package $deb" >&2; exit 2; }
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (package mmdebstrap)" >&2; exit 2; }
    rm -rf "$root"
    mkdir -p "$cache"
    name=$(basename "$deb")
    # The essential packages are kept too (essential/unlink skipped), for the cache.
    mmdebstrap --mode=root --variant=apt --format=directory --skip=essential/unlink \
        --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
        --setup-hook="sync-in '$cache' /var/cache/apt/archives" \
        --customize-hook="copy-in '$deb' /tmp" \
        --customize-hook="chroot \"\$1\" sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$name'" \
        --customize-hook="sync-out /var/cache/apt/archives '$cache'" \
        --customize-hook='echo "essai:x:1000:1000::/home/essai:/bin/sh" >> "$1"/etc/passwd' \
        --customize-hook='echo "essai:x:1000:" >> "$1"/etc/group' \
        bookworm "$root" \
        "deb http://deb.debian.org/debian bookworm main" \
        "deb http://deb.debian.org/debian bookworm-updates main" \
        "deb http://deb.debian.org/debian-security bookworm-security main"
    ;;
run)
    [ $# -ge 4 ] || { echo "usage: $0 run ROOT USER:GROUP COMMAND..." >&2; exit 2; }
    root=$2 user=$3
    shift 3
    exec unshare --mount --propagation private sh -c '
        root=$1 user=$2
        shift 2
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        exec chroot --userspec="$user" "$root" "$@"' sh "$root" "$user" "$@"
    ;;
*)
    echo "usage: $0 make ROOT CACHE DEB | run ROOT USER:GROUP COMMAND..." >&2
    exit 2
    ;;
esac
