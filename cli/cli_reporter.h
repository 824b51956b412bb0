#pragma once
// Prints every recorded log line to standard output, as it is recorded.

#include "mailbox/report.h"

namespace quorvane::cli {

class cli_reporter : public reporter {
 public:
  using reporter::reporter;

 protected:
  void line_recorded(const std::string& line) override;
};

}  // namespace quorvane::cli
