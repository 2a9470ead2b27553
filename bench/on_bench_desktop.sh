#!/usr/bin/env bash
# Runs a command on a private desktop of its own, as the benchmarks that
# record real applications need one: a virtual display (1920x1080, or
# QUORVA_BENCH_SCREEN such as 1280x720) with a window manager, and a session
# bus with the accessibility bus, all ended with the command. Data, settings
# and caches go to a scratch folder.
#
#   bench/on_bench_desktop.sh taskset -c 2,3 build/bench/app_real_screens editor 1 5 10
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }

SCRATCH="$(mktemp -d)"
mkdir -p "$SCRATCH/runtime" "$SCRATCH/data" "$SCRATCH/config" "$SCRATCH/cache"
chmod 700 "$SCRATCH/runtime"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]:-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

: > "$SCRATCH/display"
Xvfb -displayfd 3 -screen 0 "${QUORVA_BENCH_SCREEN:-1920x1080}x24" -nolisten tcp 3>"$SCRATCH/display" >/dev/null 2>&1 &
PIDS+=($!)
n=""
for _ in $(seq 100); do
  n=$(tr -dc '0-9' < "$SCRATCH/display")
  [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done
[ -n "$n" ] || { echo "$0: the virtual display did not start" >&2; exit 1; }
export DISPLAY=":$n"
openbox >/dev/null 2>&1 &
PIDS+=($!)

export XDG_RUNTIME_DIR="$SCRATCH/runtime" XDG_DATA_HOME="$SCRATCH/data" XDG_CONFIG_HOME="$SCRATCH/config"
export XDG_CACHE_HOME="$SCRATCH/cache"
# A session bus that starts no service of the machine's: only what is started here.
cat > "$SCRATCH/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$SCRATCH/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
bus=$(dbus-daemon --config-file="$SCRATCH/bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$(printf '%s\n' "$bus" | sed -n 1p)"
PIDS+=("$(printf '%s\n' "$bus" | sed -n 2p)")
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  PIDS+=($!)
fi
# Applications describe their windows on the accessibility bus.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 GTK_A11Y=atspi NO_AT_BRIDGE=0
sleep 1
"$@"
