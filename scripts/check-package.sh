#!/usr/bin/env bash
# Builds the Debian package from a built build folder and checks what a user's apt would get: the
# programs, the menu entries and icons, the shared files and no user library; valid menu entries; and
# declared dependencies. ctest runs it as PackageCheck. Usage: scripts/check-package.sh <build folder>
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh <build folder>}" && pwd)
work=$(mktemp -d "$build/package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "check-package: $*"
    failed=1
}

if ! (cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "check-package: cpack failed"
    exit 1
fi
mapfile -t debs < <(find "$work" -maxdepth 1 -name 'tabvora_*_*.deb')
if [ "${#debs[@]}" -ne 1 ]; then
    cat "$work/cpack.log"
    echo "check-package: expected one tabvora_<version>_<arch>.deb, found ${#debs[@]}"
    exit 1
fi
deb=${debs[0]}
echo "check-package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# The listing as absolute paths, directories with a trailing slash; the mode in front.
listing=$(dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\./, "", path); print $1, path }')
paths=$(cut -d' ' -f2- <<<"$listing")
has() { grep -qxF -- "$1" <<<"$paths"; }

for program in tabvora vireco tabvora-catalogue; do
    if ! grep -qE "^-rwxr-xr-x /usr/bin/$program\$" <<<"$listing"; then
        fail "missing executable /usr/bin/$program"
    fi
done
for program in tabvora vireco; do
    has "/usr/share/applications/$program.desktop" || fail "missing menu entry $program.desktop"
    for size in 16 24 32 48 64 128 256; do
        has "/usr/share/icons/hicolor/${size}x${size}/apps/$program.png" ||
            fail "missing icon ${size}x${size}/apps/$program.png"
    done
done
for path in /usr/share/tabvora/Skin/ /usr/share/tabvora/sound/ /usr/share/tabvora/chords/guitar.json \
    /usr/share/tabvora/help.html /usr/share/tabvora/gtpic.db /usr/share/tabvora/score/view.html \
    /usr/share/tabvora/score/alphatab/alphaTab.min.js /usr/share/tabvora/score/alphatab/font/Bravura.woff2 \
    /usr/share/tabvora/score/alphatab/soundfont/sonivox.sf2 /usr/share/tabvora/score/alphatab/LICENSE; do
    has "$path" || fail "missing $path"
done
grep -q ' /usr/share/tabvora/Skin/.' <<<"$listing" || fail "no skin in /usr/share/tabvora/Skin/"
grep -q ' /usr/share/tabvora/sound/.' <<<"$listing" || fail "no sound in /usr/share/tabvora/sound/"
# Each user's library is made on first start in the user's own folder; a shipped one would be shared.
if grep -q 'PicData\.pdb' <<<"$listing"; then
    fail "the package holds a library: $(grep 'PicData\.pdb' <<<"$listing" | cut -d' ' -f2- | paste -sd' ')"
fi

# The menu entries as packaged: errors and warnings fail, hints do not.
dpkg-deb -x "$deb" "$work/root"
for entry in "$work"/root/usr/share/applications/*.desktop; do
    [ -e "$entry" ] || continue
    status=0
    report=$(desktop-file-validate "$entry" 2>&1) || status=$?
    [ -z "$report" ] || echo "$report"
    if [ "$status" -ne 0 ] || grep -qE ': (error|warning):' <<<"$report"; then
        fail "$(basename "$entry") does not validate"
    fi
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "check-package: Depends: $depends"
if [ -z "$depends" ]; then
    fail "the package declares no dependencies"
else
    # One found by dpkg-shlibdeps from the linked libraries, one named for what is loaded at run time.
    grep -qw libc6 <<<"$depends" || fail "no dependency found from the linked libraries (libc6)"
    grep -qw gstreamer1.0-plugins-good <<<"$depends" || fail "the GStreamer plugins are not declared"
    grep -qw qt6-translations-l10n <<<"$depends" || fail "Qt's Chinese translations are not declared"
fi
[ "$(dpkg-deb -f "$deb" Package)" = tabvora ] || fail "the package is not named tabvora"

[ "$failed" -eq 0 ] && echo "check-package: the package holds what it should"
exit "$failed"
