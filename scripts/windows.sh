#!/usr/bin/env bash
# The Windows build, made on Debian: cross-builds Qt and expat from Debian's own sources with mingw-w64
# once (cached outside the work tree), builds vessik.exe and packs vessik-windows-x64.zip and the
# installer vessik-setup-x64.exe.
#
#   bash scripts/windows.sh            toolchain (once), vessik.exe, the zip and the installer
#   bash scripts/windows.sh toolchain  only the cached Qt and expat; prints where they are
#   bash scripts/windows.sh test       the above, then the test suites, the package's checks and the
#                                      end-to-end runs of the zip and the installer under wine
#   bash scripts/windows.sh bench      the above, then start-up under wine against a bare Qt window
#   eval "$(bash scripts/windows.sh env)"  wine set up for build-windows/, and VESSIK_WINDOWS_TOOLCHAIN
#
# Outputs: build-windows/, the build, and in it vessik-windows-x64.zip and vessik-setup-x64.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
action="${1:-zip}"

qt_version="6.4.2+dfsg-10"
expat_version="2.5.0-1+deb12u2"
jobs="${VESSIK_JOBS:-2}"
triple=x86_64-w64-mingw32

# Qt: Core, Gui, Widgets, Network and Test; the windows, offscreen and minimal platforms; the vista style;
# ico images.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=ON
  -DFEATURE_style_windowsvista=ON -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
  # Host libraries found through pkg-config would be linked into Windows binaries.
  -DFEATURE_pkg_config=OFF
  # The DirectWrite font database (opt-in in Qt 6.4; the default is GDI's): Qt compiles it only with
  # Direct2D while the windows plugin uses it whenever DirectWrite 3 is there, so a build without
  # Direct2D would not link. Left out, the build links either way.
  -DFEATURE_directwrite3=OFF
  # Network only for local sockets between panels: no TLS backend (nothing to ship or load), no
  # compression or proxy libraries, no network-status plugin.
  -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF
  -DFEATURE_dtls=OFF -DFEATURE_ocsp=OFF -DFEATURE_brotli=OFF -DFEATURE_libproxy=OFF
  -DFEATURE_networklistmanager=OFF -DFEATURE_tuiotouch=OFF
  # Left out because the panel uses none of them, and building them took 11 of a cold CI run's 63 minutes:
  # OpenGL and Vulkan (the panel paints in software), the Direct2D platform (a second copy of the
  # windows platform), PDF, ODF and Markdown text, movies, and widgets, dialogs and styling the
  # panel never shows. The input dialog and the dock widget stay: the vista style includes them.
  -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF -DFEATURE_movie=OFF -DFEATURE_undostack=OFF
  -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_columnview=OFF
  -DFEATURE_treewidget=OFF -DFEATURE_tablewidget=OFF -DFEATURE_toolbox=OFF -DFEATURE_wizard=OFF
  -DFEATURE_splashscreen=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_fontcombobox=OFF
  -DFEATURE_textbrowser=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_scroller=OFF
  -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_filedialog=OFF
  -DFEATURE_filesystemmodel=OFF -DFEATURE_errormessage=OFF
  -DFEATURE_progressdialog=OFF -DFEATURE_style_stylesheet=OFF
)
expat_options=(
  -DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF
  -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
  -DEXPAT_BUILD_PKGCONFIG=OFF
  # Debian's security fixes test "#if XML_DTD == 1" while this release's CMake writes an empty
  # "#define XML_DTD" into expat_config.h: defined here as 1 instead, and likewise XML_NS.
  -DEXPAT_DTD=OFF -DEXPAT_NS=OFF "-DCMAKE_C_FLAGS=-DXML_DTD=1 -DXML_NS=1"
)

cache="${XDG_CACHE_HOME:-$HOME/.cache}/vessik-windows"
compiler_version() { "$triple-g++-posix" -dumpversion 2>/dev/null || echo none; }

toolchain_key() {
  local digest
  digest=$(printf '%s\n' "${qt_options[@]}" "${expat_options[@]}" "$(compiler_version)" | sha256sum | cut -c1-12)
  echo "qt-${qt_version}_expat-${expat_version}_${digest}"
}

log() { printf '\n== %s\n' "$*" >&2; }

# The deb-src entry for the archive the binary packages come from; Debian's own source packages.
fetch_sources() {
  mkdir -p "$cache/src"
  if [ -e "$cache/src/qt6-base_${qt_version}.dsc" ] && [ -e "$cache/src/expat_${expat_version}.dsc" ]; then
    return
  fi
  local sudo="" site list=/etc/apt/sources.list.d/vessik-deb-src.sources
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: ${qt_version}$" ||
     ! apt-cache showsrc expat 2>/dev/null | grep -q "^Version: ${expat_version}$"; then
    site=$(apt-get indextargets --format '$(SITE) $(CODENAME) $(LABEL)' 'Identifier: Packages' |
           awk '$2 == "bookworm" && $3 == "Debian" { print $1; exit }')
    [ -n "$site" ] || { echo "windows.sh: no Debian bookworm archive in apt's sources" >&2; exit 1; }
    log "adding deb-src for $site"
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$site" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -q
  fi
  log "fetching qt6-base $qt_version and expat $expat_version sources"
  (cd "$cache/src" && apt-get source --download-only -q "qt6-base=$qt_version" "expat=$expat_version")
}

write_toolchain() {
  local prefix="$1"
  cat > "$prefix/mingw.toolchain.cmake" <<EOF
# mingw-w64 (posix threads) targeting 64-bit Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple "$prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# For programs built against the cache: Qt's own toolchain file (host tools, find paths), static expat,
# and wine to run what CTest starts.
write_program_toolchain() {
  local prefix="$1"
  cat > "$prefix/vessik.toolchain.cmake" <<EOF
include("$prefix/lib/cmake/Qt6/qt.toolchain.cmake")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)
set(EXPAT_INCLUDE_DIR "$prefix/include" CACHE PATH "")
set(EXPAT_LIBRARY "$prefix/lib/libexpat.a" CACHE FILEPATH "")
# expat.h marks its functions dllimport unless told the library is static.
set(CMAKE_C_FLAGS_INIT "-DXML_STATIC")
set(CMAKE_CXX_FLAGS_INIT "-DXML_STATIC")
EOF
}

# extract DSC DIR: a Debian source package unpacked into DIR, once; a half-done unpacking is redone.
extract() {
  [ -d "$2" ] && return
  rm -rf "$2.part"
  dpkg-source -x "$1" "$2.part" >/dev/null
  mv "$2.part" "$2"
}

# Sets PREFIX to the cached Qt and expat for Windows, building them first if need be. Runs of
# this script share the cache: a second one waits for the first's build instead of undoing it,
# and a build that was cut off goes on where it stopped.
build_toolchain() {
  local key prefix work started
  key=$(toolchain_key)
  prefix="$cache/$key"
  PREFIX=$prefix
  [ -e "$prefix/.complete" ] && return
  mkdir -p "$cache"
  exec 9>"$cache/$key.lock"
  if ! flock -n 9; then
    log "another run is building $key; waiting for it"
    flock 9
  fi
  [ -e "$prefix/.complete" ] && return
  fetch_sources
  started=$(date +%s)
  work="$cache/work-$key"
  mkdir -p "$prefix" "$work"
  write_toolchain "$prefix"

  log "expat $expat_version"
  extract "$cache/src/expat_${expat_version}.dsc" "$work/expat"
  cmake -G Ninja -S "$work/expat/expat" -B "$work/expat-build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${expat_options[@]}" >/dev/null
  cmake --build "$work/expat-build" -j"$jobs"
  cmake --install "$work/expat-build" >/dev/null

  log "qt6-base $qt_version (about 28 minutes on 2 idle CPUs)"
  if [ ! -d "$work/qtbase" ]; then
    extract "$cache/src/qt6-base_${qt_version}.dsc" "$work/qtbase.src"
    # Debian's source leaves out the tablet headers (their licence forbids changes); Wine's LGPL ones serve.
    mkdir -p "$work/qtbase.src/src/3rdparty/wintab"
    cp /usr/include/wine/wine/windows/wintab.h /usr/include/wine/wine/windows/pktdef.h \
       "$work/qtbase.src/src/3rdparty/wintab/"
    # Wine's header names its wide types through a macro of Wine's own headers, which mingw lacks,
    # and leaves out the API calling-convention macro of Wacom's, which Qt uses.
    sed -i '1i #ifndef DECL_WINELIB_TYPE_AW\n#define DECL_WINELIB_TYPE_AW(type) typedef type##W type;\n#endif\n#ifndef API\n#define API WINAPI\n#endif' \
      "$work/qtbase.src/src/3rdparty/wintab/wintab.h"
    mv "$work/qtbase.src" "$work/qtbase"
  fi
  [ -e "$work/qtbase-build/build.ninja" ] ||
    cmake -G Ninja -S "$work/qtbase" -B "$work/qtbase-build" \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      "${qt_options[@]}"
  cmake --build "$work/qtbase-build" -j"$jobs"
  cmake --install "$work/qtbase-build" >/dev/null

  write_program_toolchain "$prefix"
  rm -rf "$work"
  echo "built in $(( $(date +%s) - started )) s" > "$prefix/.complete"
  exec 9>&-
  log "toolchain ready in $prefix ($(cat "$prefix/.complete"))"
}

build="$root/build-windows"
zip_file="$build/vessik-windows-x64.zip"
setup_file="$build/vessik-setup-x64.exe"
windows_dlls="$root/resources/windows/windows10-dlls.txt"

# configure [CMAKE ARGS...]: build-windows/ against the cached toolchain.
configure() {
  local toolchain="$PREFIX/vessik.toolchain.cmake" fresh=()
  # CMake keeps the toolchain a build folder was first made with: one made against another Qt (other
  # options, another cache) would build against that Qt and pack this one's DLLs. It starts afresh.
  if compgen -G "$build/CMakeFiles/*/CMakeSystem.cmake" >/dev/null &&
     ! grep -qF "include(\"$toolchain\")" "$build"/CMakeFiles/*/CMakeSystem.cmake; then
    fresh=(--fresh)
  fi
  cmake "${fresh[@]}" -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# The version set in CMakeLists.txt's project().
project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt"; }

imports() { "$triple-objdump" -p "$1" | awk '/DLL Name:/ {print $3}'; }

# What a clean Windows 10 or 11 provides: the DLLs of a fixed list, and the API sets it resolves
# itself. Not wine's DLL folder: wine has DLLs Windows lacks (vcruntime140.dll, say).
system_dll() {
  local name=${1,,}
  [[ $name == api-ms-win-* || $name == ext-ms-* ]] || grep -qxF "$name" "$windows_dlls"
}

# check_imports DIR: every DLL a program or DLL in DIR imports is beside it, in DIR's top
# (where Windows looks for a program's DLLs; Qt loads the plugins' own) or part of Windows.
check_imports() {
  local stage=$1 file dll missing=0
  while IFS= read -r -d '' file; do
    while read -r dll; do
      [ -e "$(dirname "$file")/$dll" ] || [ -e "$stage/$dll" ] || system_dll "$dll" ||
        { echo "${file#"$stage"/} imports $dll, which is neither packed nor part of Windows 10" >&2; missing=1; }
    done < <(imports "$file")
  done < <(find "$stage" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
  return "$missing"
}

# strip_to FROM TO: a copy without symbols and debug sections (libstdc++ is 23.7 MB with them,
# 2 MB without).
strip_to() { "$triple-strip" -o "$2" "$1"; }

# Texts for Notepad: CR LF line ends.
text_to() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }

pack() {
  local stage="$build/zip/vessik" dll file
  log "packing $zip_file"
  rm -rf "$build/zip" "$zip_file"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats" "$stage/licences"
  strip_to "$build/vessik.exe" "$stage/vessik.exe"
  # Qt's Core, Gui and Widgets, and whichever other Qt library the program imports (Network).
  for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll $(imports "$build/vessik.exe" | grep '^Qt6'); do
    [ -e "$stage/$dll" ] || strip_to "$PREFIX/bin/$dll" "$stage/$dll"
  done
  strip_to "$PREFIX/plugins/platforms/qwindows.dll" "$stage/platforms/qwindows.dll"
  strip_to "$PREFIX/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/qwindowsvistastyle.dll"
  # Without it the icon, and with it the program, does not load: "Unsupported image format".
  strip_to "$PREFIX/plugins/imageformats/qico.dll" "$stage/imageformats/qico.dll"
  for dll in libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll; do
    strip_to "$("$triple-g++-posix" -print-file-name="$dll")" "$stage/$dll"
  done
  # Started from its folder, the program finds its icon and an empty list there.
  cp "$root/resources/1.ico" "$stage/"
  printf '<?xml version="1.0" encoding="utf-8"?>\r\n<settings/>\r\n' > "$stage/default.xml"
  text_to "$root/LICENSE" "$stage/LICENSE.txt"
  for file in "$root"/licences/*.txt; do text_to "$file" "$stage/licences/$(basename "$file")"; done
  check_imports "$stage"
  (cd "$build/zip" && zip -q -r -9 -X "$zip_file" vessik)
  echo "$zip_file: $(stat -c %s "$zip_file") bytes" >&2
  # A download of at most 12 MB: about 10 MB now, with room to grow.
  (( $(stat -c %s "$zip_file") <= 12 * 1000 * 1000 )) || { echo "$zip_file is larger than 12 MB" >&2; exit 1; }
  make_setup
}

# The launcher the Start-menu entry runs, with the program's icon, manifest and version information.
build_launcher() {
  local dir="$build/launcher"
  mkdir -p "$dir"
  "$triple-windres" -DVESSIK_LAUNCHER "$build/vessik.rc" -O coff -o "$dir/launch.res.o"
  "$triple-gcc-posix" -municode -mwindows -O2 -Wall -Wextra -Werror -s -o "$1" \
    "$root/resources/windows/vessik-launch.c" "$dir/launch.res.o" -lshell32 -lole32 -luuid
}

# vessik-setup-x64.exe: the zip's files but the list (the panel keeps its own in %APPDATA%\Vessik),
# and the launcher.
make_setup() {
  local stage="$build/setup/Vessik" files="$build/setup/uninstall-files.nsh" path dll
  log "making $setup_file"
  rm -rf "$build/setup" "$setup_file"
  mkdir -p "$build/setup"
  cp -r "$build/zip/vessik" "$stage"
  rm "$stage/default.xml"
  build_launcher "$stage/vessik-launch.exe"
  check_imports "$stage"
  # The uninstaller deletes what was installed, files first, then the folders from the deepest up.
  {
    (cd "$stage" && find . -type f | sort) | while read -r path; do printf 'Delete "$INSTDIR\\%s"\n' "${path#./}"; done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r path; do printf 'RMDir "$INSTDIR\\%s"\n' "${path#./}"; done
  } | sed 's|/|\\|g' > "$files"
  makensis -V2 -NOCD -DVERSION="$(project_version)" -DSTAGE="$stage" -DFILES="$files" \
    -DICON="$root/resources/windows/vessik.ico" -DOUTFILE="$setup_file" "$root/resources/windows/installer.nsi" >&2
  for dll in $(imports "$setup_file"); do
    system_dll "$dll" || { echo "$setup_file imports $dll, which is not part of Windows 10" >&2; exit 1; }
  done
  echo "$setup_file: $(stat -c %s "$setup_file") bytes" >&2
}

# A planted import of a DLL that a clean Windows lacks, but wine has, must fail the check.
test_import_check() {
  local dir="$build/import-check"
  log "the import check refuses a DLL Windows does not have"
  rm -rf "$dir"
  mkdir -p "$dir/stage"
  cp -r "$build/zip/vessik/." "$dir/stage/"
  check_imports "$dir/stage" || { echo "FAIL: the packed folder itself fails the import check" >&2; exit 1; }
  # An import library for vcruntime140.dll, and a plugin using it.
  printf 'LIBRARY vcruntime140.dll\nEXPORTS\n__std_type_info_name\n' > "$dir/vcruntime140.def"
  "$triple-dlltool" -d "$dir/vcruntime140.def" -l "$dir/libvcruntime140.a"
  printf 'extern const char *__std_type_info_name(void);\nconst char *planted(void) { return __std_type_info_name(); }\n' > "$dir/planted.c"
  "$triple-gcc-posix" -shared -o "$dir/stage/imageformats/planted.dll" "$dir/planted.c" "$dir/libvcruntime140.a"
  imports "$dir/stage/imageformats/planted.dll" | grep -qx vcruntime140.dll ||
    { echo "FAIL: the planted DLL does not import vcruntime140.dll" >&2; exit 1; }
  [ -e "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/vcruntime140.dll" ] ||
    echo "   (wine here has no vcruntime140.dll; the check is still against the fixed list)" >&2
  if check_imports "$dir/stage" 2> "$dir/check.err"; then
    echo "FAIL: the import check passed a plugin importing vcruntime140.dll" >&2
    exit 1
  fi
  grep -q 'imageformats/planted.dll imports vcruntime140.dll' "$dir/check.err" ||
    { echo "FAIL: the import check did not name the import: $(cat "$dir/check.err")" >&2; exit 1; }
  echo "   refused: $(cat "$dir/check.err")" >&2
  rm -rf "$dir"
}

# A wine prefix of the build's own: no dialogs about Mono or Gecko, no debug chatter.
wine_env() {
  export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    log "making the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # The test programs find Qt's and the compiler's DLLs where they are built.
  local dir path="" mingw_dlls
  mingw_dlls=$(dirname "$("$triple-g++-posix" -print-file-name=libstdc++-6.dll)")
  for dir in "$PREFIX/bin" "$mingw_dlls" "/usr/$triple/lib"; do path+="Z:${dir//\//\\};"; done
  export WINEPATH="$path"
}

run_tests() {
  local version
  configure -DBUILD_TESTING=ON
  cmake --build "$build" -j"$jobs"
  pack
  version=$(project_version)
  test_import_check
  wine_env
  log "test suites under wine"
  ctest --test-dir "$build" --output-on-failure
  log "the package as Windows reads it"
  "$triple-gcc-posix" -municode -O2 -Wall -o "$build/wine_resources.exe" "$root/tests/e2e/wine_resources.c" -lversion
  bash "$root/tests/e2e/wine_package.sh" "$zip_file" "$setup_file" "$version" "$build/wine_resources.exe"
  log "end-to-end run of the unpacked zip under wine"
  "$triple-gcc-posix" -municode -O2 -Wall -o "$build/clip_files.exe" "$root/tests/e2e/clip_files.c"
  "$triple-gcc-posix" -municode -O2 -Wall -o "$build/wine_display.exe" "$root/tests/e2e/wine_display.c"
  bash "$root/tests/e2e/wine.sh" "$zip_file" "$build/tests/open_marker.exe" "$build/clip_files.exe" "$root" \
    "$build/wine_display.exe"
  log "the installer under wine"
  "$triple-gcc-posix" -municode -O2 -Wall -o "$build/wine_button.exe" "$root/tests/e2e/wine_button.c"
  bash "$root/tests/e2e/wine_install.sh" "$setup_file" "$version" "$root" "$build/wine_button.exe"
  log "the installer, the panel and the uninstaller on a Chinese Windows"
  bash "$root/tests/e2e/wine_language.sh" "$setup_file" "$root" "$build/wine_button.exe"
}

# Start-up to the window's first paint under wine, vessik.exe with 1,000 entries against a bare Qt window
# built the same way and run from the same folder; and the zip's size.
run_bench() {
  # tmp and xvfb_pid are the exit trap's, so not local: the trap runs after this function returns.
  local runs=${BENCH_RUNS:-15} dir i
  configure -DVESSIK_BENCH=ON
  cmake --build "$build" -j"$jobs" --target vessik bare_window
  pack
  g++ -O2 -o "$build/map_listener" "$root/bench/map_listener.cpp" -lX11 -lXdamage
  tmp=$(mktemp -d)
  export WINEPREFIX="$tmp/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" XDG_RUNTIME_DIR="$tmp/run"
  unset WINEPATH QT_QPA_PLATFORM
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  Xvfb -displayfd 3 -screen 0 2800x1200x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  trap 'wineserver -k 2>/dev/null || true; kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "${tmp:-}"' EXIT
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$tmp/display")"
  for dir in bare list-1000; do
    mkdir -p "$tmp/$dir"
    (cd "$tmp/$dir" && unzip -q "$zip_file")
  done
  cp "$build/bench/bare_window.exe" "$tmp/bare/vessik/"
  {
    printf '<?xml version="1.0" encoding="utf-8"?>\r\n<settings>\r\n'
    for ((i = 1; i <= 1000; i++)); do
      printf '\t<OpenFile id="%d" FilePath="C:\\Users\\me\\Documents\\project %d\\report-%d.docx"/>\r\n' "$i" "$((i % 37))" "$i"
    done
    printf '</settings>\r\n'
  } > "$tmp/list-1000/vessik/default.xml"
  printf '#!/bin/sh\nexec wine bare_window.exe\n' > "$tmp/bare.sh"
  printf '#!/bin/sh\nexec wine vessik.exe\n' > "$tmp/vessik.sh"
  chmod +x "$tmp/bare.sh" "$tmp/vessik.sh"
  # One wine session for all runs, as on a desktop where wine is already up.
  wineboot -i >/dev/null 2>&1 || true
  wineserver -p 2>/dev/null || true  # already up after wineboot: it stays for the runs either way
  echo "Vessik on Windows under wine $(wine --version), $(date -u '+%a %d %b %Y %H:%M UTC'), $(nproc) CPUs"
  echo "== start-up to the window's first paint (Xvfb, no window manager, $runs runs each, taking turns)"
  "$build/map_listener" "$runs" 300 \
    "bare Qt window" "$tmp/bare/vessik" "$tmp/bare.sh" \
    "vessik.exe, 1000 entries" "$tmp/list-1000/vessik" "$tmp/vessik.sh"
  echo "== the zip: $(stat -c %s "$zip_file") bytes ($(awk -v s="$(stat -c %s "$zip_file")" 'BEGIN {printf "%.1f MiB", s / 1048576}')), unpacked $(du -sb "$tmp/list-1000/vessik" --exclude=default.xml | cut -f1) bytes"
}

# Progress goes to stderr, so that "env" prints only what is to be evaluated.
bash scripts/install-deps.sh windows >&2
build_toolchain >&2
case "$action" in
  toolchain) echo "$PREFIX" ;;
  # eval "$(bash scripts/windows.sh env)": wine set up to run what build-windows/ holds.
  env)
    wine_env >&2
    declare -p WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEPATH | sed 's/^declare -x/export/'
    echo "export VESSIK_WINDOWS_TOOLCHAIN='$PREFIX/vessik.toolchain.cmake'"
    ;;
  zip)
    configure
    cmake --build "$build" -j"$jobs" --target vessik
    pack
    ;;
  test) run_tests ;;
  bench) run_bench ;;
  *) echo "windows.sh: unknown action $action" >&2; exit 2 ;;
esac
