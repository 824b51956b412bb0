#include "cli/usage.h"

#include <cstring>

#include "cli/commands.h"

namespace quorvane::cli {

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: quorvane-cli [global options] COMMAND [command options]\n"
               "\n"
               "global options:\n"
               "  --local-folders DIR   the Local Folders directory to work on\n"
               "                        (default: the one of the Thunderbird profile)\n"
               "  --profile NAME        the Thunderbird profile to use\n"
               "  --account NAME        the account whose store to work on: its name, server\n"
               "                        key or host name, as \"accounts\" lists them\n"
               "                        (default: Local Folders); IMAP accounts can only be\n"
               "                        scanned and backed up, maildir stores not at all\n"
               "  --folder PATH         a folder below the store's root, names joined by \"/\"\n"
               "                        (default: the whole store)\n"
               "  --recursive           include every folder below it (default)\n"
               "  --no-recursive        only that folder\n"
               "  --backup-mode MODE    none, temp (default) or same: where the original of\n"
               "                        a rewritten folder is kept\n"
               "  --line-ends MODE      keep (default) or crlf: whether a rewritten folder's\n"
               "                        lines keep their own line ends or all end in CR LF\n"
               "  --force               work even while Thunderbird has the profile open\n"
               "  --debuglevel N        0 to 3, how much is logged (default 1)\n"
               "  --help, --version\n"
               "\n"
               "commands:\n");
  for (const auto& c : commands()) {
    if (std::strlen(c.usage) <= 34)
      std::fprintf(out, "  %-34s %s\n", c.usage, c.summary);
    else
      std::fprintf(out, "  %s\n  %-34s %s\n", c.usage, "", c.summary);
  }
}

}  // namespace quorvane::cli
