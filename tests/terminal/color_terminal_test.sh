#!/usr/bin/env bash
# vellumet-dump --color on a real terminal and off one: each case runs in a
# pane of its own tmux server (its TERM and locale set here, whatever the
# caller's), and the pane is captured with its colours; then into a file
# and a pipe. Run by ctest:
#   color_terminal_test.sh VELLUMET_DUMP
set -uo pipefail
dump=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v tmux >/dev/null || { echo "FAIL: tmux is missing (scripts/setup installs it)"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/terminal_pane.sh"
start_work color
# Panes stay after their command ends, to be captured.
echo "set -g remain-on-exit on" >"$work/tmux.conf"
# Printable ASCII, NUL, a control, a Shift_JIS character, a katakana.
printf 'AB\000\001\202\240\261' >"$work/in.bin"

# Each case: a name, the environment and options of the run, then whether
# the screen shows colours.
cases=(
  "auto|-u NO_COLOR|--color auto|yes"
  "default|-u NO_COLOR||yes"
  "empty_no_color|NO_COLOR=|--color=auto|yes"
  "no_color|NO_COLOR=1|--color auto|no"
  "always_over_no_color|NO_COLOR=1|--colour always|yes"
  "never|-u NO_COLOR|--color never|no"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment options colored <<<"$entry"
  # The command signals the channel NAME when the dump has ended; a signal
  # that comes before the wait is kept for it.
  on_terminal C.UTF-8 -f "$work/tmux.conf" new-session -d -s "$name" -x 120 -y 40 \
    "env $environment '$dump' $options '$work/in.bin'; echo \"exit=\$?\"; tmux -S '$socket' wait-for -S '$name'"
  if ! timeout 20 env -i PATH="$PATH" tmux -S "$socket" wait-for "$name"; then
    fail "$name: the dump did not end within 20 seconds"
    continue
  fi
  screen=$(tmux -S "$socket" capture-pane -e -p -S - -t "$name")
  grep -q 'exit=0' <<<"$screen" || fail "$name: no exit status 0 on the screen: $screen"
  grep -q '0x00000000' <<<"$screen" && grep -q '  address' <<<"$screen" || fail "$name: no dump on the screen: $screen"
  if [[ $colored == yes ]]; then
    # The kinds' colours, as tmux writes them back: cyan, grey, green, bright magenta, red.
    for sgr in 36 90 32 95 31; do
      grep -q $'\e\\['"$sgr"'m' <<<"$screen" || fail "$name: no SGR $sgr on the screen: $screen"
    done
  elif grep -q $'\e\\[' <<<"$screen"; then
    fail "$name: colours on the screen: $(cat -v <<<"$screen")"
  fi
done

# Off a terminal auto is plain and always is coloured, file and pipe alike.
"$dump" "$work/in.bin" "$work/auto.txt" && ! grep -q $'\e' "$work/auto.txt" || fail "auto into a file has colours"
"$dump" --color always "$work/in.bin" "$work/always.txt" && grep -q $'\e\\[95m' "$work/always.txt" \
  || fail "always into a file has no colours"
[[ $("$dump" "$work/in.bin" | cat) != *$'\e'* ]] || fail "auto into a pipe has colours"
[[ $("$dump" --color=always "$work/in.bin" | cat) == *$'\e[0m\r'* ]] || fail "always into a pipe has no reset"

[[ -s $work/failures ]] || echo "color_terminal: ${#cases[@]} terminal cases and 4 others passed"
finish
