// quorvane: the desktop application.

#include "shell/application.h"

int main(int argc, char** argv) { return quorvane::run_application(argc, argv); }
