// quorvane: the desktop application.

#include "shell/application.h"
#include "shell/desktop_identity.h"

int main(int argc, char** argv) {
  if (const int rc = quorvane::answer_info_option(argc, argv); rc >= 0) return rc;  // no display needed
  return quorvane::run_application(argc, argv);
}
