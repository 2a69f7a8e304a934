# What the Windows build uses in place of the libraries the Linux host links: WinHTTP for HTTPS,
# Debian's libgcrypt for mingw-w64 (static) for the update signatures, nlohmann-json's headers alone,
# and the shell's splitting of the wide command line.
add_library(maculon_windows_libraries INTERFACE)
set(HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${HEADER_ONLY_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${HEADER_ONLY_INCLUDE}/nlohmann SYMBOLIC)
find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
target_include_directories(maculon_windows_libraries SYSTEM INTERFACE ${HEADER_ONLY_INCLUDE})
target_link_libraries(maculon_windows_libraries INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} winhttp ws2_32 shell32)
