#!/bin/bash
# Installs what the virtual-machine device test needs, only what is missing:
# an emulator, a kernel with its modules (HID, usbhid, the dummy USB host and
# gadget), a static busybox for the guest's user space and cpio to pack it,
# udev (its daemon runs in the guest for the access check) and the font the
# guest's screens are laid out in.
# Kept apart from install-deps.sh: the kernel package pulls udev and
# initramfs-tools, which a developer's machine does not need for anything else.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" qemu-system-x86 linux-image-amd64 busybox-static cpio kmod udev \
    fonts-liberation2
