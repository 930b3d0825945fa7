# Every third-party library, found once and exposed as a target. scripts/install-deps.sh installs them all.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
add_library(Velora::plist ALIAS PkgConfig::PLIST)

find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
add_library(Velora::minizip ALIAS PkgConfig::MINIZIP)

# SuiteSparse ships no CMake configuration on Debian 12.
find_path(UMFPACK_INCLUDE_DIR umfpack.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(UMFPACK_LIBRARY umfpack REQUIRED)
find_library(AMD_LIBRARY amd REQUIRED)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig REQUIRED)
add_library(Velora::umfpack INTERFACE IMPORTED)
target_include_directories(Velora::umfpack INTERFACE ${UMFPACK_INCLUDE_DIR})
target_link_libraries(Velora::umfpack INTERFACE ${UMFPACK_LIBRARY} ${AMD_LIBRARY} ${SUITESPARSECONFIG_LIBRARY})

# The mesh's exact predicates (header-only; the exact fallback links GMP and MPFR). Linked only by the small
# library that holds that fallback, so the rest of the engine is not built with CGAL's rounding-mode flag.
set(CGAL_DO_NOT_WARN_ABOUT_CMAKE_BUILD_TYPE TRUE) # the exact fallback is rarely reached
find_package(CGAL REQUIRED)

# Only the modules we call: linking highgui would load Qt 5 into the Qt 6 process.
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc objdetect calib3d video)
add_library(Velora::opencv INTERFACE IMPORTED)
target_include_directories(Velora::opencv INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(Velora::opencv INTERFACE opencv_core opencv_imgproc)
add_library(Velora::opencv_objdetect INTERFACE IMPORTED)
target_link_libraries(Velora::opencv_objdetect INTERFACE Velora::opencv opencv_objdetect)
add_library(Velora::opencv_vision INTERFACE IMPORTED)
target_link_libraries(Velora::opencv_vision INTERFACE Velora::opencv opencv_calib3d opencv_video)

pkg_check_modules(OIIO REQUIRED IMPORTED_TARGET OpenImageIO)
add_library(Velora::oiio ALIAS PkgConfig::OIIO)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
add_library(Velora::lcms2 ALIAS PkgConfig::LCMS2)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
add_library(Velora::jpeg ALIAS PkgConfig::JPEG)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_library(Velora::tiff ALIAS PkgConfig::TIFF)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
add_library(Velora::png ALIAS PkgConfig::PNG)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
add_library(Velora::webp ALIAS PkgConfig::WEBP)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
add_library(Velora::heif ALIAS PkgConfig::HEIF)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
add_library(Velora::ffmpeg ALIAS PkgConfig::FFMPEG)
pkg_check_modules(LEPT REQUIRED IMPORTED_TARGET lept)
add_library(Velora::leptonica ALIAS PkgConfig::LEPT)

set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL OpenGLWidgets Test Multimedia MultimediaWidgets PrintSupport)

if(VELORA_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VELORA_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Reference LAPACK and BLAS (the vision library's least-squares fits). liblapack-dev ships no C header: the
# prototypes come from LAPACKE. No OpenBLAS (threaded BLAS slows small factorisations down).
find_path(LAPACKE_INCLUDE_DIR lapacke.h REQUIRED)
find_library(LAPACKE_LIBRARY lapacke REQUIRED)
find_library(LAPACK_LIBRARY lapack REQUIRED)
find_library(BLAS_LIBRARY blas REQUIRED)
add_library(Velora::lapack INTERFACE IMPORTED)
target_include_directories(Velora::lapack INTERFACE ${LAPACKE_INCLUDE_DIR})
target_link_libraries(Velora::lapack INTERFACE ${LAPACKE_LIBRARY} ${LAPACK_LIBRARY} ${BLAS_LIBRARY})
