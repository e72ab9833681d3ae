#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with, when missing.
# Idempotent: a machine that has them all is left untouched. Works as root and through sudo.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config git python3 ccache
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev mupdf-tools
    # the fuzz targets (libFuzzer)
    clang
    # store and XML (libxml2 is linked statically: its archive, ICU's headers, liblzma's archive)
    libsqlite3-dev libxml2-dev libicu-dev liblzma-dev
    # document engine: text stack (and the tests' zip writer)
    libzip-dev libpango1.0-dev libcairo2-dev libharfbuzz-dev libfreetype-dev libfontconfig-dev
    # images
    libpng-dev libjpeg-dev libgif-dev librsvg2-bin librsvg2-dev libwebp-dev
    # embedded fonts: WOFF (zlib) and WOFF2 unwrapped before use
    zlib1g-dev libwoff-dev
    # network and the stored login
    libcurl4-openssl-dev libssl-dev openssl
    # screen
    libsdl2-dev xvfb
    # real input events for the tests of the real window (XTest), and its drawing heard as
    # damage reports instead of looked at again and again
    libxtst-dev libxdamage-dev
    # opening web addresses and files in the desktop's programs (xdg-open)
    xdg-utils
    # fonts the engine and the user interface draw with
    fonts-dejavu-core fonts-noto-core fonts-noto-cjk
)

# One query for the whole list: the run command's check stays quick.
declare -A installed=()
while read -r want flag state package; do
    if [ "$want $flag $state" = "install ok installed" ]; then
        installed[$package]=1
    fi
done < <(dpkg-query -W -f='${Status} ${Package}\n' "${PACKAGES[@]}" 2> /dev/null)
missing=()
for package in "${PACKAGES[@]}"; do
    if [ -z "${installed[$package]:-}" ]; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing Debian packages: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
