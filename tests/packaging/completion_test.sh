#!/usr/bin/env bash
# The bash completion of vellumet-dump, sourced into a plain bash: options
# from the program's --help, nothing for the value of an option that takes
# a number, the names --text and --encoding take, file names elsewhere. Run by ctest:
#   completion_test.sh COMPLETION_FILE FOLDER_OF_VELLUMET_DUMP
set -uo pipefail
completion=$1
export PATH="$2:$PATH"

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
touch sample.bin "some file.txt" -- -dash.bin

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: cannot source $completion"; exit 1; }
complete -p vellumet-dump >/dev/null || { echo "FAIL: no completion registered"; exit 1; }

# Each case: the words of the command line (the last one is being
# completed), then "=>", then the expected offers, sorted.
cases=(
  "vellumet-dump --st => --start"
  "vellumet-dump --e => --encoding|--end"
  "vellumet-dump --v => --version"
  "vellumet-dump --h => --help"
  "vellumet-dump --start 0x10 --end => --end"
  "vellumet-dump --le => --length"
  "vellumet-dump --length  =>"
  "vellumet-dump --len  =>"
  "vellumet-dump -n  =>"
  "vellumet-dump -rn  =>"
  "vellumet-dump -n1 =>"
  "vellumet-dump --length= =>"
  "vellumet-dump --te => --text"
  "vellumet-dump --text  => ascii|auto|raw|utf-8"
  "vellumet-dump --text u => utf-8"
  "vellumet-dump --te  => ascii|auto|raw|utf-8"
  "vellumet-dump --text= => --text=ascii|--text=auto|--text=raw|--text=utf-8"
  "vellumet-dump --text=r => --text=raw"
  "vellumet-dump --colo => --color|--colour"
  "vellumet-dump --color  => always|auto|never"
  "vellumet-dump --colour a => always|auto"
  "vellumet-dump --color= => --color=always|--color=auto|--color=never"
  "vellumet-dump --text = => ascii|auto|raw|utf-8"
  "vellumet-dump --text = u => utf-8"
  "vellumet-dump --encoding  => auto|euc-jp|shift_jis|utf-16be|utf-16le|utf-8"
  "vellumet-dump -E utf => utf-16be|utf-16le|utf-8"
  "vellumet-dump --enc=e => --enc=euc-jp"
  "vellumet-dump -Es => -Eshift_jis"
  "vellumet-dump -E shift_jis sam => sample.bin"
  "vellumet-dump --text raw sam => sample.bin"
  "vellumet-dump -r sam => sample.bin"
  "vellumet-dump --bogus= =>"
  "vellumet-dump --sq => --squeeze"
  "vellumet-dump --no => --no-size-limit|--no-squeeze"
  "vellumet-dump --no-sq => --no-squeeze"
  "vellumet-dump -r --no-si => --no-size-limit"
  "vellumet-dump -s sam => sample.bin"
  "vellumet-dump --disp => --display-offset"
  "vellumet-dump --ta => --table"
  "vellumet-dump --table sam => sample.bin"
  "vellumet-dump -T sam => sample.bin"
  "vellumet-dump --display-offset  =>"
  "vellumet-dump --di  =>"
  "vellumet-dump --display-offset= =>"
  "vellumet-dump --display-offset 0x7C00 sam => sample.bin"
  "vellumet-dump -r --display-offset 16 sam => sample.bin"
  "vellumet-dump --fo => --format"
  "vellumet-dump --format  => c|dump|plain"
  "vellumet-dump --format=p => --format=plain"
  "vellumet-dump --col => --color|--colour|--columns"
  "vellumet-dump -c  =>"
  "vellumet-dump --columns  =>"
  "vellumet-dump --name  =>"
  "vellumet-dump -p sam => sample.bin"
  "vellumet-dump -i --up => --upper"
  "vellumet-dump --rev => --reverse"
  "vellumet-dump --reverse --p => --patch"
  "vellumet-dump --reverse sam => sample.bin"
  "vellumet-dump sam => sample.bin"
  "vellumet-dump som => some file.txt"
  "vellumet-dump fol => folder"
  "vellumet-dump --start 0x10 sam => sample.bin"
  "vellumet-dump sample.bin sam => sample.bin"
  "vellumet-dump -- -d => -dash.bin"
  "vellumet-dump --start  =>"
  "vellumet-dump --end 1 =>"
  "vellumet-dump --start=0x =>"
  "vellumet-dump nothing-like-this =>"
)

failed=0
for c in "${cases[@]}"; do
  words=${c%% =>*}
  expected=${c#*=>}
  expected=${expected# }
  read -r -a COMP_WORDS <<<"$words"
  # A trailing space means an empty word is being completed.
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$words
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vellumet_dump vellumet-dump "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
  want=$(tr '|' '\n' <<<"$expected" | sort | paste -sd '|')
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$words' offered '$got', expected '$want'"
    failed=1
  fi
done

if ((failed)); then
  exit 1
fi
echo "completion: ${#cases[@]} cases passed"
