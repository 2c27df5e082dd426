#!/usr/bin/env bash
# Installs what is missing and builds the Debian package, ../parcept_<version>_amd64.deb (Debian's
# tools write beside the checkout). Arguments go to dpkg-buildpackage. The tests run offscreen
# during the build; DEB_BUILD_OPTIONS=nocheck leaves them out.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_deps
ensure_packages "${parcept_package_tools[@]}"
dpkg-buildpackage -b -us -uc "$@"
