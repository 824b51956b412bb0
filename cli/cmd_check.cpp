// quorvane-cli check: reads the folder (and, unless --no-recursive, every
// folder below it) and lists what is wrong with each file, its index and
// the files beside it, one finding a line; changes nothing. The exit status
// says whether anything needs attention: 1 for an error or a warning.
// With --archive FILE it verifies a backup archive against the folders
// instead.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/archive_check.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "mailbox/checks/health_check.h"
#include "mailbox/run/printable.h"

namespace quorvane::cli {

namespace {

std::string where(const finding& f) {
  std::string out = f.folder.empty() ? std::string("(store)") : f.folder;
  if (f.kind >= finding_kind::thunderbird_temp && f.kind <= finding_kind::orphan_msf) out = f.file;
  if (f.line > 0) out += ", line " + std::to_string(f.line);
  if (f.line > 0 || f.offset > 0) out += ", byte " + std::to_string(f.offset);
  return out;
}

std::string finding_json(const finding& f) {
  return json_object()
      .text("folder", f.folder)
      .text("file", f.file)
      .text("severity", finding_severity_name(f.severity))
      .text("kind", finding_kind_id(f.kind))
      .number("line", f.line)
      .number("offset", static_cast<std::int64_t>(f.offset))
      .number("length", static_cast<std::int64_t>(f.length))
      .number("count", static_cast<std::int64_t>(f.count))
      .text("text", f.text)
      .text("action", f.action)
      .str();
}

}  // namespace

void declare_check(CLI::App& app) { declare_value(app, "--archive"); }

int run_check(command_env& env) {
  std::string archive;
  const bool verify = env.arguments.value("--archive", archive);
  env.arguments.finish();
  if (verify && archive.empty()) throw usage_error("--archive needs the file name of a backup archive");
  // The verification logs its lines; it has no document of its own.
  if (verify && env.options.json) throw usage_error("--json is not available for check --archive");
  if (env.checking_options) {
    // A mistyped archive name is a usage error, found before the store is read.
    if (verify) check_archive_readable(env, archive);
    return EXIT_OK;
  }
  if (verify) return run_archive_check(env, archive);
  if (!env.log.progress_start("Checking folders")) return EXIT_ERRORS;
  const check_result result = check_folders(env.ctx, *env.folder, env.options.recursive);
  const int errors = result.count(finding_severity::error);
  const int warnings = result.count(finding_severity::warning);
  const int notes = result.count(finding_severity::note);
  const auto print_findings = [&] {
    for (const finding& f : result.findings)
      std::printf("%s: %s: %s [%s]\n  what to do: %s\n", finding_severity_name(f.severity), printable(where(f)).c_str(),
                  printable(f.text).c_str(), finding_kind_id(f.kind), printable(f.action).c_str());
    std::printf("Checked %d folders: %d errors, %d warnings, %d notes\n", result.folders, errors, warnings, notes);
    std::fflush(stdout);
  };
  // --quiet leaves the run's closing line, which must come last: the
  // findings go before it.
  const bool findings_first = env.options.quiet && !env.options.json;
  if (findings_first && !env.ctx.cancelled()) print_findings();
  env.log.progress_end(true);
  if (env.ctx.cancelled()) return EXIT_ERRORS;
  if (env.options.json) {
    std::vector<std::string> findings;
    for (const finding& f : result.findings) findings.push_back(finding_json(f));
    print_json(json_object()
                   .text("store", env.local_folders_dir)
                   .number("folders", result.folders)
                   .number("bytes", static_cast<std::int64_t>(result.bytes))
                   .number("errors", errors)
                   .number("warnings", warnings)
                   .number("notes", notes)
                   .number("read_errors", env.ctx.error_count())
                   .add("findings", json_array(findings))
                   .str());
  } else if (!findings_first) {
    print_findings();
  }
  return errors + warnings > 0 || env.ctx.error_count() > 0 ? EXIT_ERRORS : EXIT_OK;
}

}  // namespace quorvane::cli
