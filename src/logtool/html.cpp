#include "logtool/tool.h"
namespace logtool {
int html(const std::string &, const std::string &) { return 2; }
}
