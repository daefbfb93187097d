#!/bin/sh
# Makes the Windows package with cpack, lists its contents, and starts the program in it
# under wine on its demo data.
# Usage: windows_zip_test.sh BUILD_DIR CPACK WINE_RUN PREFIX PACKAGE_NAME
set -eu
build=$1 cpack=$2 wine_run=$3 prefix=$4 name=$5
out=$(mktemp -d /tmp/aero-zip.XXXXXX)
trap 'rm -rf "$out"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
zip="$out/$name.zip"
[ -f "$zip" ] || { echo "no $name.zip:"; ls "$out"; exit 1; }
unzip -Z1 "$zip" | grep -v "/$" | sort >"$out/listed"
cat >"$out/wanted" <<LIST
$name/LICENSE.txt
$name/README.txt
$name/aeroscribble.exe
$name/aeroscribble.txt
$name/demo/EHELP.HLP
$name/demo/FUEL-LOG.MEM
$name/demo/HHELP.HLP
$name/demo/MHELP.HLP
$name/demo/NHELP.HLP
$name/demo/PHELP.HLP
$name/demo/PREFLITE.MEM
$name/demo/WEATHER.MEM
$name/demo/XRPARM.OVL
LIST
sort -o "$out/wanted" "$out/wanted"
if ! cmp -s "$out/listed" "$out/wanted"; then
  echo "the package holds other files (- wanted, + in the zip):"
  diff -u "$out/wanted" "$out/listed" | sed -n '3,$p'
  exit 1
fi
mkdir "$out/unzipped"
unzip -q "$zip" -d "$out/unzipped"
top="$out/unzipped/$name"
# The texts have Windows line ends; the manual is the man page as text.
for text in README.txt LICENSE.txt aeroscribble.txt; do
  if [ "$(head -n1 "$top/$text" | od -An -c | tr -d ' \n' | tail -c 4)" != '\r\n' ]; then
    echo "$text has no CR LF line ends"
    exit 1
  fi
done
grep -q "ENVIRONMENT" "$top/aeroscribble.txt" || { echo "aeroscribble.txt is no manual"; exit 1; }
# A program that is stripped, and runs on the data beside it.
if x86_64-w64-mingw32-objdump -h "$top/aeroscribble.exe" 2>/dev/null | grep -q debug_info; then
  echo "aeroscribble.exe is not stripped"
  exit 1
fi
version=$(sh "$wine_run" "$prefix" "$top/aeroscribble.exe" --version | head -n1)
[ "$version" = "aeroscribble $(echo "$name" | sed 's/^aeroscribble-//; s/-win64$//')" ] || {
  echo "--version said: $version"
  exit 1
}
found=$(cd "$top/demo" && sh "$wine_run" "$prefix" "$top/aeroscribble.exe" --find wind)
case "$found" in
  *"WEATHER.MEM:2: "*) ;;
  *) echo "--find wind in the demo data found: $found"; exit 1 ;;
esac
echo "$name.zip: $(wc -l <"$out/listed") files, the program runs on its demo data"
