#!/usr/bin/env bash
# vellumet-dump on a real terminal, a tmux pane: squeezed by default there,
# every line with --no-squeeze, and every line where standard output is a
# file or a pipe even when the program runs on the terminal. Run by ctest:
#   squeeze_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
program=$1

source "$(dirname "${BASH_SOURCE[0]}")/terminal_pane.sh"
skip_without_tmux
start_work terminal
head -c 64 /dev/zero >zeros.bin

# On the terminal: squeezed, with its end line, unless --no-squeeze.
pane=$(run_on_terminal default C.UTF-8 "'$program' zeros.bin")
grep -qx 'ENDED 0' <<<"$pane" || fail "default: did not end with status 0:"$'\n'"$pane"
grep -qx '\*' <<<"$pane" || fail "default: no '*' line on the terminal:"$'\n'"$pane"
grep -qx '0x00000040' <<<"$pane" || fail "default: no end line on the terminal:"$'\n'"$pane"
grep -q '^0x00000010' <<<"$pane" && fail "default: a repeated line shown on the terminal:"$'\n'"$pane"

pane=$(run_on_terminal every-line C.UTF-8 "'$program' --no-squeeze zeros.bin")
grep -q '^0x00000030' <<<"$pane" || fail "--no-squeeze: a line missing on the terminal:"$'\n'"$pane"
grep -qx '\*' <<<"$pane" && fail "--no-squeeze: a '*' line on the terminal:"$'\n'"$pane"

# Run from the terminal into a file or a pipe: every line, as the dump
# without squeezing; squeezed into a file only when asked for.
"$program" --no-squeeze zeros.bin every.txt
"$program" --squeeze zeros.bin squeezed.txt
run_on_terminal files C.UTF-8 "'$program' zeros.bin out.txt && '$program' zeros.bin | cat >piped.txt && '$program' -s zeros.bin asked.txt" >/dev/null
cmp -s out.txt every.txt || fail "a dump into OUTPUT from the terminal is squeezed"
cmp -s piped.txt every.txt || fail "a dump into a pipe from the terminal is squeezed"
cmp -s asked.txt squeezed.txt || fail "--squeeze into OUTPUT from the terminal is not squeezed"
[[ $(grep -c $'^\\*\r$' squeezed.txt) == 1 ]] || fail "--squeeze into a file holds no '*' line"
finish
