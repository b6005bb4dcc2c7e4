#!/usr/bin/env bash
# The built manual page: man renders it at 80 columns without a warning, and
# it describes every option that vellumet-dump --help lists. Run by ctest:
#   man_page_test.sh PAGE VELLUMET_DUMP
set -uo pipefail
page=$1
program=$2

if ! command -v man >/dev/null; then
  echo "man is not installed; nothing to check"
  exit 0
fi

rendered=$(mktemp "${TMPDIR:-/tmp}/vellumet-man.XXXXXX")
trap 'rm -f "$rendered"' EXIT
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$rendered")
failed=0
if [[ -n $warnings ]]; then
  echo "FAIL: man warns about $page:"
  echo "$warnings"
  failed=1
fi
[[ -s $rendered ]] || { echo "FAIL: $page renders empty"; exit 1; }

for option in $("$program" --help | grep -o -- ' --[a-z][a-z-]*' | sort -u); do
  grep -qE -- "^ +(-[a-z], )?$option\b" "$rendered" || { echo "FAIL: the page does not describe $option"; failed=1; }
done
for section in NAME SYNOPSIS OPTIONS "OUTPUT FORMAT" "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" "$rendered" || { echo "FAIL: the page has no $section"; failed=1; }
done
exit "$failed"
