# Every third-party package, found once for all subsystems.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
find_package(OpenCL REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc imgcodecs calib3d)
find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(exiv2 REQUIRED CONFIG)
find_package(cereal REQUIRED CONFIG)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Armadillo REQUIRED)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(fmt 9 REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr)     # display profiles on X11

# opencl.hpp wants these two; 120 as the minimum fails to build with the Debian headers.
add_library(lumivant_opencl INTERFACE)
target_link_libraries(lumivant_opencl INTERFACE OpenCL::OpenCL)
target_compile_definitions(lumivant_opencl INTERFACE
    CL_HPP_TARGET_OPENCL_VERSION=300 CL_HPP_MINIMUM_OPENCL_VERSION=110 CL_TARGET_OPENCL_VERSION=300)

add_library(lumivant_armadillo INTERFACE)
target_include_directories(lumivant_armadillo SYSTEM INTERFACE ${ARMADILLO_INCLUDE_DIRS})
target_link_libraries(lumivant_armadillo INTERFACE ${ARMADILLO_LIBRARIES})

if(CMAKE_BUILD_TYPE MATCHES "Rel")
    set(QT_NO_DEBUG_OUTPUT OFF)
endif()
