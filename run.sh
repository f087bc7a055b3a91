#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference help-desk server with its demo desk,
# synchronises a demo profile with it (kept under build/demo, never your own settings or data),
# lists the tickets, and opens the program when a display is available.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

dvx_install_packages
dvx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

sh src/cli/demo.sh build

program=build/bin/DorvexMobile
if [ -x "$program" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  # shellcheck disable=SC1091
  . build/demo/env
  echo "Opening DorvexMobile with the demo profile."
  "$program"
else
  echo "No display found: the window was not opened. With a display, run:"
  echo "  . build/demo/env && $program"
fi
echo "The demo server keeps running (process $(cat build/demo/server.pid 2>/dev/null || echo '?'));" \
     "stop it with: kill \$(cat build/demo/server.pid)"
