#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Debian 12 roots made with mmdebstrap from Debian's own packages: one that builds the source
# package, one where the package is installed the way a user installs it; and a way to run a
# program in them. The downloaded packages are kept in CACHE, so that a second run needs no
# network.
#
#   debian-root.sh build-root ROOT CACHE SOURCE
#       Makes ROOT with build-essential and the Build-Depends of SOURCE/debian/control, nothing
#       else (`apt-get build-dep`), and the user "builder" (1000:1000). The root is kept and made
#       again only when debian/control changes.
#   debian-root.sh build ROOT SOURCE OUT
#       Copies the files of SOURCE that git knows (tracked, or new and not ignored) into the
#       build root, builds the source and binary packages there with `dpkg-buildpackage -us -uc`
#       as "builder", and puts what it made into OUT (made anew). DEB_BUILD_OPTIONS passes on.
#   debian-root.sh make ROOT CACHE DEB [PACKAGE...]
#       Makes ROOT anew, then runs `apt-get install ./NAME.deb PACKAGE...` in it. Adds the user
#       "essai" (1000:1000), whose home /home/essai is not made.
#   debian-root.sh run ROOT USER:GROUP COMMAND...
#       Runs COMMAND in ROOT as USER:GROUP with /proc, /dev and /sys mounted, in a mount
#       namespace of its own: the mounts go away with the command, however it ends.
#   debian-root.sh mounted ROOT COMMAND...
#       Runs COMMAND on the host while ROOT has /proc, /dev and /sys mounted the same way (for a
#       tool that chroots into ROOT itself, as autopkgtest's chroot runner does).
set -eu

mirrors() {
    echo "deb http://deb.debian.org/debian bookworm main"
    echo "deb http://deb.debian.org/debian bookworm-updates main"
    echo "deb http://deb.debian.org/debian-security bookworm-security main"
}

case "${1:-}" in
build-root)
    [ $# -eq 4 ] || { echo "usage: $0 build-root ROOT CACHE SOURCE" >&2; exit 2; }
    root=$2 cache=$3 source=$4
    [ -f "$source/debian/control" ] || { echo "no $source/debian/control" >&2; exit 2; }
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (package mmdebstrap)" >&2; exit 2; }
    stamp=$(sha256sum <"$source/debian/control" | cut -d' ' -f1)
    if [ -f "$root/.orvane-build-deps" ] && [ "$(cat "$root/.orvane-build-deps")" = "$stamp" ]; then
        echo "build root up to date with debian/control"
        exit 0
    fi
    rm -rf "$root"
    mkdir -p "$cache"
    # The buildd variant is the essential packages and build-essential.
    # shellcheck disable=SC2046
    mmdebstrap --mode=root --variant=buildd --format=directory --skip=essential/unlink \
        --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
        --setup-hook="sync-in '$cache' /var/cache/apt/archives" \
        --customize-hook='mkdir -p "$1"/tmp/deps' \
        --customize-hook="copy-in '$source/debian' /tmp/deps" \
        --customize-hook='chroot "$1" sh -c "DEBIAN_FRONTEND=noninteractive apt-get build-dep -y /tmp/deps"' \
        --customize-hook='rm -rf "$1"/tmp/deps' \
        --customize-hook="sync-out /var/cache/apt/archives '$cache'" \
        --customize-hook='chroot "$1" apt-get clean' \
        --customize-hook='echo "builder:x:1000:1000::/build:/bin/sh" >> "$1"/etc/passwd' \
        --customize-hook='echo "builder:x:1000:" >> "$1"/etc/group' \
        bookworm "$root" "$(mirrors)"
    echo "$stamp" >"$root/.orvane-build-deps"
    ;;
build)
    [ $# -eq 4 ] || { echo "usage: $0 build ROOT SOURCE OUT" >&2; exit 2; }
    root=$2 source=$3 out=$4
    [ -f "$root/.orvane-build-deps" ] || { echo "$root is not a build root" >&2; exit 2; }
    version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
    tree=/build/orvane-$version
    rm -rf "$root/build" "$out"
    mkdir -p "$root$tree" "$out"
    # Files deleted from the working tree but still in the index are left out.
    git -C "$source" ls-files -z --cached --others --exclude-standard |
        (cd "$source" && xargs -0 sh -c 'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\0" "$f"; done' sh) |
        tar -C "$source" --null --no-recursion -T - -cf - | tar -C "$root$tree" -xf -
    chown -R 1000:1000 "$root/build"
    "$0" run "$root" 1000:1000 env -i HOME=/build PATH=/usr/bin:/bin LANG=C.UTF-8 \
        DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-}" \
        sh -c "cd $tree && dpkg-buildpackage -us -uc"
    find "$root/build" -maxdepth 1 -type f -exec cp {} "$out/" \;
    ls "$out"
    ;;
mounted)
    [ $# -ge 3 ] || { echo "usage: $0 mounted ROOT COMMAND..." >&2; exit 2; }
    root=$2
    shift 2
    exec unshare --mount --propagation private sh -c '
        root=$1
        shift
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        exec "$@"' sh "$root" "$@"
    ;;
make)
    [ $# -ge 4 ] || { echo "usage: $0 make ROOT CACHE DEB [PACKAGE...]" >&2; exit 2; }
    root=$2 cache=$3 deb=$4
    shift 4
    extra="$*"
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
        --customize-hook="chroot \"\$1\" sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$name $extra'" \
        --customize-hook="sync-out /var/cache/apt/archives '$cache'" \
        --customize-hook='echo "essai:x:1000:1000::/home/essai:/bin/sh" >> "$1"/etc/passwd' \
        --customize-hook='echo "essai:x:1000:" >> "$1"/etc/group' \
        bookworm "$root" "$(mirrors)"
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
    echo "usage: $0 build-root ROOT CACHE SOURCE | build ROOT SOURCE OUT | make ROOT CACHE DEB [PACKAGE...] | run ROOT USER:GROUP COMMAND... | mounted ROOT COMMAND..." >&2
    exit 2
    ;;
esac
