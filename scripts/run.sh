#!/usr/bin/env bash
# Installs what is missing, builds everything, and starts the host in the
# folder that holds it and its plug-ins (build/bin), so the Plugins menu lists them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset); run it under a virtual X server with 'xvfb-run ./scripts/run.sh', or without a screen with 'QT_QPA_PLATFORM=offscreen ./scripts/run.sh'" >&2
  exit 1
fi

cd "$root/build/bin"
exec ./ostrel
