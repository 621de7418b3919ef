#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package that building, running and testing Vellumark needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # Qt 6 (widgets, PDF writer, image plugins incl. TIFF)
  qt6-base-dev qt6-image-formats-plugins libgl-dev libxkbcommon-dev
  # PDF document library, text extraction and rasterizing
  libqpdf-dev libpoppler-qt6-dev libpoppler-cpp-dev
  # poppler's character maps for Chinese, Japanese and Korean text, which the plain import and
  # the fidelity report's reference need
  poppler-data
  # optional layout engine module and what its static library links against; HarfBuzz's
  # subsetter (harfbuzz-subset) also embeds the fonts of the line layout's PDFs
  libmupdf-dev libfreetype-dev libharfbuzz-dev libopenjp2-7-dev libjpeg-dev
  zlib1g-dev libjbig2dec0-dev libgumbo-dev libmujs-dev
  # Markdown, .docx zip container, ordered JSON
  libmd4c-dev libmd4c-html0-dev libzip-dev nlohmann-json3-dev
  # fonts for the editor, the canvas and fallback
  fonts-dejavu-core fonts-liberation fonts-noto-core fonts-noto-cjk
  # faces that stand in for a PDF's fonts: metric twins of Arial, Times, Courier, Calibri,
  # Cambria and Computer Modern
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-lmodern
  # tests and screenshots: offscreen/Xvfb runs, PDF inspection, desktop-file checks
  xvfb xauth poppler-utils qpdf desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another install may be running (a package manager window, unattended upgrades): wait for it, up
# to ten minutes, rather than fail.
LOCK_WAIT=600
APT_GET=(apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT")

# The lock of the package lists, which "apt-get update" takes, is not covered by
# DPkg::Lock::Timeout: try again while another process holds it.
waited=0
until output=$($SUDO "${APT_GET[@]}" update 2>&1); do
  if ! grep -q 'Could not get lock' <<<"$output" || [ "$waited" -ge "$LOCK_WAIT" ]; then
    printf '%s\n' "$output" >&2
    exit 1
  fi
  sleep 5
  waited=$((waited + 5))
done
printf '%s\n' "$output"
$SUDO "${APT_GET[@]}" install -y --no-install-recommends "${missing[@]}"
