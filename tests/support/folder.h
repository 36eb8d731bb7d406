// The names in a folder, sorted, for the tests that check what a run left behind.
#pragma once

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> folder_names(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
