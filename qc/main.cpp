#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "Usage: QNM_QC MapFile=<packaged map>\n");
  return 1;
}
