#include "qc/run.h"

int main(int argc, char** argv) { return qc::runChecker(argc, argv); }
