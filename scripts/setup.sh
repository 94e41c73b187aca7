#!/usr/bin/env bash
# Installs what the build, the tests, the demo and the benchmarks need on Debian 12 (run as root). Quiet and quick
# when everything is already there: only missing packages are installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3 openssl
  googletest libbenchmark-dev
  g++-mingw-w64-i686 wine wine32:i386
  libcurl4-openssl-dev curl
  rapidjson-dev nlohmann-json3-dev libsimdjson-dev
  ffmpeg libavcodec-extra
)
# Node.js with npm: machines may carry a Node.js distribution whose npm is bundled (and that conflicts with Debian's
# npm package), so the packages are wanted only when the commands are missing.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
elif [[ -n "${need_update:-}" ]]; then
  apt-get update -qq
fi

# The silk stand-ins of the voice tests run on the npm package silk-wasm, pinned with its checksum in
# tests/voice/tools/package-lock.json; npm ci checks it and runs no install scripts.
voice_tools="$(cd "$(dirname "$0")/.." && pwd)/tests/voice/tools"
if [[ ! -f "$voice_tools/node_modules/silk-wasm/package.json" ]]; then
  echo "setup: installing the silk codec of the voice tests"
  npm ci --prefix "$voice_tools" --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
fi
