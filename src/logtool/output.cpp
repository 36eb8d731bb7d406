#include "logtool/output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logtool {
namespace {

// The new file of the output, removed when a signal ends the command before it is in place.
char g_temp[PATH_MAX + 32];

void remove_temp(int sig) {
  if (g_temp[0] != '\0') unlink(g_temp);
  signal(sig, SIG_DFL);
  raise(sig);
}

void watch(const std::string &temp) {
  if (temp.size() >= sizeof g_temp) return;
  memcpy(g_temp, temp.c_str(), temp.size() + 1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    signal(sig, remove_temp);
  }
}

void unwatch() { g_temp[0] = '\0'; }

// A file of -o is written through this, which keeps the first error of a write or the close:
// by the time the stream is closed, errno tells nothing of a write that failed long before.
struct Sink {
  int fd;
  int err;
};

ssize_t sink_write(void *cookie, const char *data, size_t size) {
  Sink *s = static_cast<Sink *>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(s->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (s->err == 0) s->err = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int sink_close(void *cookie) {
  Sink *s = static_cast<Sink *>(cookie);
  if (close(s->fd) != 0 && s->err == 0) s->err = errno;
  return s->err == 0 ? 0 : -1;
}

Sink g_sink;

FILE *stream(int fd) {
  g_sink = {fd, 0};
  cookie_io_functions_t io = {};
  io.write = sink_write;
  io.close = sink_close;
  FILE *f = fopencookie(&g_sink, "w", io);
  if (f != nullptr) setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

int fail(const std::string &what, int err) {
  fprintf(stderr, "ombrel-log: %s: %s\n", what.c_str(), strerror(err));
  return 2;
}

}  // namespace

int open_output(const std::string &path, const std::vector<std::string> &inputs, Output *out,
                bool live) {
  *out = Output();
  if (path.empty()) {
    out->file = stdout;
    return 0;
  }
  out->path = path;
  struct stat target;
  const bool exists = stat(path.c_str(), &target) == 0;
  if (!exists && errno != ENOENT) return fail(path, errno);
  for (const std::string &in : inputs) {
    struct stat s;
    if ((in == "-" ? fstat(STDIN_FILENO, &s) : stat(in.c_str(), &s)) != 0)
      return fail(in == "-" ? "(standard input)" : in, errno);
    if (exists && s.st_dev == target.st_dev && s.st_ino == target.st_ino) {
      fprintf(stderr, "ombrel-log: %s: is the input %s; write the output to another file\n",
              path.c_str(), in == "-" ? "(standard input)" : in.c_str());
      return 2;
    }
  }
  if (live || (exists && !S_ISREG(target.st_mode))) {
    // A device or a pipe: there is nothing to replace. A file followed as it is written.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | (live ? O_CREAT | O_TRUNC : 0), 0600);
    if (fd < 0) return fail(path, errno);
    out->file = stream(fd);
    return 0;
  }
  out->dest = path;
  if (exists) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) return fail(path, errno);
    out->dest = real;
  }
  const size_t slash = out->dest.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : out->dest.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? out->dest : out->dest.substr(slash + 1);
  out->temp = dir + "." + base + ".XXXXXX";
  int fd = mkostemp(out->temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    const int err = errno;
    out->temp.clear();
    // A file of one's own in a folder one may not write: written where it is, as before.
    if (!exists || (err != EACCES && err != EPERM)) return fail(path, err);
    fd = open(out->dest.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return fail(path, errno);
  }
  if (!out->temp.empty()) watch(out->temp);
  out->file = stream(fd);
  return 0;
}

int close_output(Output *out) {
  if (out->file == nullptr) return 0;
  FILE *f = out->file;
  out->file = nullptr;
  const std::string what = out->path.empty() ? "standard output" : out->path;
  int err = 0;
  if (f == stdout) {
    if (fflush(f) != 0 || ferror(f)) err = errno != 0 ? errno : EIO;
  } else {
    if (fflush(f) == 0 && !ferror(f) && !out->temp.empty() && fsync(g_sink.fd) != 0)
      g_sink.err = errno;
    const bool bad = ferror(f) != 0;
    fclose(f);
    err = g_sink.err != 0 ? g_sink.err : bad ? EIO : 0;
  }
  if (err == 0 && !out->temp.empty() && rename(out->temp.c_str(), out->dest.c_str()) != 0)
    err = errno;
  if (!out->temp.empty()) {
    if (err != 0) unlink(out->temp.c_str());
    unwatch();
  }
  return err == 0 ? 0 : fail(what, err);
}

}  // namespace logtool
