// In-process capture of what the core writes: the core is loaded afresh with the given
// settings, the body runs, and the text it wrote (without the header) is returned. The
// settings stay in effect until the next capture.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/log.h"

inline std::string capture_log(const std::function<void()> &body, const char *max_data = "8",
                               const char *format = nullptr, const char *options = nullptr) {
  char path[] = "/tmp/ombrel-capture-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  const std::string setting = std::string("ombrel-no-target,") + path + "," + max_data;
  setenv("OMBREL", setting.c_str(), 1);
  if (format != nullptr)
    setenv("OMBRELFORMAT", format, 1);
  else
    unsetenv("OMBRELFORMAT");
  if (options != nullptr)
    setenv("OMBRELOPTIONS", options, 1);
  else
    unsetenv("OMBRELOPTIONS");
  log_load();
  std::string header;
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    header = ss.str();
  }
  body();
  LOGFLUSH();
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  log_unload();
  unlink(path);
  return ss.str().substr(header.size());
}
