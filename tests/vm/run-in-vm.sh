#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one host program inside a small VM that boots Debian's own kernel, and returns its exit
# code. The VM's init is busybox; the host's root is shared read-only through 9p and the program
# runs chrooted into it, so the build tree's binaries run unchanged on the VM's kernel.
#
#   run-in-vm.sh [options] -- PROGRAM [ARGUMENTS...]
#
#   --cache DIR        where Debian's kernel package is extracted, once (default $ORVANE_VM_CACHE,
#                      else ./vm-kernel)
#   --work DIR         this run's initramfs and console log (default: a new folder under --cache)
#   --load 'MOD [p=v]' load kernel module MOD, with its parameters, after its dependencies;
#                      repeatable, loaded in the order given
#   --carry MOD        put MOD in the VM without loading it (its dependencies are loaded): the
#                      program finds it as $ORVANE_VM_MODULES/MOD.ko and loads it itself, with
#                      OrvTest::chargeModule (tests/support/VmModules.h) or with
#                      "$ORVANE_VM_BUSYBOX insmod"; repeatable
#   --env NAME=VALUE   set in the program's environment; repeatable (ORVANE_* of the caller's
#                      environment are passed on too)
#   --chdir DIR        the program's working directory (default: the current one)
#   --timeout S        limit for the whole run, boot included (default 600)
#   --memory MB        (default 1024)    --cpus N (default 2)
#   --fetch-kernel     only make sure the kernel is in the cache
#
# The program's output comes back over the VM's serial console. Any failure of the VM itself (no
# emulator, no kernel, a module that does not load, a boot that never ends) exits non-zero with a
# line "run-in-vm: FAILED: <reason>"; it never looks like a passing program.
set -euo pipefail

me=run-in-vm
keep_work=1
fail() {
  echo "$me: FAILED: $*" >&2
  keep_work=1
  exit 125
}

cache=${ORVANE_VM_CACHE:-$PWD/vm-kernel}
work=
loads=()
carries=()
envs=()
chdir=$PWD
timeout_s=600
memory=1024
cpus=2
fetch_only=0
while [ $# -gt 0 ]; do
  case $1 in
  --cache) cache=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --load) loads+=("$2"); shift 2 ;;
  --carry) carries+=("$2"); shift 2 ;;
  --env) envs+=("$2"); shift 2 ;;
  --chdir) chdir=$2; shift 2 ;;
  --timeout) timeout_s=$2; shift 2 ;;
  --memory) memory=$2; shift 2 ;;
  --cpus) cpus=$2; shift 2 ;;
  --fetch-kernel) fetch_only=1; shift ;;
  --) shift; break ;;
  *) fail "unknown option $1 (see the head of $0)" ;;
  esac
done
[ $fetch_only = 1 ] || [ $# -gt 0 ] || fail "no program given (usage: $me [options] -- PROGRAM [ARGS...])"
cache=$(realpath -m "$cache")
[ -z "$work" ] || work=$(realpath -m "$work")
# The VM's /tmp is a tmpfs of its own. A tree the program needs that lies under the host's /tmp
# (a clone made there, say) is carried over it: its top folder under /tmp is bound back in.
keeps=()
keep_path() {
  local r
  r=$(realpath -m "$1")
  case $r in
  /tmp) fail "$1 is the host's /tmp itself, which the VM replaces with its own" ;;
  /tmp/*)
    r=${r#/tmp/}
    r=${r%%/*}
    case " ${keeps[*]:-} " in *" $r "*) ;; *) keeps+=("$r") ;; esac
    ;;
  esac
}
for p in "$chdir" "${1:-}"; do keep_path "$p"; done
while IFS='=' read -r name value; do
  case $name in ORVANE_VM*) ;; ORVANE_*) case $value in /tmp/*) keep_path "$value" ;; esac ;; esac
done < <(env)

# --- The kernel: exactly the package linux-image-amd64 depends on, extracted once. -----------
fetch_kernel() {
  mkdir -p "$cache"
  # Several VM tests start at once under ctest -j: one of them downloads, the others wait.
  exec 9>"$cache/.lock"
  flock 9
  local pkg
  # Asking apt takes a second: the answer stands until its package lists change.
  if [ -s "$cache/current" ] && [ "$cache/current" -nt /var/lib/apt/lists ]; then
    pkg=$(cat "$cache/current")
  else
    pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
      awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
  fi
  if [ -z "$pkg" ]; then
    kroot=$(ls -d "$cache"/linux-image-*/root 2>/dev/null | sort -V | tail -n 1)
    [ -n "$kroot" ] || fail "apt-cache does not know linux-image-amd64 and no kernel is cached in $cache (run apt-get update)"
    echo "$me: apt-cache does not know linux-image-amd64; using the cached ${kroot%/root}" >&2
  else
    kroot=$cache/$pkg/root
    if [ ! -f "$cache/$pkg/complete" ]; then
      echo "$me: fetching $pkg into $cache" >&2
      rm -rf "$cache/$pkg"
      mkdir -p "$cache/$pkg"
      (cd "$cache/$pkg" && apt-get download -q "$pkg" >download.log 2>&1) ||
        fail "apt-get download $pkg failed: $(tail -n 3 "$cache/$pkg/download.log")"
      dpkg-deb -x "$cache/$pkg"/*.deb "$kroot" || fail "dpkg-deb could not extract $pkg"
      rm -f "$cache/$pkg"/*.deb
      touch "$cache/$pkg/complete"
    fi
    echo "$pkg" >"$cache/current"
  fi
  vmlinuz=$(ls "$kroot"/boot/vmlinuz-* 2>/dev/null | head -n 1)
  [ -n "$vmlinuz" ] || fail "no boot/vmlinuz-* in $kroot"
  kver=${vmlinuz##*/vmlinuz-}
  moddir=$kroot/lib/modules/$kver
  [ -d "$moddir/kernel" ] || fail "no modules in $moddir"
  # The kernel unpacked once: emulated, unpacking its xz image takes seconds of every boot, and
  # qemu boots the plain ELF image directly through its PVH entry.
  kernel=$kroot/vmlinux
  if [ ! -s "$kernel" ]; then
    local at
    at=$(LC_ALL=C grep -abo -m 1 $'\xfd7zXZ' "$vmlinuz" | head -n 1 | cut -d : -f 1 || true)
    rm -f "$kernel.part"
    # xz stops at the end of its stream and complains about what follows: the ELF header says
    # whether the image came out whole.
    [ -z "$at" ] || tail -c +$((at + 1)) "$vmlinuz" | xz -dqc >"$kernel.part" 2>/dev/null || true
    if [ -s "$kernel.part" ] && [ "$(head -c 4 "$kernel.part")" = $'\x7fELF' ]; then
      mv "$kernel.part" "$kernel"
    else
      rm -f "$kernel.part"
      echo "$me: could not unpack $vmlinuz (is xz-utils installed?); booting the packed image" >&2
      kernel=$vmlinuz
    fi
  fi
  exec 9>&-
}
fetch_kernel
[ $fetch_only = 0 ] || { echo "$me: kernel $kver in $kroot"; exit 0; }

command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 not found (Debian package qemu-system-x86)"
busybox=/bin/busybox
[ -x $busybox ] || fail "$busybox not found (Debian package busybox-static)"
if ldd $busybox >/dev/null 2>&1; then
  fail "$busybox is linked dynamically; the VM needs the static one (Debian package busybox-static)"
fi

# --- Modules: found by name (- and _ alike), dependencies first, each once. ------------------
declare -A kopath
while IFS= read -r f; do
  n=${f##*/}
  n=${n%.ko}
  kopath[${n//-/_}]=$f
done < <(find "$moddir/kernel" -name '*.ko')
declare -A builtin
while IFS= read -r f; do
  n=${f##*/}
  n=${n%.ko}
  builtin[${n//-/_}]=1
done <"$moddir/modules.builtin"

declare -A placed
order=()
place() { # <module>: its dependencies, then itself
  local n=${1//-/_}
  [ -z "${placed[$n]:-}" ] || return 0
  placed[$n]=1
  if [ -z "${kopath[$n]:-}" ]; then
    [ -n "${builtin[$n]:-}" ] && return 0
    fail "kernel module $1 not found in $moddir"
  fi
  local deps d
  deps=$(tr '\0' '\n' <"${kopath[$n]}" | grep -a -m 1 '^depends=' || true)
  deps=${deps#depends=}
  for d in ${deps//,/ }; do
    place "$d"
  done
  order+=("$n")
}

# The 9p share first: without it nothing of the host is there.
sharemods=(virtio_pci 9pnet_virtio 9p)
for m in "${sharemods[@]}"; do place "$m"; done
declare -A loadparams
for demande in "${loads[@]}"; do
  read -r m params <<<"$demande"
  place "$m"
  loadparams[${m//-/_}]=$params
done
# A carried module's dependencies are loaded at boot, so that the program has only the module
# itself to load.
declare -A carried
for m in "${carries[@]}"; do
  place "$m"
  n=${m//-/_}
  [ -n "${loadparams[$n]+x}" ] || carried[$n]=1
done

# --- The initramfs, built here, no root needed. -----------------------------------------------
if [ -z "$work" ]; then
  # A folder of our own goes away after a run that went through; a failed one stays to be read.
  work=$(mktemp -d "$cache/run.XXXXXX")
  keep_work=0
  trap '[ "$keep_work" = 1 ] || rm -rf "$work"' EXIT
fi
rm -rf "$work/initramfs"
mkdir -p "$work/initramfs/bin" "$work/initramfs/modules"
cp $busybox "$work/initramfs/bin/busybox"
for n in "${order[@]}"; do
  cp "${kopath[$n]}" "$work/initramfs/modules/$n.ko"
done

sq() { # one argument quoted for the VM's shell
  local s=${1//\'/\'\\\'\'}
  printf "'%s'" "$s"
}

{
  cat <<'EOF'
#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /host /sbin /usr/bin /usr/sbin
/bin/busybox mount -t proc proc /proc
/bin/busybox --install -s
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Only emergencies on the console: it carries the program's output.
echo 1 >/proc/sys/kernel/printk
say() { echo "ORVANE-VM: $*"; }
stop() { sync; poweroff -f; sleep 10; }
failed() { say "FAILED $*"; dmesg | tail -n 15; stop; }
load() { m=$1; shift; insmod /modules/$m.ko "$@" || failed "insmod $m $*"; }
say "BOOTED $(cut -d ' ' -f 1 /proc/uptime)"
EOF
  for n in "${order[@]}"; do
    [ -z "${carried[$n]:-}" ] || continue
    # Parameters go only to the module the caller named with them.
    echo "load $n ${loadparams[$n]:-}"
  done
  cat <<'EOF'
mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576,cache=loose,ro host /host || failed "mount of the host's root through 9p"
EOF
  for k in "${keeps[@]}"; do
    echo "mkdir -p $(sq "/keep/$k") && mount --bind $(sq "/host/tmp/$k") $(sq "/keep/$k") || failed $(sq "keeping /tmp/$k")"
  done
  cat <<'EOF'
mount -t tmpfs -o mode=1777 tmpfs /host/tmp || failed "tmpfs on /tmp"
EOF
  for k in "${keeps[@]}"; do
    echo "mkdir -p $(sq "/host/tmp/$k") && mount --bind $(sq "/keep/$k") $(sq "/host/tmp/$k") || failed $(sq "binding /tmp/$k back")"
  done
  cat <<'EOF'
mkdir -p /dev/shm /host/tmp/orvane-vm-modules /host/tmp/runtime
chmod 700 /host/tmp/runtime
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount --bind /dev /host/dev && mount --bind /proc /host/proc && mount --bind /sys /host/sys ||
  failed "binding /dev, /proc and /sys into the host's root"
mount --bind /modules /host/tmp/orvane-vm-modules
say "RUN $(cut -d ' ' -f 1 /proc/uptime)"
EOF
  printf 'chroot /host /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin'
  printf ' HOME=/tmp TMPDIR=/tmp XDG_RUNTIME_DIR=/tmp/runtime LANG=C.UTF-8 ORVANE_VM=1'
  printf ' ORVANE_VM_MODULES=/tmp/orvane-vm-modules ORVANE_VM_BUSYBOX=/bin/busybox'
  while IFS='=' read -r name value; do
    case $name in
    ORVANE_VM*) ;;
    ORVANE_*) printf ' %s' "$(sq "$name=$value")" ;;
    esac
  done < <(env)
  for e in "${envs[@]}"; do printf ' %s' "$(sq "$e")"; done
  printf " /bin/sh -c 'cd \"\$1\" || exit 126; shift; exec \"\$@\"' run-in-vm %s" "$(sq "$chdir")"
  for a in "$@"; do printf ' %s' "$(sq "$a")"; done
  printf '\n'
  cat <<'EOF'
rc=$?
say "EXIT $rc $(cut -d ' ' -f 1 /proc/uptime)"
stop
EOF
} >"$work/initramfs/init"
chmod +x "$work/initramfs/init"
(cd "$work/initramfs" && find . | busybox cpio -o -H newc -R 0:0 2>/dev/null | gzip -1 >"$work/initrd.gz") ||
  fail "could not build the initramfs in $work"

# --- Boot. -------------------------------------------------------------------------------------
console=$work/console.log
rm -f "$console"
started=$(date +%s.%N)
set +e
# TCG, not KVM: these hosts are VMs themselves, and nested KVM does not get past the boot loader.
timeout -k 10 "$timeout_s" qemu-system-x86_64 -accel tcg,thread=multi -cpu max -m "$memory" \
  -smp "$cpus" -nodefaults -display none -monitor none -no-reboot \
  -serial "file:$console" \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 loglevel=1 panic=-1" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  </dev/null >"$work/qemu.log" 2>&1
qemu_rc=$?
set -e
ended=$(date +%s.%N)
wall=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", b - a }')

[ -f "$console" ] || fail "qemu-system-x86_64 did not start (exit $qemu_rc): $(tail -n 5 "$work/qemu.log")"
tr -d '\r' <"$console" >"$console.txt"
marker() { grep -a -m 1 "^ORVANE-VM: $1" "$console.txt" || true; }
tail_console() {
  echo "--- last lines of the VM's console ($console):" >&2
  tail -n 30 "$console.txt" >&2
}

booted=$(marker BOOTED)
ran=$(marker RUN)
exited=$(marker EXIT)
failed=$(marker FAILED)
# The program's own output: what the console carried between the start and end markers.
if [ -n "$ran" ]; then
  awk '/^ORVANE-VM: RUN/ { on = 1; next } /^ORVANE-VM: EXIT/ { on = 0 } on' "$console.txt"
fi
if [ -n "$failed" ]; then
  tail_console
  fail "in the VM: ${failed#ORVANE-VM: FAILED }"
fi
if [ -z "$exited" ]; then
  tail_console
  if [ "$qemu_rc" = 124 ] || [ "$qemu_rc" = 137 ]; then
    [ -n "$booted" ] || fail "the VM did not reach its init within $timeout_s s"
    fail "the program did not end within $timeout_s s (whole run, boot included)"
  fi
  [ -n "$booted" ] || fail "the VM stopped before its init ran (qemu exit $qemu_rc): $(tail -n 5 "$work/qemu.log")"
  fail "the VM stopped before the program ended (qemu exit $qemu_rc)"
fi

read -r _ _ rc t_exit <<<"$exited"
read -r _ _ t_boot <<<"$booted"
read -r _ _ t_run <<<"$ran"
prog=$(awk -v a="$t_run" -v b="$t_exit" 'BEGIN { printf "%.1f", b - a }')
echo "$me: ${1##*/} exited with $rc in the VM (kernel $kver; init after ${t_boot} s," \
  "program ${prog} s, whole run ${wall} s)"
exit "$rc"
