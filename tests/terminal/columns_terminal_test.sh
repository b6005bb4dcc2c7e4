#!/usr/bin/env bash
# The rendered views on a real terminal 80 columns wide, a tmux pane: no
# line of the dump of a real Japanese file wraps, in any encoding, with and
# without colours, a wide character cut by the line end included. tmux
# marks the lines it wrapped; its capture with those joined must hold as
# many lines as the one without, and none wider than 80 columns. And the
# guess's message there. Run by ctest:
#   columns_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

source "$(dirname "${BASH_SOURCE[0]}")/terminal_pane.sh"
skip_without_tmux
start_work columns

# The real files, as the unit tests find them (scripts/setup installs them).
installed() {
  local pattern=$1 package=$2 found
  found=$(compgen -G "$pattern" | tail -n 1)
  [[ -n $found ]] || fail "$pattern is missing: install the package $package (scripts/setup)"
  printf '%s' "$found"
}
tutor_utf8=$(installed '/usr/share/vim/vim*/tutor/tutor.ja.utf-8' vim-runtime)
files=(
  "$(installed '/usr/share/vim/vim*/tutor/tutor.ja.sjis' vim-runtime)"
  "$(installed '/usr/share/vim/vim*/tutor/tutor.ja.euc' vim-runtime)"
  "$tutor_utf8"
  "$(installed '/usr/lib/python3*/test/cjkencodings/shift_jis.txt' libpython3.11-testsuite)"
  "$(installed '/usr/lib/python3*/test/cjkencodings/euc_jp.txt' libpython3.11-testsuite)"
)
if [[ -n $tutor_utf8 ]]; then
  LC_ALL=C iconv -f UTF-8 -t UTF-16LE "$tutor_utf8" >tutor.utf-16le && files+=("$work/tutor.utf-16le")
  LC_ALL=C iconv -f UTF-8 -t UTF-16BE "$tutor_utf8" >tutor.utf-16be && files+=("$work/tutor.utf-16be")
fi
printf '%s\n' "${files[@]}" | grep -v '^$' >files.txt

# One tmux server with room for a whole dump in each pane's history.
printf 'set -g history-limit 200000\n' >tmux.conf
on_terminal C.UTF-8 -f tmux.conf new-session -d -s keep -x 80 -y 24 "exec sleep 600"

# Dumps every file in one pane of 80 columns with options, waits (60 s at
# most) for the end, and checks the pane's lines.
check_pane() {
  local name=$1 options=$2
  local script="while read -r f; do '$program' --no-squeeze $options \"\$f\"; done <files.txt; echo ENDED"
  on_terminal C.UTF-8 new-window -d -n "$name" -c "$work" "$script; exec sleep 600"
  if ! wait_for_end "$name" 60 >/dev/null; then
    fail "$name: no end within 60 seconds"
    return
  fi
  tmux -S "$socket" capture-pane -p -S - -E - -t "$name" >"$name.lines"
  tmux -S "$socket" capture-pane -p -J -S - -E - -t "$name" >"$name.joined"
  tmux -S "$socket" kill-window -t "$name"
  local lines joined widest
  lines=$(wc -l <"$name.lines")
  joined=$(wc -l <"$name.joined")
  widest=$(LC_ALL=C.UTF-8 wc -L <"$name.joined")
  ((lines > 1000)) || fail "$name: only $lines lines on the terminal"
  if ((lines != joined)); then
    fail "$name: $((lines - joined)) lines wrapped; the first:"
    diff "$name.lines" "$name.joined" | grep '^>' | head -n 2
  fi
  ((widest <= 80)) || fail "$name: a line $widest columns wide"
}

# The guess says on the terminal how many bytes it read, and reads eight
# ASCII letters as themselves.
on_terminal C.UTF-8 new-window -d -n guess -c "$work" \
  "printf abcdefgh | '$program' -E auto; echo ENDED; exec sleep 600"
wait_for_end guess 30 >/dev/null
pane=$(tmux -S "$socket" capture-pane -p -J -t guess)
grep -q 'abcdefgh$' <<<"$pane" || fail "-E auto: eight letters not shown as themselves:"$'\n'"$pane"
grep -q 'in the first 8 bytes$' <<<"$pane" || fail "-E auto: the bytes read not said:"$'\n'"$pane"

for encoding in shift_jis euc-jp utf-8 utf-16le utf-16be; do
  for color in never always; do
    check_pane "$encoding-$color" "--text utf-8 -E $encoding --color $color"
  done
done
finish
