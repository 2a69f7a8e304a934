#!/usr/bin/env bash
# The installer under Wine (WINEPREFIX set): a silent install puts the program, its loader, the
# uninstaller, the Start-menu entry and the uninstall record in place for the current user; the silent
# uninstall takes them away again.
#
# usage: installer_test.sh WINE64 SETUP_EXE
set -uo pipefail
wine=$1 setup=$2
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.fernhollow.maculon'
user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData | grep -v /Public/ | head -n1)
program_folder="$user_folder/Local/Programs/Maculon"
shortcut="$user_folder/Roaming/Microsoft/Windows/Start Menu/Programs/Maculon.lnk"
failures=0
expect() {  # expect DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" >/dev/null 2>&1 || { echo "not so: $what"; failures=$((failures + 1)); }
}

"$wine" "$setup" /S
for file in maculon.exe WebView2Loader.dll uninstall.exe; do expect "$file installed" test -f "$program_folder/$file"; done
expect "Start-menu entry made" test -f "$shortcut"
expect "uninstall record written" "$wine" reg query "$key" /v DisplayVersion
expect "uninstall record names the version" sh -c "'$wine' reg query '$key' /v DisplayVersion | grep -q 0.2.0"

"$wine" "$program_folder/uninstall.exe" /S
for _ in $(seq 1 40); do
  [[ -e $program_folder ]] || break
  sleep 0.5
done
expect "program folder removed" test ! -e "$program_folder"
expect "Start-menu entry removed" test ! -e "$shortcut"
expect "uninstall record removed" sh -c "! '$wine' reg query '$key'"
((failures == 0)) && echo "installed and uninstalled"
exit $((failures > 0))
