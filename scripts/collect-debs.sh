#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# collect-debs.sh FROM TO: moves the .changes of this source tree's version out of FROM into TO,
# with every file it names (the .deb packages, the .buildinfo, the source package if built).
set -eu
[ $# -eq 2 ] || { echo "usage: $0 FROM TO" >&2; exit 2; }
from=$1 to=$2
here=$(dirname "$0")/..
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
source=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Source)
changes=$from/${source}_${version}_$(dpkg --print-architecture).changes
[ -f "$changes" ] || { echo "no $changes: the package was not built" >&2; exit 1; }
mkdir -p "$to"
# The lines of the Files: field are " md5 size section priority name".
for name in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* \(.*\)$/\1/p' "$changes"); do
    mv -f "$from/$name" "$to/"
    echo "$to/$name"
done
mv -f "$changes" "$to/"
echo "$to/$(basename "$changes")"
