#!/bin/sh
# Starts a test program. A desktop test (QUORVA_TEST_DESKTOP names the Qt
# platform it draws with) runs on the private desktop ctest gave it: the test
# script starts several and describes each in "$QUORVA_TEST_DESKTOPS/<id>.env"
# (display, session bus, sound server, own data folders). Run without that,
# desktop tests take turns on the one desktop there is. Other tests get no
# display.
if [ -n "${QUORVA_TEST_DESKTOP:-}" ]; then
  export QT_QPA_PLATFORM="$QUORVA_TEST_DESKTOP"
  unset QUORVA_TEST_DESKTOP
  # ctest's allocation reads "id:<id>,slots:1".
  id=$(printf '%s\n' "${CTEST_RESOURCE_GROUP_0_DESKTOP:-}" | sed -n 's/^id:\([A-Za-z0-9_]*\),.*/\1/p')
  if [ -n "$id" ] && [ -n "${QUORVA_TEST_DESKTOPS:-}" ] && [ -f "$QUORVA_TEST_DESKTOPS/$id.env" ]; then
    . "$QUORVA_TEST_DESKTOPS/$id.env"
  elif [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOP:-}" ]; then
    # Given a desktop that isn't described: running on another test's
    # desktop would make both fail in ways that hide the cause.
    echo "on_test_desktop.sh: no description of desktop \"$CTEST_RESOURCE_GROUP_0_DESKTOP\" in ${QUORVA_TEST_DESKTOPS:-(QUORVA_TEST_DESKTOPS unset)}" >&2
    exit 1
  elif command -v flock >/dev/null 2>&1; then
    exec flock "${TMPDIR:-/tmp}/quorva-test-desktop$(printf '%s' "${DISPLAY:-none}" | tr -c 'A-Za-z0-9' _).lock" "$@"
  fi
else
  # Any other test runs beside a desktop test on the first desktop: no
  # window of its own may show there (some folders' tests draw on the
  # display whenever they are given one), take the focus and the keys a
  # desktop test is typing. Nor does Qt look for one: it draws offscreen
  # unless the test names its platform (so a program that starts its
  # application in main() lists its tests here too).
  unset DISPLAY
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec "$@"
