#!/usr/bin/env bash
# The code's format (.clang-format), checked over every C++ file of the tree
# with Debian's clang-format 14 (a test of the suite runs it):
#   tools/check_format.sh         names each file whose format differs, and fails
#   tools/check_format.sh --fix   formats those files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check_format.sh: clang-format is not installed (Debian's clang-format package)" >&2
  exit 1
fi
mapfile -t files < <(find src tests tools fuzz bench -name corpus -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
# One run over every file: each line it differs in is reported as
# FILE:LINE:COLUMN: error: ...
status=0
report=$("$format" --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | uniq)
if [ ${#unformatted[@]} -ne 0 ]; then
  printf 'not formatted as .clang-format says (tools/check_format.sh --fix formats them):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$report" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
