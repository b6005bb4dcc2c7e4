#!/usr/bin/env bash
# Runs a Windows build's tests under Wine on a display of its own: the test
# programs through ctest, then the end-to-end tests of its vellumet.exe.
# Used by scripts/test-wine (64-bit Wine on this machine) and, inside its
# chroot, by scripts/test-wine32 (32-bit Wine under emulation).
#
# Usage: run_under_wine.sh BUILD_DIR WORK_DIR
#   WINEARCH (win64 or win32) picks the prefix; VELLUMET_WINE_DEADLINE is how
#   many seconds any one wait may take (default 60). The Wine prefix and the
#   display's files live in WORK_DIR, the screenshots in BUILD_DIR/e2e.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=$1
work=$2
deadline=${VELLUMET_WINE_DEADLINE:-60}
export VELLUMET_WINE_DEADLINE=$deadline

export WINEPREFIX=$work/prefix
export WINEARCH=${WINEARCH:-win64}
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all
# No prompts to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree=;mshtml="

xvfb_pid=""
desktop_pid=""
cleanup() {
  [[ -d $WINEPREFIX ]] && timeout "$deadline" wineserver -k 2>/dev/null
  [[ -n $desktop_pid ]] && kill "$desktop_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  # Nothing of this run outlives it.
  if ! wait_until children_ended; then
    kill -KILL $(jobs -rp) 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Waits until "$@" succeeds; fails after the deadline.
wait_until() {
  local end=$((SECONDS + deadline))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

children_ended() { [[ -z $(jobs -rp) ]]; }

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# The number is complete once its line is.
display_named() { local n; read -r n <"$work/display" && [[ $n =~ ^[0-9]+$ ]]; }
wait_until display_named || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
wait_until xdotool getmouselocation || { echo "display $DISPLAY does not answer"; exit 1; }

echo "--- creating the Wine prefix ($WINEARCH, display $DISPLAY)"
# Under emulation on a busy machine the prefix's first start has been seen
# to fail once: a failure is reported with what Wine printed, and the
# prefix made again from nothing; only a second failure fails the run.
make_prefix() { timeout "$deadline" wineboot -i >"$work/wineboot.log" 2>&1; }
if ! make_prefix; then
  echo "wineboot failed; what it printed:"
  tail -n 40 "$work/wineboot.log"
  timeout "$deadline" wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
  echo "--- creating the Wine prefix once more"
  make_prefix || { echo "wineboot failed again; what it printed:"; tail -n 40 "$work/wineboot.log"; exit 1; }
fi
regs=(
  # The dialog's font, by the name in its template.
  'HKCU\Software\Wine\Fonts\Replacements' 'ＭＳ Ｐゴシック' IPAPGothic
  # Every program opens in one virtual desktop, where the pointer position,
  # the captions and keyboard focus behave as on Windows.
  'HKCU\Software\Wine\Explorer' Desktop Default
  'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
  # A caret that does not blink, so that a settled dialog looks the same in
  # every screenshot.
  'HKCU\Control Panel\Desktop' CursorBlinkRate -1
)
for ((i = 0; i < ${#regs[@]}; i += 3)); do
  timeout "$deadline" wine reg add "${regs[i]}" /v "${regs[i + 1]}" /d "${regs[i + 2]}" /f >/dev/null 2>&1 ||
    { echo "could not set ${regs[i]}\\${regs[i + 1]}"; exit 1; }
done
timeout "$deadline" wineserver -w

# The virtual desktop, held open by a program that waits. Under emulation
# its start has been seen to fail once in thirteen runs, the window never
# showing; a start that fails is reported with what Wine printed and made
# once more, so that the tests below still run. Only a second failure fails
# the run.
idle=$build/tests/win/desktop_idle.exe
desktop_open() { xdotool search --name 'Wine desktop'; }
desktop_open_or_ended() { desktop_open || ! kill -0 "$desktop_pid"; }
start_desktop() {
  wine explorer /desktop=Default,1024x768 "Z:${idle//\//\\}" >"$work/desktop.log" 2>&1 &
  desktop_pid=$!
  wait_until desktop_open_or_ended && desktop_open >/dev/null 2>&1
}
if ! start_desktop; then
  echo "Wine's desktop did not open; what it printed:"
  tail -n 40 "$work/desktop.log"
  kill "$desktop_pid" 2>/dev/null
  timeout "$deadline" wineserver -k 2>/dev/null
  wait "$desktop_pid" 2>/dev/null
  echo "--- starting Wine's desktop once more"
  if ! start_desktop; then
    echo "Wine's desktop did not open again; what it printed:"
    tail -n 40 "$work/desktop.log"
    exit 1
  fi
fi

failures=()
echo "--- test programs under Wine (ctest)"
# Each test program has ctest's own deadline (1500 s unless it sets one).
(cd "$build" && ctest --output-on-failure) || failures+=("ctest under Wine")

echo "--- end-to-end tests of vellumet.exe"
rm -rf "$build/e2e"
"$here/end_to_end.sh" "$build/bin/vellumet.exe" "$build/vellumet-dump.exe" \
  "$build/tests/win/message_box_probe.exe" "$build/e2e" ||
  failures+=("end-to-end tests")

if ((${#failures[@]})); then
  printf 'FAILED: %s\n' "${failures[@]}"
  exit 1
fi
