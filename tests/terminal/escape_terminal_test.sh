#!/usr/bin/env bash
# vellumet-dump on a real terminal, a tmux pane, in the C locale and in
# C.UTF-8: a file whose name and bytes hold sequences that clear the screen
# (ESC [ 2 J, and C2 9B 4A, CSI as UTF-8) leaves on the screen what was
# there before, the name escaped in the message. Run by ctest:
#   escape_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
program=$1

source "$(dirname "${BASH_SOURCE[0]}")/terminal_pane.sh"
skip_without_tmux
start_work escape
printf 'A\302\233J\033[2J\342\200\256B' >"$work/in.bin"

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
finish
