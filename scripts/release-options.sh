# The configure options of the release builds, sourced by install.sh, package.sh and the
# test of their install folders. The folders are given as STRING: given untyped, CMake turns
# a relative folder for a PATH entry into one under the current directory.
release_options=(-DCMAKE_BUILD_TYPE=Release -DDABRELLE_TESTS=OFF -DDABRELLE_LTO=ON)

# For the current user: programs and manual pages under ~/.local, the plug-ins where hosts
# look for a user's plug-ins.
user_install_options=(-DCMAKE_INSTALL_PREFIX="$HOME/.local" -DDABRELLE_VST3_DIR:STRING="$HOME/.vst3"
                      -DDABRELLE_LV2_DIR:STRING="$HOME/.lv2" -DDABRELLE_CLAP_DIR:STRING="$HOME/.clap")

# For the Debian package: everything under /usr, the plug-ins in the system's folders.
package_options=(-DCMAKE_INSTALL_PREFIX=/usr -DDABRELLE_VST3_DIR:STRING=lib/vst3 -DDABRELLE_LV2_DIR:STRING=lib/lv2 -DDABRELLE_CLAP_DIR:STRING=lib/clap/Velmora)
