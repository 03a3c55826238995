#!/bin/sh
# The Windows device test inside the virtual machine, its first process, with
# the build machine's root as its own (see init).  scripts/test-vm-windows.sh
# puts this script and run.conf into the results share, /out.
#
# The controller is Tests/Vm/kvq_gadget, a USB gadget on dummy_hcd, which the
# guest's usbhid and hidraw drive.  vm_transfer runs twice against it: built
# for Windows under Wine (whose HID bus passes the hidraw node through to
# SetupAPI and hid.dll), then built for Linux, so that both programs are
# measured in the same machine; between them hid_loop, the shortest Windows
# client, measures what Wine's HID stack itself costs, and kvq-t5-update.exe
# updates the gadget under Wine.  vm_transfer asks for
# the gadget's commands on its standard output; this script starts the gadget
# and passes them on.
. /out/run.conf
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8
mkdir -p "$HOME"
exec >/dev/console 2>&1
up() { cut -d' ' -f1 /proc/uptime; }
say() { echo "KVQVMW: $* at uptime $(up) s"; }
say "guest script"
# What the host made must be here, or nothing below can run.
for needed in "$WINE_PREFIX/system.reg" "$WINDOWS_DRIVER" "$WINDOWS_LOOP" "$WINDOWS_COMMAND_LINE" "$GADGET"; do
    if [ ! -e "$needed" ]; then
        say "$needed is missing in the guest"
        echo "KVQVMW: RESULT rc=98"
        echo o >/proc/sysrq-trigger
        sleep 10
    fi
done

# Nothing loads these by alias (no hardware): the HID core and hid-generic
# before usbhid, the USB core before the controllers, configfs before the
# gadget is made.
modprobe -a hid hid-generic usbhid dummy_hcd configfs libcomposite usb_f_hid || say "modprobe failed"
mount -t configfs configfs /sys/kernel/config 2>/dev/null
# Wine's HID bus learns of hidraw nodes through udev's events.
/lib/systemd/systemd-udevd --daemon --resolve-names=never
udevadm settle -t 10
say "modules and udevd"

cr=$(printf '\r')
# Runs one vm_transfer (the command after the work folder) with the gadget
# it asks for; its exit code is left in WORK/rc, its standard error in
# WORK/driver.err.
run_transfer() { # work command...
    work=$1
    shift
    mkdir -p "$work"
    rm -f "$work/gadget.in" "$work/gadget.out"
    mkfifo "$work/gadget.in"
    { timeout -k 5 300 "$@" 2>"$work/driver.err"; echo $? >"$work/rc"; } | {
        while IFS= read -r line; do
            line=${line%"$cr"}
            case $line in
                "gadget start")
                    "$GADGET" "$work/KVQ-T5_UP.upd" "$work/gadget-times.txt" <"$work/gadget.in" \
                        >"$work/gadget.out" 2>"$work/gadget.err" &
                    exec 7>"$work/gadget.in" ;;
                "gadget "*) echo "${line#gadget }" >&7 ;;
                *) echo "$line" ;;
            esac
        done
        # The gadget unbinds and ends at the end of its input.
        exec 7>&-
        wait
    }
    sed 's/^/KVQVMW: stderr: /' "$work/driver.err"
    # Kept in the results share for a look after the run.
    cp -r "$work" /out/ 2>/dev/null
}

export WINEPREFIX=$WINE_PREFIX WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Wine's own services (its HID bus among them) start with its first program
# and take tens of seconds here: a controller plugged in before its HID bus
# runs, or a device notification asked for before its plug-and-play service
# runs, would be missed as no Windows machine would miss it.
# The server stays (-p), and with it the services, between the programs.
wine_ready() { pgrep -f 'plugplay[.]exe' >/dev/null && grep -qs 'winebus[.]sys' /proc/[0-9]*/maps; }
start_wine() {
    /usr/lib/wine/wineserver -p
    timeout -k 5 120 /usr/lib/wine/wine64 wineboot
    waited=0
    until wine_ready || [ $waited -ge 300 ]; do
        sleep 1
        waited=$((waited + 1))
    done
}
start_wine
say "Wine's services (HID bus loaded: $(wine_ready && echo yes || echo no))"
say "Windows program under Wine"
run_transfer /tmp/kvq-windows /usr/lib/wine/wine64 "$WINDOWS_DRIVER" 'Z:\tmp\kvq-windows' vm-windows
windows_rc=$(cat /tmp/kvq-windows/rc 2>/dev/null || echo 99)

# The yardstick: the shortest Windows client under the same Wine, against a
# gadget plugged in for it (on the update file the program's run wrote).
say "minimal HID loop under Wine"
loop=/tmp/kvq-loop
mkdir -p $loop && mkfifo $loop/gadget.in
"$GADGET" /tmp/kvq-windows/KVQ-T5_UP.upd <$loop/gadget.in >$loop/gadget.out 2>&1 &
exec 8>$loop/gadget.in
echo "plug 4" >&8
timeout -k 5 120 /usr/lib/wine/wine64 "$WINDOWS_LOOP" 250 vm-windows | tr -d '\r'
timeout -k 5 120 /usr/lib/wine/wine64 "$WINDOWS_LOOP" 250 vm-windows reader-thread | tr -d '\r'
exec 8>&-
wait

# The command-line program: an update with --json, waiting for the gadget
# that is plugged in as it starts, confirmed byte for byte by the gadget.
# The loop's gadget had the same device path.  Wine 8.0's HID bus, given a
# removal and an arrival of one path in quick succession, left the new device
# unannounced, and at times it never took the removal in (the old device was
# still listed 30 s later): Wine's server and services start again here,
# from what udev lists now, as a Windows machine that has just started would.
/usr/lib/wine/wineserver -k
/usr/lib/wine/wineserver -w
start_wine
say "command-line program under Wine (HID bus loaded again: $(wine_ready && echo yes || echo no); hidraw nodes: $(ls /sys/class/hidraw | wc -l))"
cli=/tmp/kvq-cli-windows
mkdir -p $cli && mkfifo $cli/gadget.in
cp /tmp/kvq-windows/KVQ-T5_UP.upd $cli/
"$GADGET" $cli/KVQ-T5_UP.upd <$cli/gadget.in >$cli/gadget.out 2>&1 &
exec 8>$cli/gadget.in
echo "plug 4" >&8
timeout -k 5 180 /usr/lib/wine/wine64 "$WINDOWS_COMMAND_LINE" --json --yes --wait=120 \
    --file 'Z:\tmp\kvq-cli-windows\KVQ-T5_UP.upd' update >$cli/out.json 2>$cli/err.txt
cli_rc=$?
exec 8>&-
wait
verdict=$(grep -m1 '^verdict' $cli/gadget.out)
result=$(tail -n1 $cli/out.json | tr -d '\r')
if [ $cli_rc -eq 0 ] && [ "${verdict#verdict ok}" != "$verdict" ] && [ "${result#*\"reason\": \"complete\"}" != "$result" ]; then
    echo "vm-windows: PASS kvq-t5-update.exe --json update: exit 0, the gadget received every report byte for byte - $verdict"
else
    echo "vm-windows: FAIL kvq-t5-update.exe --json update - exit $cli_rc, ${verdict:-no verdict}, last line $result"
    sed 's/^/KVQVMW: stderr: /' $cli/err.txt
    sed 's/^/KVQVMW: gadget: /' $cli/gadget.out
fi
cp -r $cli /out/ 2>/dev/null
/usr/lib/wine/wineserver -k 2>/dev/null
say "Windows program ended with $windows_rc"

linux_rc=0
if [ -n "$LINUX_DRIVER" ]; then
    say "Linux program"
    run_transfer /tmp/kvq-linux "$LINUX_DRIVER" /tmp/kvq-linux vm-linux
    linux_rc=$(cat /tmp/kvq-linux/rc 2>/dev/null || echo 99)
    say "Linux program ended with $linux_rc"
fi

rc=$((windows_rc != 0 || linux_rc != 0))
[ $rc -eq 0 ] || dmesg | grep -iE 'hid|usb' | tail -n 20
echo "KVQVMW: RESULT rc=$rc"
sync
echo o >/proc/sysrq-trigger
sleep 10
