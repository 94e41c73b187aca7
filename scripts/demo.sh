#!/usr/bin/env bash
# The demo: the keyword responder end to end through the substitute host, offline.
set -euo pipefail
echo "demo: the substitute host and the responder are not built yet" >&2
exit 1
