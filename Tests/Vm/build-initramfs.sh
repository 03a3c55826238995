#!/bin/bash
# Packs the device-test virtual machine's initramfs: busybox, the kernel's
# HID and USB gadget modules, the test programs and every library they load,
# systemd-udevd (started by the access check only), a font for the screens'
# texts, and an ordinary user besides root.
#     build-initramfs.sh PROGRAM-DIR OUT-DIR [PROGRAM...]  -> OUT-DIR/initramfs.cpio.gz
# (the PROGRAMs from elsewhere go into /bin too)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAMS=$1 OUT=$2
shift 2
KVER=$(ls /lib/modules | sort -V | tail -n1)
MOD=/lib/modules/$KVER/kernel
R=$OUT/rootfs
rm -rf "$R"; mkdir -p "$R"/{bin,dev,proc,sys,run,tmp,etc/udev/rules.d,etc/fonts,lib/modules,lib/systemd}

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

programs=(vm_hidtest kvq_gadget hidapi_loop)
for p in "${programs[@]/#/$PROGRAMS/}" "$@"; do
    cp "$p" "$R/bin/"
    strip --strip-debug "$R/bin/$(basename "$p")"
done
for p in "$@"; do programs+=("$(basename "$p")"); done
# systemd-udevd is udevadm under another name.  No rules but the test's own.
cp /bin/udevadm "$R/bin/udevadm"
ln -s /bin/udevadm "$R/lib/systemd/systemd-udevd"
# JUCE loads the X libraries at run time, also without a display.
extra=()
for l in libX11.so.6 libXext.so.6; do
    p=$(ldconfig -p | awk -v l="$l" '$1 == l && /x86-64/ && !p {p = $NF} END {print p}')
    [ -n "$p" ] && extra+=("$p") && mkdir -p "$R$(dirname "$p")" && cp -L "$p" "$R$p"
done
for f in "${programs[@]/#/$R/bin/}" "$R/bin/udevadm" "${extra[@]}"; do
    ldd "$f" | awk '/=> \//{print $3} /^\t\/lib64/{print $1}' | while read -r l; do
        mkdir -p "$R$(dirname "$l")"
        cp -L "$l" "$R$l"
    done
done

# The screens lay their texts out in a font: one family, found by fontconfig
# and by JUCE through the same configuration.
FONTS=/usr/share/fonts/truetype/liberation2
mkdir -p "$R$FONTS"
cp "$FONTS/LiberationSans-Regular.ttf" "$FONTS/LiberationSans-Bold.ttf" "$R$FONTS/"
cat > "$R/etc/fonts/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$FONTS</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
EOF

printf 'root:x:0:0:root:/tmp:/bin/sh\nkvq:x:1000:1000:kvq:/tmp/kvq-user:/bin/sh\n' > "$R/etc/passwd"
printf 'root:x:0:\nkvq:x:1000:\n' > "$R/etc/group"

cp "$HERE/init" "$R/init"; chmod 755 "$R/init"
(cd "$R" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 > "$OUT/initramfs.cpio.gz"
