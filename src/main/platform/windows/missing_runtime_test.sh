#!/usr/bin/env bash
# The Windows program started under Wine, which has no WebView2 runtime: it must show the error dialog
# titled "Error", open no window of its own, and end with the failure status once the dialog is closed.
#
# usage (on an X display, with WINEPREFIX set): missing_runtime_test.sh WINE64 MACULON_EXE XDOTOOL
set -uo pipefail
wine=$1 program=$2 xdotool=$3
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

"$wine" "$program" 2>"$errors" &
pid=$!
dialog=
for _ in $(seq 1 120); do
  dialog=$("$xdotool" search --name '^Error$' 2>/dev/null | head -n1)
  [[ -n $dialog ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if [[ -z $dialog ]]; then
  kill "$pid" 2>/dev/null
  echo "no dialog titled \"Error\" appeared; the program wrote: $(cat "$errors")"
  exit 1
fi
if "$xdotool" search --name '^Maculon$' >/dev/null 2>&1; then
  echo "the program opened its window without the web-view runtime"
  kill "$pid"
  exit 1
fi
"$xdotool" key --window "$dialog" Return
wait "$pid"
status=$?
if [[ $status -ne 101 ]] || ! grep -q '^error while running Maculon: the WebView2 runtime was not found' "$errors"; then
  echo "expected status 101 and the missing-runtime error, got status $status and: $(cat "$errors")"
  exit 1
fi
echo "dialog shown, program ended with status $status"
