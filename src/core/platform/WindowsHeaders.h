// <windows.h> as every part of the program includes it: without the parts
// it never uses, and without the min and max macros, which would break
// std::min and std::max.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
