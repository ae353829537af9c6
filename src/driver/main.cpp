#include "driver/run.h"

int main(int argc, char** argv) { return vorn::run_vorn(argc, argv); }
