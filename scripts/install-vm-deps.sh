#!/bin/bash
# Installs what the virtual-machine device test needs, only what is missing:
# an emulator, a kernel with its modules (HID, usbhid, the dummy USB host and
# gadget), a static busybox for the guest's user space and cpio to pack it.
# Kept apart from install-deps.sh: the kernel package pulls udev and
# initramfs-tools, which a developer's machine does not need for anything else.
set -euo pipefail

PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod)

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-vm-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

echo "install-vm-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
timeout 600 $SUDO apt-get update -qq
timeout 900 $SUDO apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "${missing[@]}"
