#!/usr/bin/env bash
# The Debian package built from this build tree, checked as a user would meet it.
# Usage: package_test.sh STEP BUILD_DIR SOURCE_DIR WORK_DIR
#   build      packages the build with CPack into WORK_DIR and unpacks it into WORK_DIR/root
#   contents   the files, control fields and conffiles the package must have
#   run        the unpacked programs run: kodeon-scan reads the samples, kodeon --version
#   settings   the unpacked kodeon-scan's settings: user copy, system file, key by key, never beside it
#   lintian    Debian's package checker finds no errors and no warnings
#   appstream  the unpacked AppStream metadata validates, with the desktop entry it names
set -euo pipefail
step=$1 build=$2 source=$3 work=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing (scripts/install-deps.sh --package installs it)"; }
deb() {
  local found
  found=$(find "$work" -maxdepth 1 -name 'kodeon_*.deb' -print -quit)
  [[ -n "$found" ]] || fail "no package in $work"
  echo "$found"
}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

case "$step" in
build)
  need cpack; need dpkg-deb; need dpkg-shlibdeps
  rm -rf "$work"
  mkdir -p "$work"
  cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
  package=$(deb)
  [[ $(basename "$package") == "kodeon_${version}_$(dpkg --print-architecture).deb" ]] ||
    fail "package named $(basename "$package")"
  dpkg-deb -x "$package" "$work/root"
  ;;

contents)
  package=$(deb)
  listing=$(dpkg-deb --contents "$package" | awk '{print $6}' | sed 's|^\./|/|')
  expected=(
    /usr/bin/kodeon /usr/bin/kodeon-scan /usr/bin/kodeon-send /usr/bin/kodeon-receive
    /usr/share/applications/kodeon.desktop
    /usr/share/icons/hicolor/scalable/apps/kodeon.svg
    /usr/share/metainfo/io.github.kodeon.Kodeon.metainfo.xml
    /usr/share/bash-completion/completions/kodeon-scan
    /usr/share/doc/kodeon/README.md /usr/share/doc/kodeon/copyright /usr/share/doc/kodeon/changelog.gz
    /usr/share/doc/kodeon/copy-data.md
    /usr/share/doc/kodeon/docs/desktop-program.md /usr/share/doc/kodeon/docs/kodeon-scan.md
    /usr/share/doc/kodeon/docs/settings.md /usr/share/doc/kodeon/docs/delivery.md
    /usr/share/doc/kodeon/docs/web-service.md /usr/share/doc/kodeon/docs/reading.md
    /usr/share/doc/kodeon/docs/development.md
    /etc/xdg/kodeon/KodeonConfig.ini
  )
  for size in 16 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/kodeon.png")
  done
  for page in kodeon kodeon-scan kodeon-send kodeon-receive; do
    expected+=("/usr/share/man/man1/$page.1.gz")
  done
  for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
  done
  ! grep -q '^/usr/share/doc/Kodeon' <<<"$listing" || fail "documentation under /usr/share/doc/Kodeon"
  ! grep -q 'KodeonConfig.ini' <<<"$(grep -v '^/etc/' <<<"$listing")" || fail "a settings file outside /etc"
  [[ $(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles) == "/etc/xdg/kodeon/KodeonConfig.ini" ]] ||
    fail "the system-wide settings are not the one conffile"

  field() { dpkg-deb --field "$package" "$1"; }
  [[ $(field Package) == kodeon && $(field Version) == "$version" ]] || fail "package $(field Package) $(field Version)"
  [[ $(field Section) != devel && -n $(field Section) ]] || fail "section $(field Section)"
  depends=$(field Depends)
  for piece in libc6 libqt6core6 libqt6webenginewidgets6 libgstreamer1.0-0 libpng16-16 \
               gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x libqt6svg6 xdg-utils; do
    grep -qE "(^|, )$piece( |,|$)" <<<"$depends" || fail "Depends lacks $piece: $depends"
  done
  recommends=$(field Recommends)
  grep -q 'fonts-noto-cjk' <<<"$recommends" && grep -q 'gstreamer1.0-libav' <<<"$recommends" ||
    fail "Recommends: $recommends"
  [[ $(field Description | wc -l) -ge 5 ]] || fail "no long description"
  # The programs are stripped, the manual pages and the changelog gzipped without a name or time stamp.
  for program in kodeon kodeon-scan kodeon-send kodeon-receive; do
    ! readelf -S "$work/root/usr/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
  done
  for gz in "$work"/root/usr/share/man/man1/*.gz "$work/root/usr/share/doc/kodeon/changelog.gz"; do
    gzip -t "$gz" && [[ $(od -An -tu1 -j4 -N4 "$gz" | tr -d ' ') == 0000 ]] || fail "$gz: time stamp inside"
  done
  zcat "$work/root/usr/share/doc/kodeon/changelog.gz" | head -1 | grep -qF "kodeon ($version)" ||
    fail "the changelog does not start with version $version"
  grep -qF "<release version=\"$version\"" "$work/root/usr/share/metainfo/io.github.kodeon.Kodeon.metainfo.xml" ||
    fail "the AppStream metadata has no release $version"
  ;;

run)
  bin=$work/root/usr/bin
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CONFIG_DIRS=$scratch/none
  [[ $("$bin/kodeon" --version) == "kodeon $version" ]] || fail "kodeon --version: $("$bin/kodeon" --version)"
  [[ $("$bin/kodeon-scan" --version) == *"$version"* ]] || fail "kodeon-scan --version"
  # Every sample's accepted texts, as the samples' list names them.
  while IFS=$'\t' read -r file frame hex text; do
    [[ "$file" == \#* || -z "$file" ]] && continue
    [[ "$hex" == - ]] && continue
    out=$("$bin/kodeon-scan" --json --speed 1 --delay 10 "$source/samples/$file") || fail "$file: exit $?"
    grep -qF "\"frame\":$frame," <<<"$out" && grep -qF "\"bytes_hex\":\"$hex\"" <<<"$out" ||
      fail "$file frame $frame: $out"
  done <"$source/samples/expected.txt"
  set +e
  "$bin/kodeon-scan" "$source/samples/blank.png" >/dev/null
  status=$?
  set -e
  [[ $status -eq 4 ]] || fail "blank.png: exit $status"
  ;;

settings)
  bin=$work/root/usr/bin
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export HOME=$scratch/home
  mkdir -p "$HOME" "$scratch/empty" "$scratch/system/kodeon"
  clip=$source/samples/clip.y4m
  frames() { "$bin/kodeon-scan" --json "$@" "$clip" | grep -o '"frame":[0-9]*' | tr '\n' ' '; }
  # The clip's accepted frames under the settings in force, against the same scan with explicit options.
  expect() {
    local speed=$1 delay=$2 what=$3 got want
    got=$(frames)
    want=$(frames --speed "$speed" --delay "$delay")
    [[ "$got" == "$want" ]] || fail "$what: frames $got, want $want (speed $speed, delay $delay)"
  }
  user() { export XDG_CONFIG_HOME=$scratch/$1; }
  userfile() { echo "$XDG_CONFIG_HOME/kodeon/KodeonConfig.ini"; }

  # No file anywhere: the built-in defaults; the user's copy is created with them, nothing beside the program.
  user first
  export XDG_CONFIG_DIRS=$scratch/empty
  expect 1 0 "no settings file"
  [[ -f $(userfile) ]] || fail "no user copy created"
  grep -qx 'ScanSpeep=30' "$(userfile)" || fail "user copy: $(cat "$(userfile)")"
  [[ ! -e $bin/KodeonConfig.ini ]] || fail "a settings file beside the program"

  # The system file of the first folder along XDG_CONFIG_DIRS that holds one; loading writes no user copy.
  printf '[KodeonConfig.ini]\nScanSpeep=5\nscanDelayAfterSuccess=500\n' >"$scratch/system/kodeon/KodeonConfig.ini"
  export XDG_CONFIG_DIRS=relative:$scratch/empty:$scratch/system
  user second
  expect 6 10 "system file only"
  [[ ! -e $(userfile) ]] || fail "loading wrote a user copy"

  # Key by key: the user's copy's speed, the system's delay.
  mkdir -p "$XDG_CONFIG_HOME/kodeon"
  printf '[KodeonConfig.ini]\nScanSpeep=10\n' >"$(userfile)"
  expect 3 10 "user speed, system delay"
  # Both keys in the user's copy: the system file no longer counts for them.
  printf '[KodeonConfig.ini]\nScanSpeep=3\nscanDelayAfterSuccess=0\n' >"$(userfile)"
  expect 10 0 "user copy"
  [[ ! -e $bin/KodeonConfig.ini ]] || fail "a settings file beside the program"
  ;;

lintian)
  need lintian
  out=$(lintian --fail-on error,warning "$(deb)" 2>&1) ||
    fail "lintian: $out"
  [[ -z "$out" ]] || echo "$out"
  ;;

appstream)
  need appstreamcli
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.kodeon.Kodeon.metainfo.xml"
  # The whole unpacked tree: the metadata's launchable is the package's own desktop entry.
  appstreamcli validate-tree --no-net "$work/root"
  ;;

*) fail "unknown step $step" ;;
esac
