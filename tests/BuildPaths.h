// Where the tests find what was built (the bundles, the programs the README shows) and the sources they read.
//
// The values are the build's own, written into one generated source file (tests/CMakeLists.txt). Were they in a
// header or on the compile line, their absolute paths would key every test object that reads them to this
// checkout in the compiler cache, and a fresh clone would compile all of those again.
#pragma once

namespace BuildPaths
{
    extern const char* const vst3Bundle;
    extern const char* const lv2Bundle;
    extern const char* const renderBinary;
    extern const char* const validateBinary;
    extern const char* const measureBinary;
    extern const char* const ardourScript;
    extern const char* const sourceDir;
    extern const char* const buildDir;
    extern const char* const userInstallation;
}

#define DIRAZOZU2_VST3_BUNDLE BuildPaths::vst3Bundle
#define DIRAZOZU2_LV2_BUNDLE BuildPaths::lv2Bundle
#define DIRAZOZU2_RENDER_BINARY BuildPaths::renderBinary
#define DIRAZOZU2_VALIDATE_BINARY BuildPaths::validateBinary
#define DIRAZOZU2_MEASURE_BINARY BuildPaths::measureBinary
#define DIRAZOZU2_ARDOUR_SCRIPT BuildPaths::ardourScript
#define DIRAZOZU2_SOURCE_DIR BuildPaths::sourceDir
#define DIRAZOZU2_BUILD_DIR BuildPaths::buildDir
#define DIRAZOZU2_USER_INSTALLATION BuildPaths::userInstallation
