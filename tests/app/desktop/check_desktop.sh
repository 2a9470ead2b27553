#!/bin/bash
# Starts the application under a private X server (a free display, with
# openbox placing windows when it is installed) three times: with empty
# settings (the setup window opens), after setup (the library window fills
# the screen's visible area), and with a saved frame (the library window
# takes it, and the window manager's first placement doesn't overwrite it).
# Then without a tray, with an XEmbed tray and with a D-Bus tray that start
# after it, and quits it with Ctrl+Q from its windows and by closing the
# library window without a tray. Then launches it twice: the second launch
# leaves, the first copy stays.
# Checks the windows and the tray menu from the status the application
# writes, and keeps a screenshot of each run. Skips (exit 77) when no X
# server can start.
set -u
BIN=${1:-/work/main/build-app/src/app/quorva}
OUT=${2:-$(mktemp -d)}
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
[ -x "$BIN" ] || { echo "SKIP: $BIN is not built"; exit 77; }

DISPLAY_NUMBER=${QUORVA_TEST_DISPLAY:-}
if [ -z "$DISPLAY_NUMBER" ]; then
    for n in $(shuf -i 440-700 -n 60); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUMBER=$n; break; fi
    done
fi
[ -n "$DISPLAY_NUMBER" ] || { echo "SKIP: no free display"; exit 77; }
PIDS=()
trap 'for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || { echo "SKIP: X server did not start"; exit 77; }
if command -v openbox >/dev/null; then
    DISPLAY=":$DISPLAY_NUMBER" openbox >/dev/null 2>&1 &
    PIDS+=($!)
    sleep 1
fi

failures=0
run() { # name settings-json checks-python
    local name=$1 settings=$2 checks=$3 home
    home=$(mktemp -d)
    mkdir -p "$home/config/Quorva" "$home/data"
    [ -n "$settings" ] && printf '%s' "$settings" > "$home/config/Quorva/settings.json"
    DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QUORVA_OFFLINE=1 \
        QUORVA_LOG_STDERR=0 QUORVA_STATUS_FILE="$OUT/$name.json" QUORVA_SCREENSHOT_FILE="$OUT/$name.png" \
        QUORVA_QUIT_AFTER_STATUS=1 timeout 180 "$BIN" >"$OUT/$name.log" 2>&1
    if [ ! -s "$OUT/$name.json" ]; then
        echo "FAIL $name: no status (see $OUT/$name.log)"; failures=$((failures + 1)); return
    fi
    if python3 - "$OUT/$name.json" "$checks" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
w, t = s["windows"], s["tray"]
ok = eval(sys.argv[2])
print(("ok   " if ok else "FAIL ") + json.dumps(s))
sys.exit(0 if ok else 1)
PY
    then echo "PASS $name (screenshot $OUT/$name.png)"; else failures=$((failures + 1)); fi
}

TRAY='t["exists"] and t["menu"][0].startswith("Start Recording") and "Open Quorva…" in t["menu"] and "Quit Quorva" in t["menu"]'
run first-launch '' "w['setup']['visible'] and (w['setup']['width'], w['setup']['height']) == (600, 660) and not w['library']['exists'] and not w['pins']['exists'] and s['screenshot'] and $TRAY"
# Without a saved frame the library window's whole frame (title bar
# included) covers its screen's visible area, and that frame is saved.
run after-setup '{"hasFinishedSetup": true}' "w['library']['visible'] and w['library']['frame'] == s['screenArea'] and w['library']['title'] == 'Quorva' and (w['library']['minimumWidth'], w['library']['minimumHeight']) == (900, 620) and not w['setup']['exists'] and $TRAY"
# A saved frame (origin bottom-left: 1080 - 100 - 800 = 180 from the top) is
# taken as it is and stays saved.
run saved-frame '{"hasFinishedSetup": true, "libraryWindowFrame": "{{100, 100}, {1200, 800}}"}' "w['library']['visible'] and w['library']['frame'] == [100, 180, 1200, 800] and s['savedLibraryFrame'] == '{{100, 100}, {1200, 800}}'"
# A frame saved with its decorations above the screen's top and taller than
# the screen comes back fitted into the screen's visible area, not cut.
run cut-frame '{"hasFinishedSetup": true, "libraryWindowFrame": "{{0, -25}, {1922, 1105}}"}' "w['library']['visible'] and w['library']['frame'] == s['screenArea']"
# No tray on this desktop: the tray menu's items sit in the library window's
# menu bar.
run no-tray '{"hasFinishedSetup": true}' "not t['available'] and not t['visible'] and [m.replace('&', '') for m in w['library']['menuBar']] == ['Quorva'] and $TRAY"

# A tray that starts after Quorva: the icon docks into it and the menu bar
# goes away.
if command -v trayer >/dev/null; then
    home=$(mktemp -d)
    mkdir -p "$home/config/Quorva" "$home/data"
    printf '%s' '{"hasFinishedSetup": true}' > "$home/config/Quorva/settings.json"
    rm -f "$OUT/tray-later.json"
    DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QUORVA_OFFLINE=1 \
        QUORVA_LOG_STDERR=0 QUORVA_STATUS_FILE="$OUT/tray-later.json" QUORVA_SCREENSHOT_FILE="$OUT/tray-later.png" \
        QUORVA_STATUS_DELAY_MS=12000 QUORVA_QUIT_AFTER_STATUS=1 timeout 60 "$BIN" >"$OUT/tray-later.log" 2>&1 &
    later=$!
    PIDS+=($later)
    # The library window is up (without a tray) before the tray starts.
    DISPLAY=":$DISPLAY_NUMBER" timeout 20 xdotool search --sync --onlyvisible --name '^Quorva$' >/dev/null 2>&1
    sleep 1
    DISPLAY=":$DISPLAY_NUMBER" trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
        --SetDockType true --transparent false --tint 0x404040 >/dev/null 2>&1 &
    trayer_pid=$!
    PIDS+=($trayer_pid)
    wait "$later"
    kill "$trayer_pid" 2>/dev/null
    if [ -s "$OUT/tray-later.json" ] && python3 - "$OUT/tray-later.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
t, w = s["tray"], s["windows"]
ok = t["available"] and t["visible"] and t["geometry"][2] > 0 and w["library"]["menuBar"] == []
print(("ok   " if ok else "FAIL ") + json.dumps(s))
sys.exit(0 if ok else 1)
PY
    then echo "PASS tray-later (screenshot $OUT/tray-later.png)"; else echo "FAIL tray-later (see $OUT/tray-later.log)"; failures=$((failures + 1)); fi
else
    echo "SKIP tray-later: trayer is not installed"
fi

# A D-Bus tray (a panel's StatusNotifierItem watcher) that starts after
# Quorva, in a session bus of its own that activates nothing (the machine's
# own panel or tray never answers there): the icon registers with the
# stand-in watcher and the menu bar goes away.
WATCHER="$(dirname "$0")/fake_tray_watcher.py"
BARE_BUS_CONFIG="$(cd "$(dirname "$0")/../../support/dbus" && pwd)/no-services.conf"
if command -v dbus-run-session >/dev/null && /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null; then
    home=$(mktemp -d)
    mkdir -p "$home/config/Quorva" "$home/data"
    printf '%s' '{"hasFinishedSetup": true}' > "$home/config/Quorva/settings.json"
    rm -f "$OUT/bus-tray-later.json" "$OUT/bus-tray-later.watcher"
    DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QUORVA_OFFLINE=1 \
        QUORVA_LOG_STDERR=0 QUORVA_STATUS_FILE="$OUT/bus-tray-later.json" QUORVA_STATUS_DELAY_MS=12000 \
        QUORVA_QUIT_AFTER_STATUS=1 BIN="$BIN" WATCHER="$WATCHER" WATCHER_OUT="$OUT/bus-tray-later.watcher" \
        timeout 120 dbus-run-session --config-file="$BARE_BUS_CONFIG" -- bash -c '
            "$BIN" >/dev/null 2>&1 & app=$!
            # The library window is up (without a tray) before the panel starts.
            timeout 60 xdotool search --sync --onlyvisible --name "^Quorva$" >/dev/null 2>&1
            /usr/bin/python3 "$WATCHER" > "$WATCHER_OUT" 2>&1 & panel=$!
            wait $app
            kill $panel' >"$OUT/bus-tray-later.log" 2>&1
    if [ -s "$OUT/bus-tray-later.json" ] && grep -q "^REGISTER org.kde.StatusNotifierItem-" "$OUT/bus-tray-later.watcher" \
        && python3 - "$OUT/bus-tray-later.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
t, w = s["tray"], s["windows"]
ok = t["available"] and t["onBus"] and not t["visible"] and w["library"]["menuBar"] == []
print(("ok   " if ok else "FAIL ") + json.dumps(s))
sys.exit(0 if ok else 1)
PY
    then echo "PASS bus-tray-later"; else echo "FAIL bus-tray-later (see $OUT/bus-tray-later.log)"; failures=$((failures + 1)); fi
else
    echo "SKIP bus-tray-later: dbus-run-session or python3-dbus is not installed"
fi

# Ctrl+Q quits Quorva from its windows (without a tray, nothing else
# would): the library window after setup, the setup window on a first launch.
# Without a tray, closing the library window (Alt+F4, through the window
# manager) quits it too.
quit_by_key() { # name settings-json window-title [key]
    local name=$1 settings=$2 title=$3 key=${4:-ctrl+q} home quitting window quit_ok=0
    home=$(mktemp -d)
    mkdir -p "$home/config/Quorva" "$home/data"
    [ -n "$settings" ] && printf '%s' "$settings" > "$home/config/Quorva/settings.json"
    DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QUORVA_OFFLINE=1 \
        QUORVA_LOG_STDERR=0 "$BIN" >"$OUT/$name.log" 2>&1 &
    quitting=$!
    PIDS+=($quitting)
    window=$(DISPLAY=":$DISPLAY_NUMBER" timeout 60 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -1)
    if [ -n "$window" ]; then
        DISPLAY=":$DISPLAY_NUMBER" xdotool windowactivate --sync "$window" >/dev/null 2>&1
        sleep 0.5
        DISPLAY=":$DISPLAY_NUMBER" xdotool key --clearmodifiers "$key"
        for _ in $(seq 600); do kill -0 "$quitting" 2>/dev/null || { quit_ok=1; break; }; sleep 0.1; done
    fi
    if [ $quit_ok -eq 1 ]; then echo "PASS $name"; else echo "FAIL $name (see $OUT/$name.log)"; failures=$((failures + 1)); kill "$quitting" 2>/dev/null; fi
}
quit_by_key ctrl-q '{"hasFinishedSetup": true}' '^Quorva$'
quit_by_key ctrl-q-setup '' '^Quorva Setup$'
if command -v openbox >/dev/null; then
    quit_by_key close-library-without-tray '{"hasFinishedSetup": true}' '^Quorva$' alt+F4
else
    echo "SKIP close-library-without-tray: no window manager to close the window"
fi

# A second launch on the same display leaves at once and the running copy
# stays (it brings its window forward instead of a second copy starting).
home=$(mktemp -d)
mkdir -p "$home/config/Quorva" "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
printf '%s' '{"hasFinishedSetup": true}' > "$home/config/Quorva/settings.json"
launch() {
    DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
        QUORVA_OFFLINE=1 QUORVA_LOG_STDERR=1 "$@"
}
# The launch runs in a subshell: exec makes $! the application's own id.
(launch exec "$BIN" >"$OUT/first-copy.log" 2>&1) &
first=$!
PIDS+=($first)
# The first copy is running once its window shows (up to two minutes on a busy machine).
for _ in $(seq 240); do
    DISPLAY=":$DISPLAY_NUMBER" xdotool search --onlyvisible --pid "$first" >/dev/null 2>&1 && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.5
done
if launch timeout 120 "$BIN" >"$OUT/second-copy.log" 2>&1 && grep -q "already runs" "$OUT/second-copy.log" \
    && kill -0 "$first" 2>/dev/null; then
    echo "PASS second-launch"
else
    echo "FAIL second-launch (see $OUT/second-copy.log)"; failures=$((failures + 1))
fi
kill "$first" 2>/dev/null
echo "screenshots and logs in $OUT"
[ $failures -eq 0 ]
