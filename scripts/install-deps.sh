#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kodeon needs, when they are missing.
# Usage: scripts/install-deps.sh [--fuzz|--eval|--package]   (--fuzz adds clang and its libFuzzer runtime,
# --eval the other readers the evaluation compares with, --package what building and checking the Debian
# package needs)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libqrencode-dev libstb-dev
          libpng-dev libjpeg62-turbo-dev)
# segno (for Debian's /usr/bin/python3) makes the test symbols libqrencode cannot: ECI character sets it
# encodes itself (tests/delivery/make_eci_symbols.py), structured-append sequences split the way another
# encoder splits them, and the Micro QR tests' second encoder.
packages+=(python3-segno)
# The settings dialogs and translations: Qt Widgets and Test, lrelease/lupdate, a CJK font for the Chinese
# texts (Noto CJK, with WenQuanYi Zen Hei as a second choice), GStreamer for the about box's version line, and
# Xvfb for their tests.
packages+=(qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgstreamer1.0-dev xvfb
  fonts-noto-cjk fonts-wqy-zenhei)
# Camera capture and its tests: GStreamer's app and video libraries, the base and good plugins (conversion,
# test sources, appsink, PNG, VP8/WebM, V4L2, image freeze), the X video sinks, gst-launch-1.0 and Xlib.
packages+=(libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x
  gstreamer1.0-tools libx11-dev)
# Delivery into other windows: xcb with XTest, iconv (glibc) for the text converter; the tone's test renders
# through the base and good plugins (audiotestsrc, wavenc) listed above; the typing tests' window is Qt's.
packages+=(libxcb1-dev libxcb-xtest0-dev)
# Delivery into native Wayland windows: the Wayland client library and wayland-scanner (which generates the
# protocols' code), xkbcommon for the virtual keyboard's keymap; its tests run a headless sway with XWayland
# (xhost lets the tests' root clients into it, xkb-data gives the seat's keyboard its layout) and the typing
# tests' Qt window on Wayland.
packages+=(libwayland-dev libwayland-bin libxkbcommon-dev xkb-data sway xwayland x11-xserver-utils qt6-wayland)
# Typing into native Wayland windows through the desktop's RemoteDesktop portal: GDBus (GLib's gio) for the
# portal, xkbcommon with its X11 part to predict the compositor's keyboard map from XWayland's; its tests run
# the distribution's portal on a private bus (dbus-daemon) with a desktop back end on python3-gi.
packages+=(libglib2.0-dev libxkbcommon-x11-dev xdg-desktop-portal dbus-daemon python3-gi)
# ... and end to end on GNOME's compositor: a headless mutter with XWayland typing into a native Wayland
# terminal (foot).
packages+=(mutter foot)
# The desktop program's built-in web service: cpp-httplib (with Qt Core above); its pages are tested in
# Qt WebEngine, the browser of the program's pane.
packages+=(libcpp-httplib-dev qt6-webengine-dev)
# The program's icon is drawn from its SVG source (Qt SVG).
packages+=(qt6-svg-dev)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The Debian package (scripts/package.sh, the tests labelled package): CPack's DEB generator asks
# dpkg-shlibdeps (dpkg-dev) and file for the libraries the programs need; lintian and appstreamcli check it.
if [[ "${1:-}" == "--package" ]]; then
  packages+=(dpkg-dev file lintian appstream)
fi
# The evaluation (scripts/eval.sh) compares Kodeon with two other readers' command-line programs and a newer
# release of one of them under node (fetched by npm into the build folder); the in-process comparison
# benchmark (kodeon_peer_bench) links the two readers' libraries. node and npm come from Debian unless some
# other node installation already provides the commands (a second node package would conflict with it).
if [[ "${1:-}" == "--eval" ]]; then
  packages+=(zbar-tools zxing-cpp-tools python3 imagemagick libzxing-dev libzbar-dev)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
