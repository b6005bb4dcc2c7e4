# What the terminal tests share: a work folder with a tmux server of its
# own, and commands run in its panes with only PATH, HOME, TERM and the
# locale set, whatever the caller's. Sourced, from the script's folder:
#   source "$(dirname "${BASH_SOURCE[0]}")/terminal_pane.sh"

# Without tmux there is no terminal to run on: the test passes, saying so.
skip_without_tmux() {
  command -v tmux >/dev/null && return 0
  echo "tmux is not installed; nothing to check"
  exit 0
}

# Makes the folder $work (named vellumet-NAME) and enters it; on exit the
# tmux server on $socket in it is ended and the folder removed.
start_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-$1.XXXXXX") || exit 1
  socket=$work/tmux.socket
  trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
  cd "$work" || exit 1
}

# A failure is written down in the work folder, so that one found in a
# command substitution's subshell counts too; finish exits 1 if any was.
fail() {
  echo "FAIL: $*" >&2
  echo "$*" >>"$work/failures"
}
finish() {
  [[ ! -s $work/failures ]]
  exit
}

# tmux on the test's server, in the locale LOCALE: on_terminal LOCALE ARGS...
on_terminal() {
  local locale=$1
  shift
  env -i PATH="$PATH" TERM=xterm-256color LC_ALL="$locale" HOME="$work" tmux -S "$socket" "$@"
}

# Waits (SECONDS at most) for the window NAME to show a line that begins
# with ENDED, and prints what it shows; false when the time ran out:
#   wait_for_end NAME SECONDS
wait_for_end() {
  local name=$1 deadline=$((SECONDS + $2)) pane
  while :; do
    pane=$(tmux -S "$socket" capture-pane -p -t "$name" 2>/dev/null)
    if grep -q '^ENDED' <<<"$pane"; then
      printf '%s\n' "$pane"
      return 0
    fi
    ((SECONDS < deadline)) || break
    sleep 0.1
  done
  printf '%s\n' "$pane"
  return 1
}

# Runs a command line in the work folder in a new tmux session of 120 by
# 40, after a marker line (MARKER-BEFORE), then "ENDED STATUS"; waits (30 s
# at most) for its end and prints what the pane shows:
#   run_on_terminal NAME LOCALE COMMAND
run_on_terminal() {
  local name=$1 locale=$2 command=$3 pane
  on_terminal "$locale" -f /dev/null new-session -d -s "$name" -x 120 -y 40 \
    "cd '$work' && echo MARKER-BEFORE && $command; echo \"ENDED \$?\"; exec sleep 600"
  if pane=$(wait_for_end "$name" 30); then
    tmux -S "$socket" kill-session -t "$name"
    printf '%s\n' "$pane"
    return 0
  fi
  fail "$name: no end within 30 seconds; the pane shows:"$'\n'"$pane"
  return 1
}
