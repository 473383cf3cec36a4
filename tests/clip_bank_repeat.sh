#!/usr/bin/env bash
# The bank generator gives the same bytes every time: a fresh run must
# reproduce the bank that the build embedded.
#   clip_bank_repeat.sh GENERATOR BANK
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 GENERATOR BANK" >&2; exit 2; }
generator=$1
built=$2
again=$(mktemp "${TMPDIR:-/tmp}/sfx-bank-XXXXXX")
trap 'rm -f "$again" "$again.partial"' EXIT
"$generator" "$again"
cmp "$built" "$again"
