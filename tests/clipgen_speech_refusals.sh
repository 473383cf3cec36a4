#!/usr/bin/env bash
# The generator refuses to make a spoken clip rather than say it wrongly: on
# a host whose espeak-ng is missing, lacks the Mandarin voice, or reads a
# phrase partly in another language, it stops with a message saying so and
# leaves no file behind.
#   clipgen_speech_refusals.sh GENERATOR
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 GENERATOR" >&2; exit 2; }
generator=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/sfx-speech-XXXXXX")
trap 'rm -rf "$dir"' EXIT
failed=0

# expect_refusal NAME ESPEAK_SCRIPT MESSAGE: clip 2 (a spoken one) with that
# espeak-ng first on PATH (none at all when the script is empty).
expect_refusal() {
  local name=$1 script=$2 message=$3 bin=$dir/$1
  mkdir -p "$bin"
  if [[ -n $script ]]; then
    printf '#!/bin/sh\n%s\n' "$script" >"$bin/espeak-ng"
    chmod +x "$bin/espeak-ng"
  fi
  if PATH=$bin "$generator" --wav 2 "$dir/$name.wav" 2>"$dir/$name.err"; then
    echo "FAIL $name: the clip was made"; failed=1
  elif ! grep -qF -- "$message" "$dir/$name.err"; then
    echo "FAIL $name: the message does not say \"$message\":"; cat "$dir/$name.err"; failed=1
  elif [[ -e $dir/$name.wav || -e $dir/$name.wav.partial ]]; then
    echo "FAIL $name: a file was left behind"; failed=1
  else
    echo "ok   $name: $(cat "$dir/$name.err")"
  fi
}

expect_refusal no-espeak "" "install the espeak-ng package"
expect_refusal no-voice 'echo "Error: The specified espeak-ng voice does not exist." >&2; exit 1' \
  "espeak-ng has no voice cmn-latn-pinyin"
expect_refusal other-language 'echo "w'"'"'o21_| (en)leI44fo@11_| dZE11faI11v_|"' "partly in another language"
exit $failed
