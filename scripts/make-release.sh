#!/bin/sh
# Makes a signed release from a build: the install folder packed as Tolva-<version>.tar.xz with its
# detached signature, and the feed appcast.json with its own. Publish all four under the site.
#   make-release.sh <build folder> <private key (PEM)> <site> <version> <build number>
set -eu
build=$1 key=$2 site=$3 version=$4 number=$5
if [ -z "$key" ] || [ ! -f "$key" ]; then
  echo "Set TOLVA_SIGNING_KEY to the release key (openssl genpkey -algorithm ed25519)." >&2
  exit 1
fi
out="$build/release"
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage"
cmake --install "$build" --prefix "$stage/tolva" --strip
archive="Tolva-$version.tar.xz"
tar -C "$stage" -cJf "$out/$archive" tolva
openssl pkeyutl -sign -rawin -inkey "$key" -in "$out/$archive" -out "$out/$archive.sig"
sha=$(sha256sum "$out/$archive" | cut -d' ' -f1)
length=$(stat -c %s "$out/$archive")
cat > "$out/appcast.json" <<FEED
{"version": "$version", "build": $number, "url": "$site/$archive", "dmg": "$site/download", "sha256": "$sha", "length": $length}
FEED
openssl pkeyutl -sign -rawin -inkey "$key" -in "$out/appcast.json" -out "$out/appcast.json.sig"
rm -rf "$stage"
echo "Release in $out: $archive, $archive.sig, appcast.json, appcast.json.sig"
