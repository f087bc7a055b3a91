#!/usr/bin/env bash
# Installs what is missing, builds, and runs DorvexMobile.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

dvx_install_packages
dvx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "Built the engine libraries and their tests in build/; the program itself is not built yet."
