#!/usr/bin/env bash
# The installer under Wine (WINEPREFIX set): a silent install puts the program, its loader, the
# uninstaller, the Start-menu entry, the uninstall record and the analysis file type in place for the
# current user; the silent uninstall takes them away again, leaving the extension to a program that
# took it over meanwhile.
#
# usage: installer_test.sh WINE64 SETUP_EXE
set -uo pipefail
wine=$1 setup=$2
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.fernhollow.maculon'
user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData | grep -v /Public/ | head -n1)
program_folder="$user_folder/Local/Programs/Maculon"
shortcut="$user_folder/Roaming/Microsoft/Windows/Start Menu/Programs/Maculon.lnk"
extension='HKCU\Software\Classes\.maculon'
file_type='HKCU\Software\Classes\com.fernhollow.maculon.analysis'
content_type='HKCU\Software\Classes\MIME\Database\Content Type\application/x-maculon-analysis'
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
has() {  # has KEY VALUE-SWITCH... TEXT: the value's line holds TEXT
  local text=${*: -1}
  "$wine" reg query "${@:1:$#-1}" 2>/dev/null | tr -d '\r' | grep -qF -- "$text"
}
expect ".maculon is an analysis file" has "$extension" /ve com.fernhollow.maculon.analysis
expect ".maculon has its content type" has "$extension" /v "Content Type" application/x-maculon-analysis
expect "the program may open .maculon" has "$extension\OpenWithProgids" /v com.fernhollow.maculon.analysis com.fernhollow.maculon.analysis
expect "an analysis file opens in the program" has "$file_type\shell\open\command" /ve 'Maculon\maculon.exe" "%1"'
expect "the content type names .maculon" has "$content_type" /v Extension .maculon

uninstall() {
  "$wine" "$program_folder/uninstall.exe" /S
  for _ in $(seq 1 40); do
    [[ -e $program_folder ]] || break
    sleep 0.5
  done
}
uninstall
expect "program folder removed" test ! -e "$program_folder"
expect "Start-menu entry removed" test ! -e "$shortcut"
expect "uninstall record removed" sh -c "! '$wine' reg query '$key'"
for registered in "$extension" "$file_type" "$content_type"; do
  expect "$registered removed" sh -c "! '$wine' reg query '$registered'"
done

# Another program took the extension over after the install: the uninstall leaves it that program's.
"$wine" "$setup" /S
"$wine" reg add "$extension" /ve /d other.viewer /f >/dev/null 2>&1
uninstall
expect "another program's .maculon kept" has "$extension" /ve other.viewer
expect "the program no longer offered for .maculon" sh -c "! '$wine' reg query '$extension\OpenWithProgids'"
expect "the program's file type removed" sh -c "! '$wine' reg query '$file_type'"
"$wine" reg delete "$extension" /f >/dev/null 2>&1
((failures == 0)) && echo "installed and uninstalled"
exit $((failures > 0))
