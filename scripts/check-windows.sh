#!/usr/bin/env bash
# Syntax-checks every translation unit of the program for the Windows target with the
# MinGW-w64 cross compiler, so the Windows branches (Office automation, message box, DPI,
# shortcut, paths, child processes) cannot rot unseen on a Linux-only build. Nothing is
# linked or run: -fsyntax-only, warnings as errors.
#
# The third-party headers are Debian's own. They are offered through a folder of links to
# exactly those headers, never through -isystem /usr/include, which would put the Linux C
# library's headers in front of MinGW's.
#
#   scripts/check-windows.sh [file.cpp ...]     (default: every .cpp under src/)
set -euo pipefail
cd "$(dirname "$0")/.."

CXX=${VELMORA_WIN_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null; then
  echo "check-windows: $CXX not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inc="$work/include"
arch_inc="$work/include-arch"
mkdir -p "$inc" "$arch_inc"
link() {  # link SOURCE [DEST-FOLDER]
  [ -e "$1" ] || { echo "check-windows: missing header $1" >&2; exit 1; }
  ln -s "$1" "${2:-$inc}/"
}
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
for h in zip.h zipconf.h expat.h expat_external.h pcre2.h utf8proc.h httplib.h zlib.h zconf.h; do
  link "/usr/include/$h"
done
link /usr/include/nlohmann
link /usr/include/openssl
link /usr/include/brotli
# Tk's header wants Xlib's declarations; Tk for Windows carries its own copy of them, Debian
# has Xlib's.
link /usr/include/X11
# OpenSSL's configuration headers live in the multiarch folder.
link "/usr/include/$multiarch/openssl" "$arch_inc"

# The same definitions the build gives (cpp-httplib's come from its pkg-config file).
httplib_flags=$(pkg-config --cflags cpp-httplib)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror
       -DVELMORA_VERSION='"0.0.0"'
       -Isrc -isystem "$inc" -isystem "$arch_inc" -isystem /usr/include/tcl8.6
       $httplib_flags)

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src -name '*.cpp' | sort)
fi

log="$work/log"
mkdir -p "$log"
export CXX log
# One compiler per translation unit, side by side; each leaves its messages in a file of its
# own, so that failures are shown whole, one after the other.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "${VELMORA_WIN_JOBS:-$(nproc)}" -n 1 bash -c "$(declare -p flags)"'
    out="$log/$(printf %s "$1" | tr / _).txt"
    { echo "== $1"; "$CXX" "${flags[@]}" "$1" 2>&1; } >"$out" || mv "$out" "$out.failed"' _
failed=0
for f in "$log"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  cat "$f"
done
if [ "$failed" -ne 0 ]; then
  echo "check-windows: $failed of ${#files[@]} translation units do not compile for Windows" >&2
  exit 1
fi
echo "check-windows: ${#files[@]} translation units compile for Windows"
