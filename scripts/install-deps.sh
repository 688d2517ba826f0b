#!/usr/bin/env bash
# Installs the Debian packages Velmora builds, tests and runs with. Safe to repeat.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libzip-dev zlib1g-dev libexpat1-dev libpcre2-dev libutf8proc-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tcl8.6-dev tk8.6-dev libcpp-httplib-dev libssl-dev openssl
  libreoffice-writer python3-docx
  xvfb xauth xdotool x11-utils libx11-dev imagemagick fonts-noto-cjk
  # The build makes assets/cacert.pem from the system's CA bundle and icon.ico / icon.icns
  # from icon.png; scripts/check-windows.sh compiles the Windows code with MinGW-w64.
  ca-certificates icnsutils
  g++-mingw-w64-x86-64-posix
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
