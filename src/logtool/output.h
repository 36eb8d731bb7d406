// Where a command writes: standard output, or the file of -o. A file is written through a new
// file beside it (mode 0600, like the logs it comes from), which replaces it only once it is
// complete, so a failed run leaves the old file as it was; a device or a pipe is written as it
// is. An output that is one of the inputs is refused before anything is read.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace logtool {

struct Output {
  FILE *file = nullptr;
  std::string path;  // as given; empty for standard output
  std::string temp;  // the new file until it replaces path
  std::string dest;  // what it replaces (path with its links resolved)
};

// Checks that the inputs exist and that path is none of them, and opens the output (path empty:
// standard output). live: written as it comes (for a reader that follows it), not put in place
// at the end. Returns 0, or 2 after saying why on standard error.
int open_output(const std::string &path, const std::vector<std::string> &inputs, Output *out,
                bool live = false);

// Writes out what is buffered and, for a file, puts it in place. Returns 0, or 2 after saying
// on standard error that a write or the close failed (then the old file stays).
int close_output(Output *out);

}  // namespace logtool
