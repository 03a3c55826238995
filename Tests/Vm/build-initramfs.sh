#!/bin/bash
# Packs the device-test virtual machine's initramfs: busybox, the kernel's
# HID and USB gadget modules, the two test programs and every library they
# load.
#     build-initramfs.sh PROGRAM-DIR OUT-DIR      -> OUT-DIR/initramfs.cpio.gz
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAMS=$1 OUT=$2
KVER=$(ls /lib/modules | sort -V | tail -n1)
MOD=/lib/modules/$KVER/kernel
R=$OUT/rootfs
rm -rf "$R"; mkdir -p "$R"/{bin,dev,proc,sys,run,tmp,etc,lib/modules}

cp /bin/busybox "$R/bin/busybox"
for a in $(/bin/busybox --list); do [ "$a" = busybox ] || ln -sf busybox "$R/bin/$a"; done

for m in drivers/hid/hid drivers/hid/hid-generic drivers/usb/common/usb-common drivers/usb/core/usbcore \
         drivers/hid/usbhid/usbhid drivers/usb/gadget/udc/udc-core drivers/usb/gadget/udc/dummy_hcd \
         fs/configfs/configfs drivers/usb/gadget/libcomposite drivers/usb/gadget/function/usb_f_hid; do
    f=$(ls "$MOD/$m.ko"* | head -n1)
    case "$f" in
        *.xz) xz -dc "$f" > "$R/lib/modules/$(basename "$m").ko" ;;
        *.zst) zstd -qdc "$f" > "$R/lib/modules/$(basename "$m").ko" ;;
        *) cp "$f" "$R/lib/modules/" ;;
    esac
done

cp "$PROGRAMS/vm_hidtest" "$PROGRAMS/kvq_gadget" "$R/bin/"
strip --strip-debug "$R/bin/vm_hidtest" "$R/bin/kvq_gadget"
# JUCE loads the X libraries at run time, also without a display.
extra=()
for l in libX11.so.6 libXext.so.6; do
    p=$(ldconfig -p | awk -v l="$l" '$1 == l && /x86-64/ && !p {p = $NF} END {print p}')
    [ -n "$p" ] && extra+=("$p") && mkdir -p "$R$(dirname "$p")" && cp -L "$p" "$R$p"
done
for f in "$R/bin/vm_hidtest" "$R/bin/kvq_gadget" "${extra[@]}"; do
    ldd "$f" | awk '/=> \//{print $3} /^\t\/lib64/{print $1}' | while read -r l; do
        mkdir -p "$R$(dirname "$l")"
        cp -L "$l" "$R$l"
    done
done

cp "$HERE/init" "$R/init"; chmod 755 "$R/init"
(cd "$R" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$OUT/initramfs.cpio.gz"
