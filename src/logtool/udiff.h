// A unified diff of two texts read line by line, in bounded memory: lines that agree are passed
// over as they come, and where the texts part the shortest edit script is found within a
// window of the lines that follow (up to kWindow lines of each). Changes that fit in the window
// come out as a shortest diff; longer ones still come out as a correct diff, perhaps not the
// shortest. The form is that of `diff -u` (with -F, when a section prefix is given).
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

namespace udiff {

constexpr size_t kWindow = 1024;

// The next line, with its line end (the last line of a text may have none); false at the end.
using Lines = std::function<bool(std::string *line)>;
// Where the diff goes, piece by piece.
using Sink = std::function<void(std::string_view)>;

struct Options {
  size_t context = 3;
  // A hunk's "@@" line ends with the last line before the hunk that begins with this (at most
  // 40 bytes of it, as diff -F prints it); empty: none.
  std::string_view section;
};

// Writes the diff of a and b, headed "--- name_a" and "+++ name_b" (nothing when they are the
// same). True when they differ.
bool diff(std::string_view name_a, std::string_view name_b, const Lines &a, const Lines &b,
          const Options &options, const Sink &out);

// The diff of two texts in memory.
std::string diff(std::string_view name_a, std::string_view name_b, std::string_view a,
                 std::string_view b, const Options &options = {});

}  // namespace udiff
