#!/usr/bin/env bash
# The Windows package as Windows reads it, under wine: the version, the application manifest and
# the icon sizes read back from the packed vessik.exe, the installer's launcher and the installer
# through Windows' own calls, every packed program and DLL without debug sections, the licence texts there.
#   wine_package.sh ZIP SETUP_EXE VERSION RESOURCE_READER_EXE
# Runs in the caller's WINEPREFIX, or a fresh one.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 ZIP SETUP_EXE VERSION RESOURCE_READER_EXE" >&2; exit 2; }
ZIP=$(realpath "$1")
SETUP=$(realpath "$2")
VERSION=$3
READER=$(realpath "$4")
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in wine winepath unzip 7z x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh windows"
done
tmp=$(mktemp -d /tmp/vessik-package.XXXXXX)
unset QT_QPA_PLATFORM WINEPATH
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${WINEPREFIX:-}" ]; then
  trap 'rm -rf "$tmp"' EXIT
else
  export WINEPREFIX=$tmp/wine
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
  wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
fi
(cd "$tmp" && unzip -q "$ZIP")
APP=$tmp/vessik

# read FILE: what Windows reads from FILE's resources, one item a line, CR LF made LF.
read_back() { wine "$READER" "$(winepath -w "$1")" 2>&1 | tr -d '\r'; }
# has FILE LINE: the reading of FILE has exactly LINE.
has() { grep -qxF -- "$2" "$tmp/$1.txt" || fail "$1: no line '$2' in what Windows reads:$(echo; cat "$tmp/$1.txt")"; }

echo "-- vessik.exe: version $VERSION, its manifest, a 16 to 256 px icon"
read_back "$APP/vessik.exe" >"$tmp/vessik.txt"
IFS=. read -r major minor patch <<<"$VERSION"
has vessik "version $major.$minor.${patch:-0}.0"
has vessik "ProductName=Vessik"
has vessik "ProductVersion=$VERSION"
has vessik "FileVersion=$VERSION"
has vessik "OriginalFilename=vessik.exe"
grep -q '^FileDescription=..*' "$tmp/vessik.txt" || fail "vessik.exe has no description"
grep -q '^LegalCopyright=Copyright' "$tmp/vessik.txt" || fail "vessik.exe has no copyright"
for size in 16 32 48 256; do has vessik "icon ${size}x$size"; done
# The manifest without its comments, which may name what the manifest leaves out.
manifest() { sed -n '/^manifest:$/,$p' "$tmp/$1.txt" | perl -0pe 's/<!--.*?-->//gs'; }
manifest vessik >"$tmp/vessik.manifest"
grep -q 'requestedExecutionLevel level="asInvoker"' "$tmp/vessik.manifest" || fail "vessik.exe: not asInvoker"
grep -q '>PerMonitorV2<' "$tmp/vessik.manifest" || fail "vessik.exe: no per-monitor-v2 DPI awareness"
# The Windows 10 and 11 GUID.
grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' "$tmp/vessik.manifest" ||
  fail "vessik.exe: Windows 10 is not a supported OS"
# Dropped names arrive in the ANSI code page Windows sets; UTF-8 there would change them.
! grep -qi 'activeCodePage' "$tmp/vessik.manifest" || fail "vessik.exe sets its own code page"
sed -n 's/^\(ProductVersion\|FileDescription\|LegalCopyright\)=/   \1: /p' "$tmp/vessik.txt"

echo "-- vessik-launch.exe, which the installer brings: the same version information, its own name"
mkdir "$tmp/setup"
7z x -o"$tmp/setup" "$SETUP" vessik-launch.exe >/dev/null || fail "the installer holds no vessik-launch.exe"
read_back "$tmp/setup/vessik-launch.exe" >"$tmp/launcher.txt"
# The description too: it names the sign-in start in Task Manager and the Startup settings.
for key in version ProductName= ProductVersion= FileVersion= FileDescription= CompanyName= LegalCopyright=; do
  [ "$(grep "^$key" "$tmp/launcher.txt")" = "$(grep "^$key" "$tmp/vessik.txt")" ] ||
    fail "vessik-launch.exe: '$(grep "^$key" "$tmp/launcher.txt")', vessik.exe: '$(grep "^$key" "$tmp/vessik.txt")'"
done
has launcher "OriginalFilename=vessik-launch.exe"
for size in 16 32 48 256; do has launcher "icon ${size}x$size"; done
sed -n 's/^\(FileVersion\|FileDescription\|OriginalFilename\)=/   \1: /p' "$tmp/launcher.txt"

echo "-- $(basename "$SETUP"): version $VERSION, no administrator rights asked"
read_back "$SETUP" >"$tmp/setup.txt"
has setup "ProductName=Vessik"
has setup "ProductVersion=$VERSION"
manifest setup | grep -q 'requestedExecutionLevel level="asInvoker"' ||
  fail "the installer asks for more than the user's rights:$(echo; manifest setup)"

echo "-- every program and DLL of the package without debug sections"
while IFS= read -r -d '' file; do
  sections=$(x86_64-w64-mingw32-objdump -h "$file" | awk '$2 ~ /^\.debug/ {print $2}' | tr '\n' ' ')
  [ -z "$sections" ] || fail "${file#"$APP"/} keeps $sections"
done < <(find "$APP" -iname '*.exe' -print0 -o -iname '*.dll' -print0)

echo "-- the licences beside the program"
for file in LICENSE.txt licences/README.txt licences/LGPL-3.0.txt licences/GPL-3.0.txt licences/Qt-third-party.txt \
  licences/expat.txt licences/mingw-w64-runtime.txt licences/gcc-runtime.txt; do
  [ -s "$APP/$file" ] || fail "the package lacks $file"
done
grep -q '^MIT License' "$APP/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$APP/licences/gcc-runtime.txt" || fail "no GCC runtime library exception"
grep -q 'qt6-base_6.4.2+dfsg.orig.tar.xz' "$APP/licences/README.txt" || fail "no word on where Qt's source is"
echo "-- package: all checks passed ($(stat -c %s "$ZIP") bytes zipped)"
