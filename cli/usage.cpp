/*
 * Prints the help texts. print_usage writes the global options as fixed text, then one wrapped
 * entry per row of the commands table, then the exit codes. print_command_usage writes one
 * command's usage and summary, then the command_options rows whose command equals its name, then
 * the exit codes. print_wrapped pads a lead to a column and hands the text to print_words.
 * print_words breaks the text at spaces so that lines stay within line_width.
 */
#include "cli/usage.h"

#include <cstring>
#include <string>

#include "cli/commands.h"

namespace quorvane::cli {

namespace {

constexpr std::size_t line_width = 80;

// Appends the words of `text` to `line`, starting a new line indented by
// `indent` columns wherever the next word would pass line_width.
void print_words(std::FILE* out, std::string line, std::size_t indent, const std::string& text) {
  // The first word always joins the starting line, even a full one, so a word wider than the line
  // is printed whole on its own line.
  bool line_has_words = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Every single space splits, so two spaces in a row give an empty word, which adds one space
    // to the line.
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    // Example: a line of 78 characters and the word "abc" make 78 + 1 + 3 = 82 > 80, so the line
    // is printed and "abc" starts a line of `indent` spaces.
    if (line_has_words && line.size() + 1 + word.size() > line_width) {
      std::fprintf(out, "%s\n", line.c_str());
      line.assign(indent, ' ');
      line_has_words = false;
    }
    line += (line_has_words ? " " : "") + word;
    line_has_words = true;
    // After the last word pos passes text.size(), which ends the loop.
    pos = end + 1;
  }
  // The last line is printed even for an empty text, so the lead still ends with a newline.
  std::fprintf(out, "%s\n", line.c_str());
}

// Prints `text` after `lead` (padded to `indent` columns), wrapped at
// spaces; a lead too wide for its column gets lines of its own.
void print_wrapped(std::FILE* out, const std::string& lead, std::size_t indent, const std::string& text) {
  std::string line = lead;
  // The lead needs a space before the text. "  --scope folder|tree|account|profile" is 37
  // characters, too wide for 30, so it gets its own lines and the text starts below it at column
  // 30.
  if (!lead.empty() && line.size() + 1 > indent) {
    // margin counts the lead's leading spaces; lead words that wrap continue 4 columns further in.
    const std::size_t margin = lead.find_first_not_of(' ');
    print_words(out, lead.substr(0, margin), margin + 4, lead.substr(margin));
    line.clear();
  }
  // Pads to the text column: "  0" grows to 15 characters before "done without errors".
  line.resize(indent, ' ');
  print_words(out, line, indent, text);
}

// One row of a command's option help; it shows only under the command whose name equals `command`.
struct option_help {
  const char* command;
  const char* option;
  const char* text;
};

// The commands' own options, as COMMAND --help explains them.
const option_help command_options[] = {
    {"backup", "--to DIR",
     "where the archive goes (default: beside the folders); a name already taken gets the next free number "
     "(_2, _3...)"},
    {"backup", "--uncompressed-if-too-large",
     "when the folders are too large for a ZIP archive, copy them uncompressed instead of stopping"},
    {"backup", "--verify",
     "read the archive back: check every entry's CRC and compare it with its folder file; exit 1 when an entry "
     "is damaged or a folder is missing"},
    {"check", "--archive FILE",
     "verify the backup archive FILE against the folders it holds instead (as the archive says; --folder for "
     "one that does not): every entry's CRC, and per folder whether it is unchanged or which messages came and "
     "went since; exit 1 when an entry is damaged or a folder is missing"},
    {"compact", "--dry-run", "list what compaction would drop; change nothing"},
    {"dedupe", "--list",
     "only show the groups of duplicates: why their copies are one, which copy is kept and by which rule, and what "
     "removing the others frees"},
    {"dedupe", "--by id|content|both",
     "copies are messages with an equal Message-ID (default), an equal content (docs/same-content.md), or either"},
    {"dedupe", "--keep RULE",
     "which copy stays: first, last, oldest, newest, largest, read, in:FOLDER or account:NAME; may be repeated, "
     "tried in order; ties keep the copy with the most lines"},
    {"dedupe", "--scope folder|tree|account|profile",
     "where copies are looked for (default: --folder and, unless --no-recursive, below); profile also reads the "
     "other accounts' stores, IMAP caches included, for the kept copy, and never changes them"},
    {"dedupe", "--include-different", "also remove copies with the kept copy's Message-ID but other content"},
    {"folders", "--paths", "print only the folders' --folder paths, one a line"},
    {"discard", "N...", "the kept originals with these numbers in the originals list"},
    {"discard", "--older-than DAYS", "every kept original older than DAYS days"},
    {"discard", "--all", "every kept original of the store"},
    {"repair", "--dry-run", "say what repair would do; change nothing"},
    {"restore", "N", "the number of the kept original in the originals list"},
    {"demo-store", "DIR", "where to write the sample profile (default: below the data directory)"},
    {"split", "--max-size SIZE",
     "cut a folder file larger than SIZE bytes (suffix K, M or G, a fraction allowed: 3.5G, the default) into "
     "the folder and new folders beside it"},
    {"split", "--dry-run", "list which messages would go into which folder; change nothing"},
    {"strip-attachments", "--min-size SIZE", "attachments of at least SIZE bytes (suffix K, M or G)"},
    {"strip-attachments", "--name GLOB", "attachments whose file name matches GLOB; may be repeated"},
    {"strip-attachments", "--older-than YYYY-MM-DD", "attachments of messages dated before that day"},
    {"strip-attachments", "--save-to DIR", "save each attachment under DIR first and leave a link to it in its place"},
    {"strip-attachments", "--list", "only show the attachments that match, numbered"},
    {"undelete", "--list", "only show the deleted messages still stored, numbered"},
    {"undelete", "--pick 1,4,7", "recover only these numbers of the --list output (ranges: 2-5)"},
};

void print_exit_codes(std::FILE* out) {
  std::fprintf(out, "\nexit status:\n");
  // Codes and meanings share column 15; "  129 130 143" is 13 characters, so it fits on the same
  // line.
  print_wrapped(out, "  0", 15, "done without errors");
  print_wrapped(out, "  1", 15, "the run counted errors (each one is also on standard error)");
  print_wrapped(out, "  2", 15, "bad usage, an unknown folder, or no profile or store found to work on");
  print_wrapped(out, "  3", 15,
                "Thunderbird has the profile open, or another run of quorvane-cli or Quorvane works on the store");
  print_wrapped(out, "  129 130 143", 15,
                "stopped by SIGHUP, Ctrl-C (SIGINT) or SIGTERM; a folder being rewritten was put back");
}

}  // namespace

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: quorvane-cli [global options] COMMAND [command options]\n"
               "  or:  quorvane-cli COMMAND --help\n"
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
               "  --quiet               log only errors and the run's last line\n"
               "  --verbose             log more (--debuglevel 2); listings show how the\n"
               "                        store was found\n"
               "  --json                print a listing as one JSON document, no log\n"
               "                        (scan, space, check, folders, accounts, profiles,\n"
               "                        originals and the --list forms; see\n"
               "                        docs/json-output.md)\n"
               "  --no-progress         no progress line on standard error, even when it\n"
               "                        is a terminal\n"
               "  --help, --version\n"
               "\n"
               "commands:\n");
  // Summaries start at column 37; a usage of 35 characters or more, with its two leading spaces,
  // takes lines of its own.
  for (const auto& c : commands()) print_wrapped(out, std::string("  ") + c.usage, 37, c.summary);
  print_exit_codes(out);
}

void print_command_usage(std::FILE* out, const command_info& command) {
  // "Usage:" is 6 characters, so indent 7 leaves one space, and wrapped usage lines line up under
  // the usage.
  print_wrapped(out, "Usage:", 7, std::string("quorvane-cli [global options] ") + command.usage);
  std::fprintf(out, "\n");
  // An empty lead with indent 0 wraps the summary flush left, with a period added.
  print_wrapped(out, "", 0, std::string(command.summary) + ".");
  bool header = false;
  // Rows come in table order; the header is printed before the first match only, so a command
  // without rows gets no options section.
  for (const option_help& o : command_options) {
    if (std::strcmp(o.command, command.name) != 0) continue;
    if (!header) std::fprintf(out, "\noptions:\n");
    header = true;
    print_wrapped(out, std::string("  ") + o.option, 30, o.text);
  }
  std::fprintf(out, "\nThe global options are listed by quorvane-cli --help.\n");
  print_exit_codes(out);
}

}  // namespace quorvane::cli
