#!/usr/bin/env bash
# The built manual page: man renders it at 80 columns without a warning in
# the C locale (an ASCII terminal) and in C.UTF-8, with no character it
# cannot draw, and it describes every option that vellumet-dump --help
# lists. Run by ctest:
#   man_page_test.sh PAGE VELLUMET_DUMP
set -uo pipefail
page=$1
program=$2

if ! command -v man >/dev/null; then
  echo "man is not installed; nothing to check"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vellumet-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL ($locale): $*"; failed=1; }

for locale in C C.UTF-8; do
  rendered=$work/$locale.txt
  warnings=$(env -i PATH="$PATH" LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$rendered")
  [[ -z $warnings ]] || fail "man warns about $page:"$'\n'"$warnings"
  [[ -s $rendered ]] || { fail "$page renders empty"; continue; }
  if [[ $locale == C ]]; then
    # An ASCII terminal: every byte must be ASCII, or it is drawn as garbage.
    LC_ALL=C grep -naP '[^\x00-\x7F]' "$rendered" | head -5 | while read -r line; do
      echo "FAIL ($locale): not ASCII: $line"
    done
    LC_ALL=C grep -qaP '[^\x00-\x7F]' "$rendered" && failed=1
  else
    iconv -f UTF-8 -t UTF-8 "$rendered" >/dev/null 2>&1 || fail "the page is not valid UTF-8"
    grep -q $'\uFFFD' "$rendered" && fail "the page holds a replacement character"
  fi

  for option in $("$program" --help | grep -o -- ' --[a-z][a-z-]*' | sort -u); do
    grep -qE -- "^ +(-[a-z], )?$option\b" "$rendered" || fail "the page does not describe $option"
  done
  for section in NAME SYNOPSIS OPTIONS "OUTPUT FORMAT" "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$rendered" || fail "the page has no $section"
  done
done
exit "$failed"
