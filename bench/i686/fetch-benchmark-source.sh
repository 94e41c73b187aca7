#!/usr/bin/env bash
# Google Benchmark's source for the i686 benchmark build (preset windows-bench): Debian has no mingw build of the
# library, so the build compiles it from Debian's source package of the version the x86_64 build links
# (libbenchmark-dev). apt fetches the package with a source list of its own under DEST (the machine's apt
# configuration is left as it is) and checks it against the archive's signed index; dpkg-source unpacks it with
# Debian's patches.
#
#   bench/i686/fetch-benchmark-source.sh DEST      (DEST/benchmark then holds the source; quick when it does)
set -euo pipefail
dest=${1:?usage: fetch-benchmark-source.sh DEST}
if [[ -f "$dest/benchmark/CMakeLists.txt" ]]; then
  exit 0
fi
version=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null || true)
if [[ -z "$version" ]]; then
  echo "fetch-benchmark-source: libbenchmark-dev is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! command -v dpkg-source >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null
fi

mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$dest/unpack"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" -qq update
(cd "$dest/unpack" && apt-get "${apt_options[@]}" -qq source "benchmark=$version" >/dev/null)
source_dir=$(find "$dest/unpack" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)
if [[ -z "$source_dir" || ! -f "$source_dir/CMakeLists.txt" ]]; then
  echo "fetch-benchmark-source: no source tree unpacked under $dest/unpack" >&2
  exit 1
fi
mv "$source_dir" "$dest/benchmark"
rm -rf "$dest/unpack" "$apt_dir"
echo "fetch-benchmark-source: Google Benchmark $version in $dest/benchmark"
