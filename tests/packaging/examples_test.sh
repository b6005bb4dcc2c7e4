#!/usr/bin/env bash
# The manual page's examples, run as they are written in its source, each
# held to what its sentence says. The pager is a stand-in that keeps what it
# was given, $EDITOR one that changes the first byte of a dump, and the
# example meant for a terminal runs in a tmux pane. Run by ctest:
#   examples_test.sh PAGE_SOURCE VELLUMET_DUMP
set -uo pipefail
source_page=$1
program=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-examples.XXXXXX")
socket="vellumet-examples-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $example: $*"; failed=1; }

mkdir "$work/bin" "$work/run"
ln -s "$program" "$work/bin/vellumet-dump"
cat >"$work/bin/less" <<'EOF'
#!/bin/sh
cat >"$PAGER_OUT"
EOF
cat >"$work/bin/edit-first-byte" <<'EOF'
#!/bin/sh
sed -i '2s/\t[0-9A-F][0-9A-F] /\tAB /' "$1"
EOF
chmod +x "$work/bin/less" "$work/bin/edit-first-byte"

# The inputs: binaries with Shift_JIS strings and runs of zeros, a text in
# EUC-JP.
cd "$work/run" || exit 1
japanese=$'\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67'  # 日本語のテキスト
# (A lead byte ending the random bytes takes the N, not the first byte of
# the Japanese.)
{ head -c 256 /dev/urandom; printf 'NAME=%s' "$japanese"; head -c 512 /dev/zero; head -c 3000 /dev/urandom; } >firmware.bin
{ for i in $(seq 300); do printf 'entry %03d %s\0' "$i" "$japanese"; done; } >data.bin
for i in $(seq 40); do echo "Vim のチュートリアルへようこそ。日本語のテキストです。"; done |
  iconv -f UTF-8 -t EUC-JP >notes.txt
{ head -c 512 /dev/urandom; head -c 65536 /dev/zero; head -c 512 /dev/urandom; } >disk.img
head -c 512 /dev/urandom >boot.bin
# game.dat's byte at 0x120, which the edit makes AB, is not AB already.
{ head -c 288 /dev/urandom; printf '\x00'; head -c 735 /dev/urandom; } >game.dat
cp game.dat game.orig
printf 'a dashing name' >-data.bin

run_env=(env -i PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 EDITOR=edit-first-byte)

# The examples: the indented lines of the EXAMPLES section, a line ending
# in ++ going on in the next; scdoc's markup taken away.
examples=()
command=""
while IFS= read -r line; do
  if [[ -n $command || $line == $'\t'* ]]; then
    line=${line#$'\t'}
    if [[ $line == *++ ]]; then
      command+="${line%++}"$'\n'
      continue
    fi
    command+=$line
    command=${command//\*/}
    command=${command//\\\$/\$}
    examples+=("$command")
    command=""
  fi
done < <(sed -n '/^# EXAMPLES/,/^# /p' "$source_page")
((${#examples[@]} >= 10)) || { echo "FAIL: only ${#examples[@]} examples found in $source_page"; exit 1; }

# data_lines FILE: the data lines of a dump, its header and '*' and end
# lines left out.
data_lines() { grep -a -c $'^0x[0-9A-F]*\t' "$1"; }
valid_utf8() { iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; }
# A captured pane without its SGRs, into a file: grep -q at the end of a
# pipe may leave its writer a SIGPIPE, which pipefail would count.
without_colours() { sed 's/\x1b\[[0-9;]*m//g' "$1" >"$1.plain"; }

n=0
for example in "${examples[@]}"; do
  n=$((n + 1))
  out="$work/out.$n"
  export PAGER_OUT="$work/pager.$n"
  (cd "$work/run" && "${run_env[@]}" PAGER_OUT="$PAGER_OUT" bash -c "$example" >"$out" 2>"$out.err")
  status=$?
  ((status == 0)) || { fail "exit status $status: $(cat "$out.err")"; continue; }
  case $example in
    "vellumet-dump firmware.bin")
      # Meant for a terminal: run again in a pane of its own.
      if command -v tmux >/dev/null; then
        env -i PATH="$work/bin:$PATH" HOME="$work" TERM=xterm-256color LC_ALL=C.UTF-8 \
          tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 300 \
          "cd '$work/run' && vellumet-dump firmware.bin; tmux -L '$socket' wait-for -S done; sleep 60"
        timeout 20 tmux -L "$socket" wait-for done || fail "did not end in the pane within 20 seconds"
        # The pane may show the program's last lines a little after it
        # ends: wait for the end line, the address after the last byte.
        end_line=$(printf '0x%08X' "$(stat -c %s firmware.bin)")
        deadline=$((SECONDS + 20))
        until tmux -L "$socket" capture-pane -e -p -S - >"$out.pane" &&
          without_colours "$out.pane" && grep -q "^$end_line\$" "$out.pane.plain" || ((SECONDS > deadline)); do
          sleep 0.1
        done
        tmux -L "$socket" kill-server 2>/dev/null
        grep -q $'\e\\[' "$out.pane" || fail "no colour on the terminal"
        grep -q '日本語' "$out.pane.plain" || fail "no Japanese on the terminal"
        # tmux puts the colour a line ends with at the start of the next.
        grep -q '^\*$' "$out.pane.plain" || fail "the zeros are not squeezed on the terminal"
      fi
      ;;
    "vellumet-dump --start 0x100 --end 0x200 firmware.bin part.txt")
      [[ $(data_lines part.txt) == 16 && $(sed -n 2p part.txt) == 0x00000100* ]] || fail "not the 16 lines from 0x100"
      grep -q $'\e' part.txt && fail "colours in a file"
      ;;
    *"| less -R")
      grep -q $'\e\\[' "$PAGER_OUT" || fail "no colour through the pipe"
      valid_utf8 "$PAGER_OUT" || fail "not UTF-8 through the pipe"
      grep -q '日本語' "$PAGER_OUT" || fail "no Japanese through the pipe"
      [[ $(tail -n 1 "$PAGER_OUT") == 0x00000FF0* ]] || fail "does not end with the line at 0xFF0"
      ;;
    "vellumet-dump --start 1k -n 64 data.bin")
      [[ $(data_lines "$out") == 4 && $(sed -n 2p "$out") == 0x00000400* ]] || fail "not 4 lines from 0x400"
      ;;
    "vellumet-dump --start -256 data.bin")
      size=$(stat -c %s data.bin)
      first=$(printf '0x%08X' $(((size - 256) / 16 * 16)))
      last=$(printf '0x%08X' $(((size - 1) / 16 * 16)))
      [[ $(sed -n 2p "$out") == "$first"* && $(tail -n 1 "$out") == "$last"* ]] ||
        fail "not the lines from $first to $last"
      ;;
    "vellumet-dump -E euc-jp notes.txt | less" | "vellumet-dump -E auto notes.txt | less")
      valid_utf8 "$PAGER_OUT" || fail "not UTF-8"
      grep -q 'チュートリアル' "$PAGER_OUT" || fail "the EUC-JP text is not read as such"
      ;;
    "vellumet-dump --squeeze disk.img disk.txt")
      grep -q $'^\\*\r$' disk.txt || fail "no run of zeros squeezed"
      (($(data_lines disk.txt) < 100)) || fail "$(data_lines disk.txt) lines for a disk of zeros"
      ;;
    "vellumet-dump --display-offset 0x7C00 boot.bin boot.txt")
      [[ $(sed -n 2p boot.txt) == 0x00007C00* ]] || fail "the first address is not 0x7C00"
      ;;
    "vellumet-dump --reverse --display-offset 0x7C00 boot.txt boot-back.bin")
      cmp -s boot.bin boot-back.bin || fail "not the bytes of boot.bin"
      ;;
    "head -c 1000 /dev/urandom | vellumet-dump")
      [[ $(data_lines "$out") == 63 ]] || fail "not 63 lines for 1000 bytes"
      ;;
    *'$EDITOR part.txt'*)
      # cmp -l: the byte's number from 1, and the two values in octal.
      [[ $(cmp -l game.dat game.orig | tr -s ' ') == " 289 253 0" ]] || fail "game.dat is not AB at 0x120 alone"
      ;;
    "vellumet-dump --reverse part.txt part.bin")
      cmp -s part.bin <(tail -c +$((0x121)) game.dat | head -c 32) || fail "not the 32 bytes from 0x120"
      ;;
    "vellumet-dump -- -data.bin dump.txt")
      grep -q 'a dashing name' dump.txt || fail "not the dump of -data.bin"
      ;;
    *) fail "no check for this example: add one to $0" ;;
  esac
done
((failed)) || echo "all ${#examples[@]} examples show what they say"
exit $failed
