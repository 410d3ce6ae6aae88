#!/usr/bin/env bash
# The install folders that the release scripts' configure lines give: the package's are
# under the prefix (/usr), whatever the current directory, also after a per-user install
# configured the same build folder; the per-user install's are the user's own. Configures
# only (a few seconds), in scratch folders, from another directory than the checkout.
# Usage: check_install_dirs.sh SOURCE_DIR
set -euo pipefail
src="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$src"
. scripts/release-options.sh
cd "$work"

configure() { cmake -S "$src" -B "$work/build" "${release_options[@]}" "$@" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }; }

# Every folder the plug-ins' install rules write to.
destinations() { grep -o 'file(INSTALL DESTINATION "[^"]*"' "$work/build/cmake_install.cmake" | cut -d'"' -f2 | sort -u; }

expect() {
    local got
    got=$(destinations | grep -E '/(vst3|lv2|clap/Velmora|\.vst3|\.lv2|\.clap)$' | tr '\n' ' ')
    [ "$got" = "$1" ] || fail "$2: the plug-ins would go to '$got', not '$1'"
}

package='${CMAKE_INSTALL_PREFIX}/lib/lv2 ${CMAKE_INSTALL_PREFIX}/lib/vst3 '
user="$HOME/.lv2 $HOME/.vst3 "
# With the CLAP kit beside the checkout (as here and in CI), the CLAP goes beside them.
if [ -e "$src/../shared/clap-kit.tar.xz" ]; then
    package='${CMAKE_INSTALL_PREFIX}/lib/clap/Velmora ${CMAKE_INSTALL_PREFIX}/lib/lv2 ${CMAKE_INSTALL_PREFIX}/lib/vst3 '
    user="$HOME/.clap $HOME/.lv2 $HOME/.vst3 "
fi

configure "${package_options[@]}"
expect "$package" "package.sh's configure line"
! destinations | grep -q "^$src\|^$work" || fail "an install folder lies in the checkout or the build folder"
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$work/build/CMakeCache.txt" || fail "the package's prefix is not /usr"

configure "${user_install_options[@]}"
expect "$user" "install.sh's configure line"

configure "${package_options[@]}"
expect "$package" "package.sh's configure line after install.sh's in the same build folder"
echo "install folders OK: the package's under /usr, the user's in ~/.vst3, ~/.lv2 (and ~/.clap)"
