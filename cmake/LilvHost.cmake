# The small LV2 host on Debian's lilv (tests/arm64/LilvRender.cpp), as a pedal board's host loads the LV2: the
# 64-bit ARM tests render the arm64 LV2 through it, and the instruction counts (bench/counts) count each build's
# LV2 through it. PkgConfig::LILV is lilv for the build's target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

function(dirazozu2_add_lilv_host)
    set(host_dir "${CMAKE_SOURCE_DIR}/tests/arm64")
    add_executable(dirazozu2-lilv-render "${host_dir}/LilvRender.cpp" "${host_dir}/FloatWaveFile.cpp")
    target_include_directories(dirazozu2-lilv-render PRIVATE "${CMAKE_SOURCE_DIR}/src")
    target_compile_definitions(dirazozu2-lilv-render PRIVATE DIRAZOZU2_LV2URI="${DIRAZOZU2_LV2URI}")
    target_link_libraries(dirazozu2-lilv-render PRIVATE PkgConfig::LILV)
    add_dependencies(dirazozu2-lilv-render DirazozU2_LV2)
endfunction()
