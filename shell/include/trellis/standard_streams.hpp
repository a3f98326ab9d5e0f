#pragma once
// A program started with standard input, output or error closed would hand those descriptor
// numbers to the next files it opens, and text meant for standard output would land in them.

namespace trellis {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it first thing in the
// process, before any other thread or file exists.
void reserve_standard_streams();

}  // namespace trellis
