#!/usr/bin/env bash
# End-to-end tests of the Windows program: the real vellumet.exe under Wine,
# driven through the keyboard and mouse with xdotool and watched through
# screenshots and its debugger output. Run by scripts/test-wine, which
# provides the Wine prefix, the display and Wine's virtual desktop.
#
# Usage: end_to_end.sh PROGRAM.exe DUMP.exe PROBE.exe WORKDIR
#   PROBE.exe is message_box_probe.exe, which reads a message box on Wine's
#   desktop. VELLUMET_WINE_DEADLINE: seconds any one wait may take (default
#   60; more under emulation).
set -uo pipefail

program=$1
dump=$2
probe=$3
work=$4
shots=$work/shots
mkdir -p "$shots"

# Where the pointer stands when the program starts; the dialog centres on it.
POINTER_X=301
POINTER_Y=201
# The dialog template's size in dialog units, and Wine's frame and caption
# in pixels, to turn a control's place in the template into a click.
DIALOG_UNITS_WIDE=215
DIALOG_UNITS_HIGH=84
FRAME=3
CAPTION=18
DEADLINE=${VELLUMET_WINE_DEADLINE:-60}

passed=0
failed=0
test_name=""
test_ok=1

fail() {
  echo "  FAIL: $*"
  test_ok=0
}

begin() {
  test_name=$1
  test_ok=1
  files=$work/$test_name
  rm -rf "$files"
  mkdir -p "$files"
  trace=$files/trace.log
  echo "--- $test_name"
}

finish() {
  if ((test_ok)); then
    passed=$((passed + 1))
    echo "  ok"
  else
    failed=$((failed + 1))
    if [[ -n ${program_pid:-} ]] && kill -0 "$program_pid" 2>/dev/null; then
      xdotool key Escape
      wait_for_exit
    fi
  fi
  program_pid=""
}

# The Windows spelling of a path on this machine (drive Z: is the root).
winpath() {
  local p=$1
  echo "Z:${p//\//\\}"
}

# The bounding box "W H X Y" of what stands on the desktop and a digest of
# its pixels, from a screenshot.
desktop_contents() {
  local shot=$1
  import -window root "$shot" 2>/dev/null || return 1
  convert "$shot" -trim -format '%w %h %X %Y %#' info: 2>/dev/null | tr -d '+'
}

# Waits until a window larger than MIN_W x MIN_H is on the desktop and drawn
# the same in two shots in a row (place and pixels), the last of which is
# $files/waiting.png; sets DX DY DW DH to its window rectangle.
wait_for_settled_window() {
  local min_w=$1 min_h=$2 shot=$files/waiting.png previous="" box
  local end=$((SECONDS + DEADLINE))
  while ((SECONDS < end)); do
    box=$(desktop_contents "$shot") || box=""
    read -r DW DH DX DY _ <<<"${box:-0 0 0 0}"
    if ((DW > min_w && DH > min_h)) && [[ $box == "$previous" ]]; then
      return 0
    fi
    previous=$box
    sleep 0.2
  done
  return 1
}

# Waits until the dialog is on the desktop and settled.
wait_for_dialog() {
  wait_for_settled_window 200 100 || { fail "the dialog did not appear or did not settle"; return 1; }
}

# Waits until nothing stands on the desktop any more.
wait_for_empty_desktop() {
  local box end=$((SECONDS + DEADLINE))
  while ((SECONDS < end)); do
    box=$(desktop_contents "$work/empty.png") || box=""
    read -r w h _ _ <<<"${box:-0 0 0 0}"
    ((w < 100)) && return 0
    sleep 0.3
  done
  return 1
}

# Starts the program with the given arguments, the pointer placed first, and
# waits for its dialog. The debugger output goes to $trace.
start_program() {
  wait_for_empty_desktop || { fail "the desktop is not empty"; return 1; }
  xdotool mousemove "$POINTER_X" "$POINTER_Y"
  xdotool mousemove_relative 1 1
  xdotool mousemove_relative -- -1 -1
  WINEDEBUG=-all,+debugstr wine "$program" "$@" >/dev/null 2>"$trace" &
  program_pid=$!
  wait_for_dialog
}

# Waits for the program to end and sets exit_code to its exit code ("timeout"
# if it had to be ended). Runs in the shell that started the program: only
# there does wait know the program and its exit code.
wait_for_exit() {
  local end=$((SECONDS + DEADLINE))
  exit_code=""
  while kill -0 "$program_pid" 2>/dev/null; do
    if ((SECONDS >= end)); then
      kill "$program_pid" 2>/dev/null
      wait "$program_pid"
      exit_code=timeout
      return
    fi
    sleep 0.1
  done
  wait "$program_pid"
  exit_code=$?
}

expect_exit_code() {
  wait_for_exit
  [[ $exit_code == "$1" ]] || fail "exit code $exit_code, expected $1"
}

# Drags from (x, y) towards (x + dx, y + dy) with the button held, a step at
# a time, until the desktop's contents (the dialog, or the outline Wine draws
# while moving it) reach at least half as far; then releases. Wine's move
# loop follows the pointer only from when it starts, which under a slow
# machine may be after the first steps, so the distance is not fixed.
drag() {
  local x=$1 y=$2 dx=$3 dy=$4 steps=12 i=0 nudge=0 box w h bx by
  local right=$((DX + DW + dx / 2)) bottom=$((DY + DH + dy / 2))
  local end=$((SECONDS + DEADLINE))
  xdotool mousemove "$x" "$y" mousedown 1
  while ((SECONDS < end)); do
    if ((i < steps)); then
      i=$((i + 1))
    else
      nudge=$((1 - nudge))
    fi
    xdotool mousemove "$((x + dx * i / steps + nudge))" "$((y + dy * i / steps + nudge))"
    box=$(desktop_contents "$files/dragging.png") || box=""
    read -r w h bx by _ <<<"${box:-0 0 0 0}"
    ((bx + w >= right && by + h >= bottom)) && break
  done
  xdotool mouseup 1
  rm -f "$files/dragging.png"
}

# Clicks the point (x, y) of the template, in dialog units.
click_dialog_units() {
  local client_w=$((DW - 2 * FRAME)) client_h=$((DH - 2 * FRAME - CAPTION))
  local px=$((DX + FRAME + $1 * client_w / DIALOG_UNITS_WIDE))
  local py=$((DY + FRAME + CAPTION + $2 * client_h / DIALOG_UNITS_HIGH))
  xdotool mousemove "$px" "$py" click 1
}

# Types the two paths and the two addresses, moving on with Tab in the
# dialog's tab order: input, browse, output, browse, start, OK, Cancel, end.
fill_dialog() {
  xdotool type -- "$1"
  xdotool key Tab Tab
  xdotool type -- "$2"
  if (($# > 2)); then
    xdotool key Tab Tab
    xdotool type -- "$3"
    xdotool key Tab Tab Tab
    xdotool type -- "$4"
  fi
}

# Waits for the program's message box in the foreground and checks its title
# and text (a line for the title, then the text, its line ends as LF); once
# it is drawn, keeps a picture of it as shots/SHOT.png when SHOT is given;
# then presses Return and expects exit status 2.
expect_failure_box() {
  local expected=$1 shot=${2:-} box
  if box=$(WINEDEBUG=-all timeout $((2 * DEADLINE)) wine "$probe" "$DEADLINE" 2>/dev/null | tr -d '\r'); then
    [[ $box == "$expected" ]] || fail "message box: $box"
    if ! wait_for_settled_window 100 60; then
      fail "the message box did not settle"
    elif [[ -n $shot ]]; then
      convert "$files/waiting.png" -crop "$((DW + 20))x$((DH + 20))+$((DX - 10))+$((DY - 10))" +repage \
        "$shots/$shot.png"
    fi
  else
    fail "no message box appeared"
  fi
  press_return_on_box
  [[ $exit_code == 2 ]] || fail "exit code $exit_code, expected 2"
}

# Presses Return on the message box (message_box_probe.exe presses it
# through Windows' own keyboard input, again while the box stands) and sets
# exit_code as wait_for_exit does.
press_return_on_box() {
  WINEDEBUG=-all timeout $((2 * DEADLINE)) wine "$probe" "$DEADLINE" return >/dev/null 2>&1 ||
    fail "the message box did not go on Return"
  picture_if_still_running
  wait_for_exit
}

# Waits for the program to end; if it has not within DEADLINE, keeps a
# picture of the desktop beside the test's folder for the log's reader.
picture_if_still_running() {
  local end=$((SECONDS + DEADLINE))
  while kill -0 "$program_pid" 2>/dev/null && ((SECONDS < end)); do
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && desktop_contents "$work/$test_name-stuck.png" >/dev/null
  return 0
}

# Trace lines of the program other than the argument list, as Wine shows them.
non_argv_trace() {
  grep -F 'OutputDebugStringA' "$trace" | grep -vF 'OutputDebugStringA "argv['
}

# Every byte value four times over, with Shift_JIS pairs among them.
make_input() {
  local i
  for _ in 1 2 3 4; do
    for i in {0..255}; do
      printf "\\x$(printf %02x "$i")"
    done
  done >"$1"
}

# ---- The tests ------------------------------------------------------------

# The dialog opens centred on the pointer; typed paths and addresses and a
# click on OK write the same dump as the command-line front end. Both
# replace an existing file and leave no new file of their own beside it.
begin ok_writes_the_dump
make_input "$files/in.bin"
printf 'old\r\n' >"$files/out.txt"
printf 'old\r\n' >"$files/expected.txt"
if start_program; then
  fill_dialog "$(winpath "$files/in.bin")" "$(winpath "$files/out.txt")" 37 300
  wait_for_dialog && cp "$files/waiting.png" "$shots/dialog.png"
  ((DX + DW / 2 - POINTER_X <= 2 && POINTER_X - DX - DW / 2 <= 2)) ||
    fail "dialog centre x $((DX + DW / 2)), pointer $POINTER_X"
  ((DY + DH / 2 - POINTER_Y <= 2 && POINTER_Y - DY - DH / 2 <= 2)) ||
    fail "dialog centre y $((DY + DH / 2)), pointer $POINTER_Y"
  click_dialog_units 133 70
  expect_exit_code 0
  WINEDEBUG=-all timeout "$DEADLINE" wine "$dump" --start 37 --end 300 "$(winpath "$files/in.bin")" \
    "$(winpath "$files/expected.txt")" >/dev/null 2>&1 || fail "vellumet-dump failed"
  [[ -s $files/out.txt ]] || fail "no dump written"
  cmp -s "$files/expected.txt" "$files/out.txt" || fail "the dump differs from vellumet-dump's"
  [[ $(head -c 3 "$files/out.txt") != old ]] || fail "the old output is still there"
  [[ -z $(ls -A "$files" | grep vellumet-unfinished) ]] || fail "left behind: $(ls -A "$files")"
  [[ -z $(non_argv_trace) ]] || fail "unexpected trace: $(non_argv_trace)"
fi
finish

# Dragging the background moves the dialog; Cancel then ends the run with
# exit code 0 and no file touched.
begin cancel_touches_nothing
make_input "$files/in.bin"
printf 'keep\r\n' >"$files/out.txt"
if start_program; then
  fill_dialog "$(winpath "$files/in.bin")" "$(winpath "$files/out.txt")" 0 100
  start_x=$DX start_y=$DY
  # Without the caption answer the dialog would not move at all.
  drag "$((DX + FRAME + 20))" "$((DY + DH - FRAME - 8))" 120 80
  wait_for_dialog
  ((DX >= start_x + 60 && DY >= start_y + 40 && DX <= start_x + 121 && DY <= start_y + 81)) ||
    fail "dragged 120,80 from $start_x,$start_y: now at $DX,$DY"
  click_dialog_units 183 70
  expect_exit_code 0
  [[ $(cat "$files/out.txt") == $'keep\r' ]] || fail "the output file changed"
  [[ $(ls "$files" | sort | tr '\n' ' ') == "in.bin out.txt trace.log waiting.png " ]] ||
    fail "files appeared: $(ls "$files")"
fi
finish

# Escape ends the run like Cancel.
begin escape_touches_nothing
make_input "$files/in.bin"
if start_program; then
  fill_dialog "$(winpath "$files/in.bin")" "$(winpath "$files/out.txt")"
  xdotool key Escape
  expect_exit_code 0
  [[ ! -e $files/out.txt ]] || fail "an output file was written"
fi
finish

# A '*' in the output path keeps the dialog open and leaves line 1080 on the
# trace; nothing is written.
begin star_in_path_keeps_the_dialog
make_input "$files/in.bin"
if start_program; then
  fill_dialog "$(winpath "$files/in.bin")" "$(winpath "$files")\\*.txt"
  xdotool key Return
  end=$((SECONDS + DEADLINE))
  until [[ -n $(non_argv_trace) ]] || ((SECONDS >= end)); do sleep 0.2; done
  expected='OutputDebugStringA "..\\..\\TOOLS\\toolbase(1080) : ! jmspbrk( path, INVALID_PATHCHARS ) \r\n"'
  [[ $(non_argv_trace | sed 's/^[0-9a-f]*:warn:debugstr://') == "$expected" ]] ||
    fail "trace: $(non_argv_trace)"
  wait_for_dialog
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
  xdotool key Escape
  expect_exit_code 0
  [[ $(ls "$files" | sort | tr '\n' ' ') == "in.bin trace.log waiting.png " ]] ||
    fail "files appeared: $(ls "$files")"
fi
finish

# The command line is listed on the trace, one line per argument.
begin arguments_on_the_trace
if start_program "a b" c; then
  xdotool key Escape
  expect_exit_code 0
  mapfile -t lines < <(grep -F 'OutputDebugStringA "argv[' "$trace" | sed 's/^[0-9a-f]*:warn:debugstr://')
  ((${#lines[@]} == 3)) || fail "${#lines[@]} argument lines"
  [[ ${lines[0]:-} == 'OutputDebugStringA "argv[ 0]='*'vellumet.exe\r\n"' ]] || fail "line 0: ${lines[0]:-}"
  [[ ${lines[1]:-} == 'OutputDebugStringA "argv[ 1]=a b\r\n"' ]] || fail "line 1: ${lines[1]:-}"
  [[ ${lines[2]:-} == 'OutputDebugStringA "argv[ 2]=c\r\n"' ]] || fail "line 2: ${lines[2]:-}"
fi
finish

# A dump that cannot be made says why in a message box and in one line on
# the trace, and exits with 2.
begin failed_dump_is_traced
if start_program; then
  fill_dialog "$(winpath "$files/missing.bin")" "$(winpath "$files/out.txt")"
  xdotool key Return
  expect_failure_box "Vellumet"$'\n'"入力ファイルを開けません。"$'\n\n'"$(winpath "$files/missing.bin")"
  [[ ! -e $files/out.txt ]] || fail "an output file was written"
  mapfile -t lines < <(non_argv_trace)
  ((${#lines[@]} == 1)) && [[ ${lines[0]} == *'OutputDebugStringA "RunDumpJob: cannot open the input ('* ]] ||
    fail "trace: ${lines[*]:-nothing}"
fi
finish

# An output in a folder that does not exist: the message box names the
# output; nothing is created and the input is as it was.
begin output_folder_missing
make_input "$files/in.bin"
cp "$files/in.bin" "$work/$test_name.bin"
if start_program; then
  fill_dialog "$(winpath "$files/in.bin")" "$(winpath "$files/none/out.txt")"
  xdotool key Return
  expect_failure_box "Vellumet"$'\n'"出力ファイルを作成できません。"$'\n\n'"$(winpath "$files/none/out.txt")" failure
  cmp -s "$work/$test_name.bin" "$files/in.bin" || fail "the input changed"
  [[ $(ls "$files" | sort | tr '\n' ' ') == "in.bin trace.log waiting.png " ]] ||
    fail "files appeared: $(ls "$files")"
fi
finish

# The input under another spelling as the output (a folder up and down
# again, the name in capitals): refused by the file's identity, said in the
# message box; the input is as it was.
begin output_is_the_input
make_input "$files/in.bin"
cp "$files/in.bin" "$work/$test_name.bin"
if start_program; then
  other=$(winpath "$files")'\sub\..\IN.BIN'
  fill_dialog "$(winpath "$files/in.bin")" "$other"
  xdotool key Return
  expect_failure_box "Vellumet"$'\n'"出力ファイルに入力ファイルが指定されています。"$'\n\n'"$other"
  cmp -s "$work/$test_name.bin" "$files/in.bin" || fail "the input changed"
  [[ $(ls "$files" | sort | tr '\n' ' ') == "in.bin trace.log waiting.png " ]] ||
    fail "files appeared: $(ls "$files")"
  [[ $(non_argv_trace) == *'RunDumpJob: the output is the input file'* ]] || fail "trace: $(non_argv_trace)"
fi
finish

echo "end-to-end: $passed passed, $failed failed"
((failed == 0))
