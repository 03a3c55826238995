#!/bin/bash
# The device link on a real Linux HID stack: boots the distribution's kernel
# under qemu (software emulation) with a small initramfs in which
# Tests/Vm/kvq_gadget plays the controller as a USB gadget on dummy_hcd and
# Tests/Vm/vm_hidtest drives the program's HID layer, HidCtrl and
# MainComponent against it through usbhid and hidraw, as root and as an
# ordinary user, and times the exchanges against Tests/Vm/hidapi_loop; and
# kvq-t5-update updates the gadget as the command line does.  Prints
#     vm: N passed, N failed
# and exits non-zero on a failure; prints "vm: skipped (reason)" and exits 0
# where no virtual machine can be run.  Builds into build-vm (or $KVQ_VM_BUILD_DIR).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KVQ_VM_BUILD_DIR:-build-vm}
IMAGE=$BUILD_DIR/vm-image
skip() { echo "vm: skipped ($1)"; exit 0; }
start=$(date +%s)

timeout 1500 scripts/install-vm-deps.sh || skip "the virtual machine's packages could not be installed"
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64"
KVER=$(ls /lib/modules 2>/dev/null | sort -V | tail -n1)
[ -n "$KVER" ] && [ -r "/boot/vmlinuz-$KVER" ] || skip "no kernel image with modules"

export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
set -e
# A build directory of its own leaves out what the test does not need; an
# existing one (./build in CI) keeps its other settings and targets.
only_vm=()
[ -e "$BUILD_DIR/CMakeCache.txt" ] || only_vm=(-DKVQ_BUILD_BENCHMARKS=OFF -DKVQ_BUILD_TOOLS=OFF)
mkdir -p "$BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" -DKVQ_BUILD_VM_TESTS=ON "${only_vm[@]}" \
      > "$BUILD_DIR/configure.log" 2>&1 || { cat "$BUILD_DIR/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --target vm_hidtest kvq_gadget hidapi_loop kvq-t5-update
mkdir -p "$IMAGE"
Tests/Vm/build-initramfs.sh "$BUILD_DIR/vm" "$IMAGE" "$BUILD_DIR/bin/kvq-t5-update"
set +e

# qemu's exit code does not carry the guest's result: the serial log does.
LOG=$IMAGE/serial.log
boot_start=$(date +%s.%N)
timeout --foreground -k 5 240 qemu-system-x86_64 -accel tcg -nographic -m 512 -smp 1 \
    -kernel "/boot/vmlinuz-$KVER" -initrd "$IMAGE/initramfs.cpio.gz" \
    -append "console=ttyS0 quiet panic=-1" -no-reboot -nic none < /dev/null > "$LOG" 2>&1
qemu_rc=$?
boot_end=$(date +%s.%N)
# (the console's escape sequences may stand before a line's text)
lines=$(tr -d '\r' < "$LOG" | grep -ao 'vm: .*\|KVQVM: .*')
grep -v '^vm: [0-9]* passed' <<< "$lines"

grep -q '^KVQVM: init' <<< "$lines" || { tail -n 20 "$LOG"; skip "the virtual machine did not boot (qemu exit $qemu_rc)"; }
summary=$(grep '^vm: [0-9]* passed, [0-9]* failed' <<< "$lines" | tail -n1)
awk -v a="$boot_start" -v b="$boot_end" -v w=$(( $(date +%s) - start )) \
    'BEGIN { printf "vm: qemu ran %.1f s; whole VM test %d s\n", b - a, w }'
if [ -z "$summary" ]; then
    echo "vm: 0 passed, 1 failed (the guest test did not finish; qemu exit $qemu_rc)"
    exit 1
fi
echo "$summary"
grep -q '^KVQVM: RESULT rc=0' <<< "$lines"
