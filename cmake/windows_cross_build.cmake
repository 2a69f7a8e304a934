# The Windows program, cross-built with cmake/mingw-w64-x86_64.cmake. It embeds the page of a native
# build of the same sources (its production build and asset generator), takes that build's update
# settings so that both programs send the same policy and trust the same key, and runs its tests
# under Wine.
set(MACULON_NATIVE_BUILD_DIR "" CACHE PATH "The native build whose page, asset generator and settings are used")
if(NOT EXISTS ${MACULON_NATIVE_BUILD_DIR}/CMakeCache.txt)
  message(FATAL_ERROR "MACULON_NATIVE_BUILD_DIR must name a configured native build of these sources")
endif()
set(MACULON_PAGE_DIR ${MACULON_NATIVE_BUILD_DIR}/page)
set(MACULON_ASSET_GENERATOR ${MACULON_NATIVE_BUILD_DIR}/src/main/embed_page_assets)
# Brings the native build's page and generator up to date first.
add_custom_target(native_page
  COMMAND ${CMAKE_COMMAND} --build ${MACULON_NATIVE_BUILD_DIR} --target page embed_page_assets
  BYPRODUCTS ${MACULON_PAGE_DIR}/index.html ${MACULON_ASSET_GENERATOR}
  COMMENT "Building the page and the asset generator in the native build"
  USES_TERMINAL
  VERBATIM)
load_cache(${MACULON_NATIVE_BUILD_DIR} READ_WITH_PREFIX NATIVE_
           MACULON_UPDATE_ORIGINS MACULON_UPDATE_ENDPOINT MACULON_UPDATE_PUBLIC_KEY MACULON_UPDATE_STALL_SECONDS)
foreach(setting MACULON_UPDATE_ORIGINS MACULON_UPDATE_ENDPOINT MACULON_UPDATE_PUBLIC_KEY MACULON_UPDATE_STALL_SECONDS)
  set(${setting} "${NATIVE_${setting}}" CACHE STRING "Taken from the native build" FORCE)
endforeach()

set(MACULON_WEBVIEW2_SDK_DIR ${CMAKE_BINARY_DIR}/nuget/microsoft.web.webview2/1.0.4129.50/build/native
    CACHE PATH "The WebView2 SDK as restored from NuGet (packaging/windows/WebView2Sdk.csproj)")
if(NOT EXISTS ${MACULON_WEBVIEW2_SDK_DIR}/include/WebView2.h)
  message(FATAL_ERROR "No WebView2 SDK in ${MACULON_WEBVIEW2_SDK_DIR}: scripts/setup.sh restores it")
endif()

# GoogleTest built for Windows from Debian's sources.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every test program runs under wine64, headless, in a prefix of this build that the build sets up once
# (without the .NET and HTML engines Wine would offer to install).
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(WINE_ENVIRONMENT WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env --unset=DISPLAY ${WINE_ENVIRONMENT} ${WINE64})
add_custom_command(OUTPUT ${WINE_PREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
  COMMENT "Setting up the Wine prefix of the tests"
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${WINE_PREFIX}/system.reg)
