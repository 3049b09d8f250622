# Windows build: tests run through ctest under Wine, in a prefix inside the build tree.
set(VOPXILUR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/run-with-wine.sh;${VOPXILUR_WINE_PREFIX}")
