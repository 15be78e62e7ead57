#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are skipped, and apt-get update runs
# only when something is missing.
set -euo pipefail

packages=(
	# build
	cmake ninja-build g++ pkg-config
	libx11-dev libxext-dev libxfixes-dev libxkbcommon-dev
	libfreetype-dev libfontconfig-dev libxft-dev libxtst-dev libharfbuzz-dev libfribidi-dev
	fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji
	# tests, benchmarks, fuzzing
	libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
	clang libclang-rt-14-dev valgrind python3
	attr xvfb xdotool xclip x11-utils x11-apps x11-xserver-utils
	imagemagick wmctrl openbox btrfs-progs
	# the compositor tier: sway with XWayland, its tools, and what the
	# test's own Wayland client is built with
	sway xwayland grim wl-clipboard wtype
	libwayland-dev libwayland-bin wayland-protocols
	# the program at run time
	xdg-utils
)

missing=()
for p in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
		missing+=("$p")
	fi
done

if [ ${#missing[@]} -eq 0 ]; then
	exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
	if command -v sudo >/dev/null 2>&1; then
		sudo="sudo"
	else
		echo "install-deps: these packages are missing and root is needed: ${missing[*]}" >&2
		exit 1
	fi
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
