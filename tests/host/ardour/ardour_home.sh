# Sourced by the Ardour checks: ardour_home VST3_BUNDLE LV2_BUNDLE FOLDER makes FOLDER a home
# of its own for Ardour (its configuration, plug-in cache and scan log go there) with copies
# of both bundles, has Ardour's VST3 scanner index the VST3, and sets `home` and `vst3_uid`.
ardour_home() {
    home="$3"
    rm -rf "$home"
    mkdir -p "$home/.vst3" "$home/.lv2"
    cp -r "$1" "$home/.vst3/"
    cp -r "$2" "$home/.lv2/"

    # The headless host does not scan VST3 bundles itself: it lists those that Ardour's scanner
    # has put in its cache, and only while the module is older than the cache file, in whole
    # seconds. Date the copy a minute back, then scan.
    find "$home/.vst3" -exec touch -h -d '-1 minute' {} +
    HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$home/.vst3/$(basename "$1")" \
        || { echo "FAIL: Ardour's VST3 scanner could not index the bundle"; exit 1; }

    vst3_uid=$(grep -o 'uid="[0-9A-F]*"' "$home"/.cache/ardour7/vst/*.v3i | head -n 1 | cut -d '"' -f 2)
    [ -n "$vst3_uid" ] || { echo "FAIL: the scanner's cache names no plug-in class"; exit 1; }
}
