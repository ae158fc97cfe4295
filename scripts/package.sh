#!/usr/bin/env bash
# Builds the Debian package kodeon_<version>_<arch>.deb in the top folder of the tree, from a Release build
# of its own (build-package/: no tests, no benchmarks, made for installing into /usr), with CPack's DEB
# generator. Install it with: sudo apt install ./kodeon_<version>_<arch>.deb
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

"scripts/install-deps.sh"
"scripts/install-deps.sh" --package

build=build-package
jobs=${KODEON_JOBS:-$(nproc)}
# Debian's hardening flags (stack protector, _FORTIFY_SOURCE, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKODEON_INSTALLED_LAYOUT=ON -DKODEON_TESTS=OFF -DKODEON_BENCH=OFF -DKODEON_SANITIZE=OFF -DKODEON_TSAN=OFF
cmake --build "$build" -j "$jobs"
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack"
package=$(find "$build/cpack" -maxdepth 1 -name 'kodeon_*.deb' -print -quit)
cp "$package" .
echo "Built $(basename "$package"): sudo apt install ./$(basename "$package")"
