#!/usr/bin/env bash
# ./zorv demo without a desktop (no display, no session bus, no sound
# device): it plays the sample list on a private server and prints only
# the kit's own lines, the script's and the player's one line for the
# deliberately broken sample.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -u
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
    -u ZORV_MPV_AO ZORV_BUILD_DIR="$2" "$1/zorv" demo 2>&1)"
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || { echo "demo failed: $rc"; exit 1; }
strange="$(printf '%s\n' "$out" | grep -v -e $'^\033\\[1m==> ' \
    -e '^ZorvKP: cannot open ".*/broken\.mpg": ')"
[ -z "$strange" ] || { echo "lines that are not the kit's:"; printf '%s\n' "$strange"; exit 1; }
grep -q 'screenshot: ' <<<"$out" || { echo "no screenshot"; exit 1; }
if ! compgen -G "/dev/snd/pcm*" >/dev/null; then
    grep -q 'null output' <<<"$out" || { echo "no sound device, but no null output"; exit 1; }
fi
