#!/usr/bin/env bash
# Installs what is missing, builds, and runs Corvane.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Until the desktop host lands, show the command-line tool at work on the sample.
"$root/build/cli/corvane" t3d check "$root/samples/lamp_room.t3d"
"$root/build/cli/corvane" t3d format "$root/samples/lamp_room.t3d"
