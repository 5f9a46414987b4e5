#include "Program.h"

int main(int argc, char **argv) { return RunRIzu(argc, argv); }
