#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, but only
# those that are missing. Uses sudo when not run as root. Quiet when nothing is missing.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    # libraries
    libgc-dev zlib1g-dev libedit-dev libssl-dev libstb-dev libcurl4-openssl-dev
    libffi-dev libasound2-dev
    # windows: the desktop back end, and what its tests drive it with
    libgtk-3-dev fonts-liberation xvfb xauth xdotool imagemagick
    # tests
    libgtest-dev libbenchmark-dev
    # network tests: real servers on 127.0.0.1
    nginx-light python3-pyftpdlib python3-aiosmtpd dovecot-imapd dovecot-pop3d openssl curl
    # CI: the formatting check
    clang-format
    # benchmarks: the runner and the interpreters we compare with
    hyperfine python3 lua5.4 python3-pil time tk8.6
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

if ! command -v apt-get >/dev/null; then
    echo "setup: missing packages (${missing[*]}) and no apt-get to install them" >&2
    exit 1
fi

as_root=()
if [[ $(id -u) != 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "setup: run as root or install sudo; missing: ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
