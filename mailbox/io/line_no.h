#pragma once
// Line numbers are 1-based and 64-bit: a folder of more than 2^31 lines
// must not wrap, since every rewrite copies by these numbers.

#include <cstdint>

namespace quorvane {

using line_no = std::int64_t;

}  // namespace quorvane
