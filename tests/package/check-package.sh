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
    usr/bin/Kettlewax \
    usr/bin/kettlewax \
    "usr/share/kettlewax/Factory Presets/Bass/Bass - 303 Squenk.ktwx" \
    usr/share/applications/invalid.tallowmere.Kettlewax.desktop \
    usr/share/metainfo/invalid.tallowmere.Kettlewax.metainfo.xml \
    usr/share/man/man1/kettlewax.1.gz \
    usr/share/man/man1/Kettlewax.1.gz \
    usr/share/doc/kettlewax/copyright \
    usr/share/doc/kettlewax/changelog.gz; do
    [ -f "$root/$path" ] || fail "missing /$path"
done
for program in usr/bin/Kettlewax usr/bin/kettlewax; do
    [ -x "$root/$program" ] || fail "/$program is not executable"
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

grep -q '^Exec=Kettlewax$' "$root/usr/share/applications/invalid.tallowmere.Kettlewax.desktop" || fail "the desktop entry does not start Kettlewax"
grep -q '^Icon=kettlewax$' "$root/usr/share/applications/invalid.tallowmere.Kettlewax.desktop" || fail "the desktop entry does not name the icon"
gzip -t "$root/usr/share/man/man1/kettlewax.1.gz" || fail "the man page is not gzip data"

# Control fields: a description, and dependencies computed from the shared libraries.
[ "$(dpkg-deb -f "$deb" Package)" = kettlewax ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libasound2 libfreetype6 libflac12 libx11-6; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
dpkg-deb -f "$deb" Description | grep -q 'sampler instrument' || fail "no description"

# Nothing outside the usual tree, and nothing in it owned by anyone but root.
dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -v '^root/root$' && fail "files not owned by root"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/' && fail "files outside /usr"

# The unpacked tool runs on its own and finds the unpacked factory library.
export KETTLEWAX_FACTORY_ROOT="$root/usr/share/kettlewax"
export KETTLEWAX_USER_ROOT="$work/user"
mkdir -p "$KETTLEWAX_USER_ROOT"
tool="$root/usr/bin/kettlewax"

"$tool" --help | grep -q render || fail "kettlewax --help does not list render"
"$tool" analyse "$fixture" >"$work/analyse.json" || fail "kettlewax analyse failed on the fixture"
grep -q '"note": "A3"' "$work/analyse.json" || fail "kettlewax analyse: $(cat "$work/analyse.json")"
"$tool" presets | grep -q 'Bass - 303 Squenk' || fail "kettlewax presets does not list the packaged library"
"$tool" render --preset "Bass - 303 Squenk" --notes 48:0:0.5 -o "$work/demo.wav" --quiet || fail "kettlewax render failed"
[ -s "$work/demo.wav" ] || fail "kettlewax render wrote nothing"

# Debian's own checker: errors fail the test; warnings are printed for the record.
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
    grep -E '^[EW]: ' "$work/lintian.txt" >&2 || true
    grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
else
    echo "lintian is not installed; skipping its check" >&2
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package layout ok: $(basename "$deb")"
