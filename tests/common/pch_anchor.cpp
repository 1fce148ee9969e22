// Gives the shared precompiled header of the test programs a target to be
// built with; the program does nothing.
int main() { return 0; }
