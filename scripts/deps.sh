# Installs the Debian packages the project needs, but only those that are missing.
# Sourced by run.sh, test.sh, package.sh and the CI scripts.

parcept_packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-charts-dev libgl-dev
  libqt6opengl6-dev  # Qt Charts' CMake files look for Qt6OpenGL; qt6-base-dev only recommends it
  libjpeg-dev libemf2svg-dev libwmf-dev
  libexpat1-dev      # on libwmf's link line (-lexpat), which libwmf-dev does not pull in
  libfontconfig-dev  # the metafile helper brings fontconfig's caches up to date before its sandbox
  libseccomp-dev     # the system-call filter of every decoding child
  fonts-urw-base35   # libwmf's font set-up fails without them, and every metafile with it
  fonts-liberation2
  fonts-liberation   # Liberation Sans Narrow, in which the build report's longest lines fit their area
  qt6-translations-l10n  # Qt's own Russian texts, so the file dialogs and buttons speak the window's language
)

# What package.sh needs besides: debhelper runs debian/rules, dpkg-dev builds the package, and
# build-essential is what every Debian package build assumes.
parcept_package_tools=(build-essential debhelper dpkg-dev)

# What CI checks the package with: lintian, the menu entry's and the metainfo's validators, and
# a virtual X server with xdotool to see which windows the installed program opens.
parcept_package_checks=(lintian desktop-file-utils appstream xvfb xauth xdotool)

# ensure_packages PKG...: installs whichever of PKG is not installed yet.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

ensure_deps() { ensure_packages "${parcept_packages[@]}"; }
