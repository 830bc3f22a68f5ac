#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/install-deps.sh: MuPDF's X11 viewer and qpdfview, measured
# beside our open. Idempotent; never asks for a password (sudo -n), so that it fails rather than waits.
set -euo pipefail
PACKAGES=(mupdf qpdfview)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo -n)
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
