// Which variant of the program this build is: the full one or the reduced one (TAVRIX_REDUCED).
#pragma once

// The build defines TAVRIX_REDUCED_VARIANT for every target from the CMake option; a file
// compiled without it would silently take the wrong variant, so that stops the build.
#ifndef TAVRIX_REDUCED_VARIANT
#error "TAVRIX_REDUCED_VARIANT is set by the build (CMake option TAVRIX_REDUCED)"
#endif

namespace tavrix {

// The reduced variant knows a second mouse model, sets the report rate with four buttons,
// stores it as the rate code, restores other defaults and has no gun options. Code asks this
// constant instead of testing the macro, so both variants are compiled the same way.
inline constexpr bool kReducedVariant = TAVRIX_REDUCED_VARIANT != 0;

}  // namespace tavrix
