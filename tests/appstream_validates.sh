#!/usr/bin/env bash
# The AppStream metadata as software centres and a Flathub review read it:
# `appstreamcli validate --pedantic --no-net` reports nothing at all, not even
# a pedantic hint. AppStream before 1.0 (Debian 12 has 0.16) does not know the
# <developer> element that 1.0 and Flathub ask for and reports it as an
# unknown tag; that one report is let through there, and only there. Nor does
# it hold summaries to Flathub's 35 characters: checked here.
#   tests/appstream_validates.sh METAINFO_FILE
set -euo pipefail
metainfo=${1:?usage: $0 METAINFO_FILE}
output=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || { echo "$output"; exit 1; }
echo "$output"
issues=$(grep -E '^[EWIP]: ' <<<"$output" || true)
version=$(appstreamcli --version | sed -n 's/^AppStream version: \([0-9]*\)\..*/\1/p')
if [[ ${version:-0} -lt 1 ]]; then
  issues=$(grep -vE '^I: [^ ]+ unknown-tag developer$' <<<"$issues" || true)
fi
[[ -z $issues ]] || { echo "appstream_validates: the reports above must go" >&2; exit 1; }

python3 - "$metainfo" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree
long = [s.text for s in tree.parse(sys.argv[1]).getroot().iter("summary") if len(s.text or "") > 35]
for summary in long:
    print(f"appstream_validates: summary over 35 characters: {summary!r}", file=sys.stderr)
sys.exit(1 if long else 0)
PYTHON
