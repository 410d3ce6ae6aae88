#!/usr/bin/env bash
# The Debian package, made by CPack from a build folder, and `cmake --install` into a scratch
# prefix. Checks the package's files, the extracted LV2 (lv2info) and renderer (--version),
# that the package, the renderer and the LV2 bundle carry the project's version, and lintian;
# then installs the package, finds the plug-in with lv2ls, loads the installed VST3 and LV2
# in Ardour's headless host, and removes the package again, whatever fails.
# Usage: check_package.sh BUILD_DIR LV2_URI VERSION
set -euo pipefail
build="$(cd "$1" && pwd)"
uri="$2"
version="$3"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

work=$(mktemp -d)
installed=0
cleanup() {
    [ "$installed" -eq 0 ] || $sudo dpkg -r dabrelle > /dev/null || echo "could not remove the package"
    rm -rf "$work"
}
trap cleanup EXIT

# cmake --install into a scratch prefix: everything in its place, the binaries stripped.
cmake --install "$build" --prefix "$work/prefix" --strip > /dev/null
for f in lib/vst3/Dabrelle.vst3/Contents/x86_64-linux/Dabrelle.so lib/lv2/Dabrelle.lv2/manifest.ttl \
         lib/lv2/Dabrelle.lv2/libDabrelle.so bin/dabrelle bin/dabrelle-standalone share/man/man1/dabrelle.1.gz \
         share/man/man1/dabrelle-standalone.1.gz share/applications/dabrelle-standalone.desktop \
         share/icons/hicolor/256x256/apps/dabrelle.png share/doc/dabrelle/copyright \
         share/dabrelle/pipewire/dabrelle-mic-mono.conf share/dabrelle/pipewire/dabrelle-mic-stereo.conf; do
    [ -e "$work/prefix/$f" ] || fail "cmake --install left out $f"
done
kind=$(file "$work/prefix/lib/lv2/Dabrelle.lv2/libDabrelle.so")
! grep -q "not stripped" <<< "$kind" || fail "the installed LV2 library is not stripped"
echo "cmake --install: layout OK"

# The package.
rm -f "$build"/dabrelle_*.deb
(cd "$build" && cpack > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$build/dabrelle_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb (the package's name must carry the version $version)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = "sound" ] || fail "the package's section is not sound"
grep -q "libc6" <<< "$(dpkg-deb -f "$deb" Depends)" || fail "no run-time dependencies worked out"
listing=$(dpkg-deb -c "$deb")
outside=$(awk '{ print $6 }' <<< "$listing" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "the package holds paths outside /usr: $(head -3 <<< "$outside" | tr '\n' ' ')"
clap=""
[ ! -e "$build/Dabrelle_artefacts/Release/CLAP/Dabrelle.clap" ] || clap=./usr/lib/clap/Velmora/Dabrelle.clap
for f in ./usr/lib/vst3/Dabrelle.vst3/ ./usr/lib/lv2/Dabrelle.lv2/manifest.ttl ./usr/bin/dabrelle ./usr/bin/dabrelle-standalone $clap \
         ./usr/share/man/man1/dabrelle.1.gz ./usr/share/doc/dabrelle/copyright ./usr/share/dabrelle/pipewire/dabrelle-mic-mono.conf \
         ./usr/share/dabrelle/pipewire/dabrelle-mic-stereo.conf; do
    grep -q " $f\$" <<< "$listing" || fail "the package does not hold $f"
done
# The PipeWire configs are examples: nothing in a folder PipeWire reads.
! grep -q -e "/pipewire/.*\.conf\.d/" -e " \./etc/" <<< "$listing" || fail "the package enables a PipeWire config"

dpkg-deb -x "$deb" "$work/root"
"$here/../host/check_lv2.sh" "$work/root/usr/lib/lv2/Dabrelle.lv2" "$uri" > /dev/null || fail "lv2info does not read the extracted LV2 as it reads the built one"
[ "$("$work/root/usr/bin/dabrelle" --version)" = "dabrelle $version" ] || fail "the extracted renderer is not version $version"
grep -q "doap:revision \"$version\"" "$work/root/usr/lib/lv2/Dabrelle.lv2/dsp.ttl" || fail "the LV2 bundle is not version $version"
for page in dabrelle dabrelle-standalone; do
    grep -q "\"Dabrelle $version\"" <<< "$(zcat "$work/root/usr/share/man/man1/$page.1.gz")" || fail "the $page manual page is not for version $version"
done
lintian --fail-on error,warning "$deb" || fail "lintian"
echo "package: $(basename "$deb"), $(grep -c . <<< "$listing") entries, lintian clean"

# Installed like any package: hosts find the plug-in in the system's folders.
$sudo dpkg -i "$deb" > /dev/null
installed=1
listed=$(LV2_PATH=/usr/lib/lv2 lv2ls)
grep -qx "$uri" <<< "$listed" || fail "lv2ls does not list $uri in /usr/lib/lv2 after dpkg -i"
[ "$(/usr/bin/dabrelle --version)" = "dabrelle $version" ] || fail "the installed renderer is not version $version"
"$here/../host/ardour/check_ardour.sh" /usr/lib/vst3/Dabrelle.vst3 /usr/lib/lv2/Dabrelle.lv2 "$uri" "$work/ardour"
echo "installed package OK: lv2ls lists it, Ardour loads the VST3 and LV2 from /usr/lib"
