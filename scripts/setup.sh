#!/usr/bin/env bash
# Installs what building, running and testing Maculon needs on a Debian machine, installs the page's
# npm packages and configures the build. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config                      # native build
  clang-14 lld-14                                       # the engine's WebAssembly module
  libclang-rt-14-dev                                    # libFuzzer and the sanitizers of the fuzz targets
  libgtest-dev libbenchmark-dev                         # engine and host tests, benchmarks
  libwebkit2gtk-4.1-dev libglib2.0-dev-bin              # the desktop host's window and web view
  libbrotli-dev libsodium-dev nlohmann-json3-dev        # embedded assets, signatures, JSON
  libcurl4-openssl-dev                                  # the update service's HTTPS transfers
  minisign openssl                                      # test keys and certificates of the update tests
  librsvg2-bin                                          # window icons, rendered at build time
  fonts-noto-cjk fonts-noto-color-emoji                 # the interface's Chinese text and its symbols
  dpkg-dev                                              # the Debian package's library dependencies
  xvfb xauth webkit2gtk-driver chromium                 # the program and the page under test
  g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev    # the Windows program, cross-built
  icoutils nsis                                         # its icon group; its installer
  wine64 xdotool                                        # its tests under Wine
  libpng-dev libjpeg62-turbo-dev libtiff-dev            # the command-line analyser's image decoders
  libexif-dev                                           # its photos' orientation
  libzip-dev                                            # its analysis files (ZIP)
  snakemake                                             # its example workflow and that workflow's test
)
command -v node >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  as_root=()
  ((EUID == 0)) || as_root=(sudo)
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

npm ci --prefix frontend --no-audit --no-fund --loglevel=error
cmake -S . -B "${MACULON_BUILD_DIR:-build}" -G Ninja -DCMAKE_BUILD_TYPE=Release

# The Windows program: the WebView2 SDK restored from NuGet into its build folder, then configured
# with the mingw-w64 toolchain, taking the page and the asset generator from the native build.
windows_build="${MACULON_WINDOWS_BUILD_DIR:-build-windows}"
dotnet restore packaging/windows/WebView2Sdk.csproj --packages "$windows_build/nuget" \
  -p:MSBuildProjectExtensionsPath="$PWD/$windows_build/nuget-restore/" --verbosity quiet
cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DMACULON_NATIVE_BUILD_DIR="$PWD/${MACULON_BUILD_DIR:-build}"
