#!/usr/bin/env bash
# Builds the Windows images from the same sources as the host build, with
# Debian's mingw-w64 cross compilers, and checks them:
#   <out>/x64/images, <out>/x86/images  plimtor.sys vandik.sys alvenor.exe
#   layout check        our platform declarations against the toolchain's
#                       headers, both targets; on x86 also the calling
#                       convention of every platform call (<out>/<arch>/layout/)
#   import/PE check     every image (reports in <out>/<arch>/checks/)
#   self-tests          the checks refuse images and layouts built wrong
#   package             <out>/package/<arch>/ (windows/package.sh)
#   wine                alvenor.exe (x64) under wine, when wine64 is installed
#
# usage: windows/build.sh [--no-wine] [OUT]   OUT defaults to <repo>/build-windows
# Installs the cross toolchain when it is missing (apt-get as root; otherwise
# prints the command). Exit status 0 only when everything built and passed.
# JOBS sets the build jobs (default: the number of processors).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
run_wine=1
out=""
for arg in "$@"; do
    case "$arg" in
        --no-wine) run_wine=0 ;;
        -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
        *) out=$arg ;;
    esac
done
out=${out:-$root/build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)

packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-x86-64-dev mingw-w64-i686-dev
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 cmake ninja-build python3)
# wine runs the installer's cases; it is only needed when they are asked for.
[ "$run_wine" = 1 ] && packages+=(wine64)
declare -A triple=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
failures=()

ensure_toolchain() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "== installing: ${missing[*]}"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "missing Debian packages; install them with:"
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
        exit 1
    fi
}

step() { # step <name> <command...>: runs a step, remembers a failure, goes on
    local name=$1
    shift
    echo "== $name"
    "$@" || failures+=("$name")
}

build_target() { # build_target <arch>
    local arch=$1 dir=$out/$1
    cmake -S "$root/windows" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchains/${triple[$arch]}.cmake" >/dev/null || return 1
    # -k 0: a failing layout check must not hide the import check's verdict.
    ninja -C "$dir" -j "${JOBS:-$(nproc)}" -k 0 all image_check_selftest layout_check_selftest
}

show_reports() { # show_reports <arch>
    local dir=$out/$1
    [ -f "$dir/layout/layout_report.txt" ] && head -2 "$dir/layout/layout_report.txt" && grep '^DIFF' "$dir/layout/layout_report.txt"
    [ -f "$dir/layout/calls_report.txt" ] && grep -v '^ok' "$dir/layout/calls_report.txt"
    cat "$dir"/checks/*.txt 2>/dev/null
    return 0
}

ensure_toolchain
for arch in x64 x86; do
    step "build and check ($arch)" build_target "$arch"
    show_reports "$arch"
done
step "package" "$root/windows/package.sh" "$out"

if [ "$run_wine" = 1 ]; then
    wine=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
    if [ -n "$wine" ]; then
        step "alvenor.exe under wine (x64)" python3 "$root/windows/wine/run_wine_tests.py" \
            --wine "$wine" --package "$out/package/x64" --helpers "$out/x64/wine" --work "$out/wine" \
            --images "$out/x64/images"/*.sys "$out/x86/images"/*.sys
    else
        echo "== wine: skipped, wine64 is not installed (apt-get install wine64)"
    fi
fi

if [ ${#failures[@]} -gt 0 ]; then
    printf 'windows build FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "windows build passed: images in $out/x64/images and $out/x86/images, packages in $out/package"
