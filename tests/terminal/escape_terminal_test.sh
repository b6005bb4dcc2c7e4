#!/usr/bin/env bash
# vellumet-dump on a real terminal, a tmux pane, in the C locale and in
# C.UTF-8: a file whose name and bytes hold sequences that clear the screen
# (ESC [ 2 J, and C2 9B 4A, CSI as UTF-8) leaves on the screen what was
# there before, the name escaped in the message. Run by ctest:
#   escape_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
program=$1

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed; nothing to check"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-escape.XXXXXX")
socket=$work/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'A\302\233J\033[2J\342\200\256B' >"$work/in.bin"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs a command line in a new tmux window of a fixed size with the
# terminal and locale set here, after a marker line; waits (30 s at most)
# for it to say that it ended, and prints what the pane shows.
run_on_terminal() {
  local name=$1 locale=$2 command=$3 deadline=$((SECONDS + 30)) pane
  env -i PATH="$PATH" TERM=xterm-256color LC_ALL="$locale" HOME="$work" \
    tmux -S "$socket" -f /dev/null new-session -d -s "$name" -x 120 -y 40 \
    "cd '$work' && echo MARKER-BEFORE && $command; echo \"ENDED \$?\"; exec sleep 600"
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

for locale in C C.UTF-8; do
  # The bytes of the input in the text column.
  pane=$(run_on_terminal "dump-${locale//./-}" "$locale" "'$program' --color never in.bin")
  grep -q '^MARKER-BEFORE' <<<"$pane" || fail "$locale: the dump cleared the screen:"$'\n'"$pane"
  grep -q '^0x00000000' <<<"$pane" || fail "$locale: no dump on the screen:"$'\n'"$pane"
  # A name that clears the screen, in the message.
  pane=$(run_on_terminal "name-${locale//./-}" "$locale" "'$program' \$'x\\033[2J\\302\\233J'")
  grep -q '^MARKER-BEFORE' <<<"$pane" || fail "$locale: the message cleared the screen:"$'\n'"$pane"
  grep -qF 'cannot open x\e[2J\xc2\x9bJ' <<<"$pane" || fail "$locale: the name is not escaped:"$'\n'"$pane"
done
exit "$failed"
