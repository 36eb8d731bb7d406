// The fuzzer's entry without libFuzzer: replays each file named on the command line (a
// directory stands for the files in it), or one input read from standard input.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

// Runs saved inputs through the fuzz target in the same process, so a crash stops the run at the
// input that caused it. Arguments go through replay, which recurses into directories and gives
// other paths to replay_file; that loads the whole file before calling the target. Errors are ORed
// into the exit status while later paths still run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Appends until fread returns 0, which means end of input or an error; ferror tells them apart, so
// an empty stream succeeds.
bool read_all(FILE *f, std::vector<uint8_t> *out) {
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  return ferror(f) == 0;
}

int replay_file(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    perror(path.c_str());
    return 1;
  }
  std::vector<uint8_t> data;
  const bool ok = read_all(f, &data);
  fclose(f);
  if (!ok) return 1;
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return 0;
}

int replay(const std::string &path, int *count) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    perror(path.c_str());
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    ++*count;
    return replay_file(path);
  }
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr) return 1;
  std::vector<std::string> names;
  // Skipping dot names leaves out "." and "..", which would send the recursion back into this
  // directory or its parent.
  while (const dirent *e = readdir(dir))
    if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
  closedir(dir);
  int status = 0;
  for (const std::string &name : names) status |= replay(name, count);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::vector<uint8_t> data;
    if (!read_all(stdin, &data)) return 1;
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
  }
  int status = 0, count = 0;
  for (int i = 1; i < argc; ++i) status |= replay(argv[i], &count);
  printf("replayed %d inputs\n", count);
  return status;
}
