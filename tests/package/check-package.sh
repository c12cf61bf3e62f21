#!/bin/sh
# Builds the Debian package from the built targets into a temporary folder, unpacks it with
# dpkg-deb -x and checks its layout, its control fields, and that the unpacked programs run.
# usage: check-package.sh CPACK CPACK_CONFIG AUDIO_FIXTURE
set -eu

cpack=$1
config=$2
fixture=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/kettlewax-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "$cpack" --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    exit 1
fi

set -- "$work"/out/kettlewax_*.deb
[ -f "$1" ] || { echo "FAIL: no kettlewax_*.deb was written" >&2; ls -R "$work/out" >&2; exit 1; }
deb=$1
root="$work/root"
dpkg-deb -x "$deb" "$root"

# Where everything goes.
for path in \
    usr/lib/vst3/Kettlewax.vst3/Contents/x86_64-linux/Kettlewax.so \
    usr/lib/lv2/Kettlewax.lv2/manifest.ttl \
    usr/lib/lv2/Kettlewax.lv2/dsp.ttl \
    usr/lib/lv2/Kettlewax.lv2/libKettlewax.so \
    usr/bin/kettlewax-standalone \
    usr/bin/kettlewax \
    "usr/share/kettlewax/Factory Presets/Bass/Bass - 303 Squenk.ktwx" \
    usr/share/applications/invalid.tallowmere.Kettlewax.desktop \
    usr/share/metainfo/invalid.tallowmere.Kettlewax.metainfo.xml \
    usr/share/man/man1/kettlewax.1.gz \
    usr/share/man/man1/kettlewax-standalone.1.gz \
    usr/share/doc/kettlewax/copyright \
    usr/share/doc/kettlewax/changelog.gz; do
    [ -f "$root/$path" ] || fail "missing /$path"
done
for program in usr/bin/kettlewax-standalone usr/bin/kettlewax; do
    [ -x "$root/$program" ] || fail "/$program is not executable"
done
# No two names in one folder that differ only by letter case.
clashes=$(find "$root" | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
[ -z "$clashes" ] || fail "names that differ only by case: $clashes"
# Plug-ins are loaded, not run: every file in the bundles is 644.
for bundle in usr/lib/vst3/Kettlewax.vst3 usr/lib/lv2/Kettlewax.lv2; do
    wrong=$(find "$root/$bundle" -type f ! -perm 644)
    [ -z "$wrong" ] || fail "files in /$bundle not mode 644: $wrong"
done
[ -d "$root/usr/share/kettlewax/Skins" ] || fail "missing the factory skins folder"
[ -e "$root/opt" ] && fail "the package puts files into /opt"

presets=$(find "$root/usr/share/kettlewax/Factory Presets" -name '*.ktwx' | wc -l)
[ "$presets" -ge 20 ] || fail "only $presets factory presets"

for size in 16 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/kettlewax.png"
    if [ ! -f "$icon" ]; then
        fail "missing the ${size}x${size} icon"
    elif ! file "$icon" | grep -q "PNG image data, $size x $size"; then
        fail "the ${size}x${size} icon is $(file -b "$icon")"
    fi
done

desktop="$root/usr/share/applications/invalid.tallowmere.Kettlewax.desktop"
metainfo="$root/usr/share/metainfo/invalid.tallowmere.Kettlewax.metainfo.xml"
grep -q '^Exec=kettlewax-standalone %f$' "$desktop" || fail "the desktop entry does not start kettlewax-standalone with a file"
grep -q '^Icon=kettlewax$' "$desktop" || fail "the desktop entry does not name the icon"
for type in audio/wav audio/x-aiff audio/flac audio/ogg audio/mpeg; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not take $type"
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the AppStream data does not list $type"
done
grep -q '<url type="homepage">https://' "$metainfo" || fail "the AppStream data has no home page"
grep -q '<screenshot type="default">' "$metainfo" || fail "the AppStream data has no screenshot"
grep -q '<binary>kettlewax-standalone</binary>' "$metainfo" || fail "the AppStream data does not provide kettlewax-standalone"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate refuses the desktop entry"
else
    echo "desktop-file-validate is not installed; skipping its check" >&2
fi
if command -v appstreamcli >/dev/null; then
    # --no-net: the home page and the screenshot are not fetched.
    appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 || {
        cat "$work/appstream.txt" >&2
        fail "appstreamcli refuses the AppStream data"
    }
else
    echo "appstreamcli is not installed; skipping its check" >&2
fi
for part in "Raw Material Software" "Steinberg" "LV2" "License: ISC"; do
    grep -q "$part" "$root/usr/share/doc/kettlewax/copyright" || fail "the copyright file does not name $part"
done
gzip -t "$root/usr/share/man/man1/kettlewax.1.gz" || fail "the man page is not gzip data"

# Control fields: a description, and dependencies computed from the shared libraries.
[ "$(dpkg-deb -f "$deb" Package)" = kettlewax ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libasound2 libfreetype6 libflac12 libx11-6; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
dpkg-deb -f "$deb" Description | grep -q 'sampler instrument' || fail "no description"
[ "$(dpkg-deb -f "$deb" Provides)" = lv2-plugin ] || fail "Provides: $(dpkg-deb -f "$deb" Provides)"
if grep -qi 'warning' "$work/cpack.log"; then fail "CPack warned: $(grep -i -A3 'warning' "$work/cpack.log")"; fi

# Nothing outside the usual tree, and nothing in it owned by anyone but root.
dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -v '^root/root$' && fail "files not owned by root"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/' && fail "files outside /usr"

# The unpacked tool runs on its own and finds the unpacked factory library.
export KETTLEWAX_FACTORY_ROOT="$root/usr/share/kettlewax"
export KETTLEWAX_USER_ROOT="$work/user"
mkdir -p "$KETTLEWAX_USER_ROOT"
tool="$root/usr/bin/kettlewax"

"$tool" --help | grep -q render || fail "kettlewax --help does not list render"
[ "$("$tool" --version)" = "kettlewax $(dpkg-deb -f "$deb" Version)" ] || fail "kettlewax --version: $("$tool" --version)"
DISPLAY= "$root/usr/bin/kettlewax-standalone" --version | grep -q "$(dpkg-deb -f "$deb" Version)" || fail "kettlewax-standalone --version"
"$tool" analyse "$fixture" >"$work/analyse.json" || fail "kettlewax analyse failed on the fixture"
grep -q '"note": "A3"' "$work/analyse.json" || fail "kettlewax analyse: $(cat "$work/analyse.json")"
"$tool" presets | grep -q 'Bass - 303 Squenk' || fail "kettlewax presets does not list the packaged library"
"$tool" render --preset "Bass - 303 Squenk" --notes 48:0:0.5 -o "$work/demo.wav" --quiet || fail "kettlewax render failed"
[ -s "$work/demo.wav" ] || fail "kettlewax render wrote nothing"

# Debian's own checker: errors fail the test, and so do the pedantic tags the package once had;
# the rest is printed for the record (the README explains what remains).
if command -v lintian >/dev/null; then
    lintian --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
    grep -E '^[EWIP]: ' "$work/lintian.txt" >&2 || true
    grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
    for tag in executable-in-usr-lib shared-library-is-executable; do
        if grep -q " $tag" "$work/lintian.txt"; then fail "lintian reports $tag"; fi
    done
else
    echo "lintian is not installed; skipping its check" >&2
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package layout ok: $(basename "$deb")"
