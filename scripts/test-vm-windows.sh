#!/bin/bash
# The Windows program's device link on a real HID stack: boots the
# distribution's kernel under qemu (software emulation) with this machine's
# own root as the guest's (read-only through 9p, under an overlay), where
# Tests/Vm/kvq_gadget plays the controller as a USB gadget on dummy_hcd and
# Tests/Vm/vm_transfer, cross-built for Windows, runs under Wine over Wine's
# HID bus, the guest's udev and hidraw: a late plug on the not-connected
# screen, whole updates confirmed byte for byte by the gadget, an unplug in
# mid-transfer.  vm_transfer built for Linux then runs the same in the same
# machine, and both programs' times per data exchange are printed side by
# side, with those of Tests/Vm/Windows/hid_loop, the shortest Windows client,
# under the same Wine; and kvq-t5-update.exe updates the gadget under Wine
# with --json.  Prints
#     vm-windows: N passed, N failed
# and exits non-zero on a failure; prints "vm-windows: skipped (reason)" and
# exits 0 where no virtual machine can be run.
#
# Builds vm_transfer and hid_loop into the Windows build (build-windows, or
# $KVQ_WINDOWS_BUILD_DIR; made by scripts/build-windows.sh if missing), the
# Linux vm_transfer and the gadget into the Linux device test's build
# (build-vm, or $KVQ_VM_BUILD_DIR, as scripts/test-vm.sh); its own files (initramfs, Wine prefix, results) go to
# build-vm-windows (or $KVQ_VM_WINDOWS_DIR).
#
# Runs as root only (as in CI): the guest runs everything as root over this
# machine's files, and Wine takes no prefix that another user owns.
set -uo pipefail
cd "$(dirname "$0")/.."
WINDOWS_BUILD=${KVQ_WINDOWS_BUILD_DIR:-build-windows}
LINUX_BUILD=${KVQ_VM_BUILD_DIR:-build-vm}
OWN=${KVQ_VM_WINDOWS_DIR:-build-vm-windows}
skip() { echo "vm-windows: skipped ($1)"; exit 0; }
start=$(date +%s)
[ "$(id -u)" -eq 0 ] || skip "needs root: the guest's Wine uses a prefix made here, as its owner"

timeout 1500 scripts/install-vm-deps.sh || skip "the virtual machine's packages could not be installed"
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64"
KVER=$(ls /lib/modules 2>/dev/null | sort -V | tail -n1)
[ -n "$KVER" ] && [ -r "/boot/vmlinuz-$KVER" ] || skip "no kernel image with modules"

export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$PWD
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
set -e
# The Windows build: vm_transfer beside the program.
if [ -e "$WINDOWS_BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$WINDOWS_BUILD" -DKVQ_BUILD_VM_TESTS=ON > "$WINDOWS_BUILD/configure-vm.log" 2>&1 \
        || { cat "$WINDOWS_BUILD/configure-vm.log"; exit 1; }
else
    KVQ_WINDOWS_BUILD_DIR=$WINDOWS_BUILD scripts/build-windows.sh -DKVQ_BUILD_VM_TESTS=ON
fi
cmake --build "$WINDOWS_BUILD" --target vm_transfer hid_loop kvq-t5-update
# The Linux build: the gadget and the Linux vm_transfer (a build directory of
# its own leaves out what the test does not need, as scripts/test-vm.sh).
only_vm=()
[ -e "$LINUX_BUILD/CMakeCache.txt" ] || only_vm=(-DKVQ_BUILD_BENCHMARKS=OFF -DKVQ_BUILD_TOOLS=OFF)
mkdir -p "$LINUX_BUILD" "$OWN"
cmake -S . -B "$LINUX_BUILD" -G Ninja "${launcher[@]}" -DKVQ_BUILD_VM_TESTS=ON "${only_vm[@]}" \
      > "$LINUX_BUILD/configure-vm-windows.log" 2>&1 || { cat "$LINUX_BUILD/configure-vm-windows.log"; exit 1; }
cmake --build "$LINUX_BUILD" --target vm_transfer kvq_gadget

OWN=$(realpath "$OWN")
# Wine's prefix, made here where it takes seconds: its HID bus takes hidraw
# nodes from udev (only with "Enable SDL" off), and its programs run without
# a display.
PREFIX=$OWN/wine-prefix
if [ ! -f "$PREFIX/.made" ]; then
    rm -rf "$PREFIX"
    (
        export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
        unset DISPLAY
        wine=/usr/lib/wine/wine64
        "$wine" wineboot --init
        "$wine" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
        /usr/lib/wine/wineserver -w
    ) > "$OWN/wine-prefix.log" 2>&1
    touch "$PREFIX/.made"
fi

# The initramfs: busybox, what mounts the host's root, the init.
IMAGE=$OWN/image
rm -rf "$IMAGE" && mkdir -p "$IMAGE/root"/{bin,dev,proc,sys,lib/modules}
cp /bin/busybox "$IMAGE/root/bin/"
for a in sh mount mkdir insmod cut echo sleep switch_root; do ln -s busybox "$IMAGE/root/bin/$a"; done
for m in $(for n in virtio_pci 9pnet_virtio 9p overlay; do modprobe -S "$KVER" --show-depends "$n"; done \
           | awk '$1 == "insmod" {print $2}' | awk '!seen[$0]++'); do
    name=$(basename "$m"); name=${name%%.ko*}
    case "$m" in
        *.xz) xz -dc "$m" ;;
        *.zst) zstd -qdc "$m" ;;
        *) cat "$m" ;;
    esac > "$IMAGE/root/lib/modules/$name.ko"
done
install -m 755 Tests/Vm/Windows/init "$IMAGE/root/init"
(cd "$IMAGE/root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$IMAGE/initramfs.cpio.gz"

# The results share: the guest's script, where things are, what it leaves.
SHARE=$OWN/share
rm -rf "$SHARE" && mkdir -p "$SHARE"
cp Tests/Vm/Windows/guest.sh "$SHARE/"
cat > "$SHARE/run.conf" <<CONF
WINE_PREFIX='$PREFIX'
WINDOWS_DRIVER='$(realpath "$WINDOWS_BUILD/vm/vm_transfer.exe")'
WINDOWS_LOOP='$(realpath "$WINDOWS_BUILD/vm/hid_loop.exe")'
WINDOWS_COMMAND_LINE='$(realpath "$WINDOWS_BUILD/bin/kvq-t5-update.exe")'
LINUX_DRIVER='$(realpath "$LINUX_BUILD/vm/vm_transfer")'
GADGET='$(realpath "$LINUX_BUILD/vm/kvq_gadget")'
CONF
# The folders the guest must see where it puts empty temporary folders of
# its own (init).
for path in "$PREFIX" "$WINDOWS_BUILD/vm" "$WINDOWS_BUILD/bin" "$LINUX_BUILD/vm"; do realpath "$path"; done \
    > "$SHARE/keep.list"
set +e

# qemu's exit code does not carry the guest's result: the serial log does.
# Wine needs a plain processor model under software emulation (with -cpu max
# the guest kernel faults on Wine's system-call return).
LOG=$OWN/serial.log
boot_start=$(date +%s.%N)
timeout --foreground -k 5 600 qemu-system-x86_64 -accel tcg -cpu qemu64 -smp 2 -m 1536 -nographic \
    -kernel "/boot/vmlinuz-$KVER" -initrd "$IMAGE/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet panic=-1" -no-reboot -nic none \
    -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    -fsdev local,id=out,path="$SHARE",security_model=none -device virtio-9p-pci,fsdev=out,mount_tag=out \
    < /dev/null > "$LOG" 2>&1
qemu_rc=$?
boot_end=$(date +%s.%N)
lines=$(tr -d '\r' < "$LOG" | grep -ao 'vm-windows: .*\|vm-linux: .*\|KVQVMW: .*')
grep -v '^vm-\(windows\|linux\): [0-9]* passed' <<< "$lines"

grep -q '^KVQVMW: init' <<< "$lines" || { tail -n 20 "$LOG"; skip "the virtual machine did not boot (qemu exit $qemu_rc)"; }
exchange() { sed -n "s/^$1: data exchange, medians over [0-9]* exchanges: \([0-9.]*\) ms as the program sends.*/\1/p" <<< "$lines"; }
windows_ms=$(exchange vm-windows)
linux_ms=$(exchange vm-linux)
loop() { sed -n "s/^vm-windows: data exchange of a minimal HID loop ($1.* exchanges: \([0-9.]*\) ms.*/\1/p" <<< "$lines"; }
blocking_ms=$(loop blocking)
threaded_ms=$(loop overlapped)
if [ -n "$windows_ms" ] && [ -n "$linux_ms" ]; then
    awk -v w="$windows_ms" -v l="$linux_ms" -v b="${blocking_ms:-0}" -v t="${threaded_ms:-0}" 'BEGIN {
        printf "vm-windows: time per data exchange in the same guest: Windows program under Wine %.3f ms", w
        if (b > 0 && t > 0)
            printf " (minimal Windows HID loops under the same Wine: blocking %.3f ms, with a reader thread %.3f ms)", b, t
        printf ", Linux program %.3f ms; Windows / Linux %.2f\n", l, (l > 0 ? w / l : 0) }'
fi
awk -v a="$boot_start" -v b="$boot_end" -v w=$(( $(date +%s) - start )) \
    'BEGIN { printf "vm-windows: qemu ran %.1f s; whole test %d s\n", b - a, w }'

count() { grep -c "^vm-\(windows\|linux\): $1 " <<< "$lines"; }
passes=$(count PASS)
failures=$(count FAIL)
if ! grep -q '^vm-windows: [0-9]* passed' <<< "$lines"; then
    failures=$((failures + 1))
    echo "vm-windows: the Windows program did not finish (qemu exit $qemu_rc)"
fi
echo "vm-windows: $passes passed, $failures failed"
[ "$failures" -eq 0 ] && grep -q '^KVQVMW: RESULT rc=0' <<< "$lines"
