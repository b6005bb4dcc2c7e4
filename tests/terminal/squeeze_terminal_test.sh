#!/usr/bin/env bash
# vellumet-dump on a real terminal, a tmux pane: squeezed by default there,
# every line with --no-squeeze, and every line where standard output is a
# file or a pipe even when the program runs on the terminal. Run by ctest:
#   squeeze_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
program=$1

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed; nothing to check"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-terminal.XXXXXX")
socket=$work/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
head -c 64 /dev/zero >zeros.bin
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs a command line in a new tmux window of a fixed size with the
# terminal and locale set here, waits (30 s at most) for it to say that it
# ended, and prints what the pane shows.
run_on_terminal() {
  local name=$1 command=$2 deadline=$((SECONDS + 30)) pane
  env -i PATH="$PATH" TERM=xterm-256color LC_ALL=C.UTF-8 HOME="$work" \
    tmux -S "$socket" -f /dev/null new-session -d -s "$name" -x 120 -y 40 \
    "cd '$work' && $command; echo \"ENDED \$?\"; exec sleep 600"
  while ((SECONDS < deadline)); do
    pane=$(tmux -S "$socket" capture-pane -p -t "$name")
    if grep -q '^ENDED ' <<<"$pane"; then
      tmux -S "$socket" kill-session -t "$name"
      printf '%s\n' "$pane"
      return 0
    fi
    sleep 0.1
  done
  fail "$name: no end within 30 seconds; the pane shows:"$'\n'"$pane"
  return 1
}

# On the terminal: squeezed, with its end line, unless --no-squeeze.
pane=$(run_on_terminal default "'$program' zeros.bin")
grep -qx 'ENDED 0' <<<"$pane" || fail "default: did not end with status 0:"$'\n'"$pane"
grep -qx '\*' <<<"$pane" || fail "default: no '*' line on the terminal:"$'\n'"$pane"
grep -qx '0x00000040' <<<"$pane" || fail "default: no end line on the terminal:"$'\n'"$pane"
grep -q '^0x00000010' <<<"$pane" && fail "default: a repeated line shown on the terminal:"$'\n'"$pane"

pane=$(run_on_terminal every-line "'$program' --no-squeeze zeros.bin")
grep -q '^0x00000030' <<<"$pane" || fail "--no-squeeze: a line missing on the terminal:"$'\n'"$pane"
grep -qx '\*' <<<"$pane" && fail "--no-squeeze: a '*' line on the terminal:"$'\n'"$pane"

# Run from the terminal into a file or a pipe: every line, as the dump
# without squeezing; squeezed into a file only when asked for.
"$program" --no-squeeze zeros.bin every.txt
"$program" --squeeze zeros.bin squeezed.txt
run_on_terminal files "'$program' zeros.bin out.txt && '$program' zeros.bin | cat >piped.txt && '$program' -s zeros.bin asked.txt" >/dev/null
cmp -s out.txt every.txt || fail "a dump into OUTPUT from the terminal is squeezed"
cmp -s piped.txt every.txt || fail "a dump into a pipe from the terminal is squeezed"
cmp -s asked.txt squeezed.txt || fail "--squeeze into OUTPUT from the terminal is not squeezed"
[[ $(grep -c $'^\\*\r$' squeezed.txt) == 1 ]] || fail "--squeeze into a file holds no '*' line"
exit "$failed"
