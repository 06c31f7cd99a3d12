#!/usr/bin/env bash
# Lays out the installable folder of each target from a windows/build.sh
# output folder:
#   <out>/package/<arch>/  sedrin.inf plimtor.inf vandik.inf
#                          plimtor.sys vandik.sys alvenor.exe
#                          README.txt SHA256SUMS
# The INF files serve both targets (NTx86 and NTamd64 models). The capture
# driver's image, sedrin.sys, is not ours and is not in the folder.
#
# usage: windows/package.sh <out>     (the folder windows/build.sh built into)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: windows/package.sh <build-windows folder>}

# Each image with the source file that says its component exists: a component
# still missing from the tree is skipped with a note, a built component whose
# image is missing is an error.
images=("plimtor.sys:tuner/tuner.cpp" "vandik.sys:xbar/xbar.cpp" "alvenor.exe:installer/alvenor_main.cpp")
infs=(sedrin.inf plimtor.inf vandik.inf)

write_readme() {
    local arch=$1 folder=$2
    cat >"$folder/README.txt" <<EOF
Quenmarid TV card drivers for Windows ($arch)

Run alvenor.exe from this folder. It installs, with the system's Plug and
Play installer, in this order:
  sedrin.inf   the capture driver, for both PCI functions of the card
  plimtor.inf  the tuner driver plimtor.sys
  vandik.inf   the crossbar driver vandik.sys
It shows no window; a second copy started while one runs does nothing.

The capture driver's image, sedrin.sys, is not part of this package: it is
the card maker's driver for the capture chip, which sedrin.inf names. Put
sedrin.sys into this folder before running alvenor.exe, or the capture
driver's installation fails and nothing after it is installed.

64-bit Windows loads only signed kernel drivers: sign plimtor.sys and
vandik.sys (or enable test signing) before installing there.
EOF
}

packaged=0
for arch in x86 x64; do
    built="$out/$arch/images"
    [ -d "$built" ] || { echo "package: no $arch build in $out, skipped"; continue; }
    folder="$out/package/$arch"
    rm -rf "$folder"
    mkdir -p "$folder"
    for inf in "${infs[@]}"; do
        cp "$root/inf/$inf" "$folder/"
    done
    for entry in "${images[@]}"; do
        image=${entry%%:*} source=${entry#*:}
        if [ ! -e "$root/$source" ]; then
            echo "package: $image not in the tree yet ($source missing), left out"
        elif [ -f "$built/$image" ]; then
            cp "$built/$image" "$folder/"
        else
            echo "package: $built/$image was not built" >&2
            exit 1
        fi
    done
    write_readme "$arch" "$folder"
    (cd "$folder" && sha256sum -- *.inf *.sys *.exe 2>/dev/null >SHA256SUMS)
    echo "package: $folder"
    sed 's/^/  /' "$folder/SHA256SUMS"
    packaged=$((packaged + 1))
done
[ "$packaged" -gt 0 ] || { echo "package: nothing built in $out" >&2; exit 1; }
