#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the editor need.
# Idempotent: does nothing when all packages are present. Runs without a terminal.
set -euo pipefail

PACKAGES=(
  # toolchain (mold: a fast linker for the many test executables)
  build-essential cmake pkg-config python3 mold
  # the check for members left uninitialised (scripts/check-member-init.sh)
  clang-tidy
  # Qt 5
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libqt5opengl5-dev
  # MuPDF and the libraries its static archive needs
  libmupdf-dev libharfbuzz-dev libjbig2dec0-dev libopenjp2-7-dev libgumbo-dev libmujs-dev
  libfreetype-dev libjpeg62-turbo-dev zlib1g-dev libfontconfig-dev
  # the order of right-to-left text
  libfribidi-dev
  # window system
  libx11-dev libxrandr-dev
  # desktop integration
  xdg-utils desktop-file-utils
  # fonts the engine and the tests expect
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-noto-core fonts-noto-cjk
  # tests and benchmarks
  xvfb xauth xcompmgr libxtst6 mupdf-tools qpdf poppler-utils dbus-daemon
  # another shaping program's drawing of a line, to compare ours with
  libharfbuzz-bin
  # the acceptance suite: a real window manager, input through the X server, its driver's X library,
  # and real manuals to open (the open benchmark opens the 2,415-page one too)
  openbox xdotool x11-utils python3-xlib r-doc-pdf
  # renders the PostScript output of printing back in the tests
  ghostscript
  # the fuzz targets under libFuzzer (scripts/fuzz.sh; the test command runs them in CI): clang and
  # its sanitizer and fuzzer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
