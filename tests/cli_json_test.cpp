// quorvane-cli --json: each listing prints one JSON document and nothing
// else, with exactly the keys and types docs/json-output.md gives.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/json_writer.h"
#include "support/json_reader.h"
#include "mailbox/checks/health_check.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::json_value;
using testing::run_cli;
using testing::scoped_test_env;

// The schema of one command: "key" or "a[].b" -> type, from the document's tables.
using schema = std::map<std::string, std::string>;

std::map<std::string, schema> documented_schemas(const std::string& document = "json-output.md") {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/docs/" + document);
  std::map<std::string, schema> out;
  std::string command;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## `", 0) == 0) {
      command = line.substr(4, line.rfind('`') - 4);
    } else if (!command.empty() && line.rfind("| `", 0) == 0) {
      const std::size_t key_end = line.find('`', 3);
      const std::size_t type_start = line.find("| ", key_end) + 2;
      out[command][line.substr(3, key_end - 3)] = line.substr(type_start, line.find(' ', type_start) - type_start);
    }
  }
  return out;
}

// Every key documented under `prefix` is there with its type, and no other;
// arrays are checked element by element, objects key by key.
void check(const json_value& v, const schema& s, const std::string& prefix, const std::string& where) {
  ASSERT_EQ(v.kind, json_value::object) << where;
  for (const auto& [key, type] : s) {
    if (key.rfind(prefix, 0) != 0) continue;
    const std::string name = key.substr(prefix.size());
    if (name.find('.') != std::string::npos || name.find('[') != std::string::npos) continue;
    const auto found = v.members.find(name);
    if (found == v.members.end()) {
      ADD_FAILURE() << where << ": no key " << key;
      continue;
    }
    EXPECT_STREQ(found->second.kind_name(), type.c_str()) << where << ": " << key;
    if (found->second.kind == json_value::array)
      for (const json_value& item : found->second.items) check(item, s, key + "[].", where);
    if (found->second.kind == json_value::object) check(found->second, s, key + ".", where);
  }
  for (const std::string& name : v.member_order)
    EXPECT_EQ(s.count(prefix + name), 1u) << where << ": undocumented key " << prefix + name;
}

TEST(CliJson, EveryListingMatchesItsDocumentedSchema) {
  scoped_test_env env;
  // The sample profile where Thunderbird keeps its own, so that profiles and accounts find it.
  const auto made = run_cli({"demo-store", env.path("home/.thunderbird")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // A kept original for originals to list.
  const auto compacted = run_cli({"--folder", "Trash", "compact"});
  ASSERT_EQ(compacted.exit_code, 0) << compacted.out << compacted.err;

  const std::map<std::string, schema> schemas = documented_schemas();
  ASSERT_EQ(schemas.size(), 9u);
  for (const auto& [command, s] : schemas) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{"--json"};
    std::istringstream words(command);
    for (std::string w; words >> w;) args.push_back(w);
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    json_value doc;
    try {
      doc = testing::read_json(r.out);  // the whole output: no log line before or after
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << r.out;
      continue;
    }
    check(doc, s, "", command);
    // The lists the sample store fills are not empty, so their elements were checked.
    for (const auto& [name, value] : doc.members) {
      if (value.kind == json_value::array && name != "not_offered") {
        EXPECT_FALSE(value.items.empty()) << name;
      }
    }
  }

  // A listing with nothing in it is still a document.
  testing::write_file(env.path("plain/Inbox"), "From - x\nSubject: kept\n\nbody\n");
  for (const char* command : {"undelete", "dedupe", "strip-attachments"}) {
    const auto r = run_cli({"--json", "--local-folders", env.path("plain"), command, "--list"});
    EXPECT_EQ(r.exit_code, 0) << command << r.err;
    EXPECT_NO_THROW(check(testing::read_json(r.out), schemas.at(std::string(command) + " --list"), "", command))
        << r.out;
  }

  // Only listings have a document to print.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--json", "compact"}, {"--json", "dedupe"}, {"--json", "backup"}}) {
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--json is not available for " + args[1]), std::string::npos) << r.err;
  }
}

// check's document, on a store with findings of every severity, and its
// list of kinds is the engine's.
TEST(CliJson, CheckMatchesItsDocumentedSchema) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  testing::write_file(lf + "/Inbox", std::string("Text first\nFrom - x\nSubject: a\n\nbo\0dy\n", 38));
  testing::write_file(lf + "/Orphan.msf", "");
  const std::map<std::string, schema> schemas = documented_schemas("check-json.md");
  const auto r = run_cli({"--json", "--local-folders", lf, "check"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  json_value doc;
  ASSERT_NO_THROW(doc = testing::read_json(r.out)) << r.out;
  check(doc, schemas.at("check"), "", "check");
  ASSERT_GE(doc.members["findings"].items.size(), 3u);
  EXPECT_EQ(doc.members["errors"].num, 2);  // the first line, the NUL byte
  std::map<std::string, std::string> severity_of;
  for (const json_value& f : doc.members["findings"].items)
    severity_of[f.members.at("kind").text] = f.members.at("severity").text;
  EXPECT_EQ(severity_of["first-line"], "error");
  EXPECT_EQ(severity_of["nul-run"], "error");
  EXPECT_EQ(severity_of["orphan-msf"], "note");

  // The documented kinds, with their severities, are the engine's.
  std::set<std::string> documented;
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/docs/check-json.md");
  bool in_kinds = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) in_kinds = line == "## Kinds";
    if (in_kinds && line.rfind("| `", 0) == 0) documented.insert(line.substr(3, line.find('`', 3) - 3));
  }
  std::set<std::string> engine;
  for (finding_kind k : all_finding_kinds()) engine.insert(finding_kind_id(k));
  EXPECT_EQ(documented, engine);
}

// Store text is any bytes; the document must still parse as UTF-8 JSON.
TEST(CliJson, StringsAreEscapedAndMadeUtf8) {
  struct row {
    std::string text, json;
  };
  const row table[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"tab\there\r\n", "\"tab\\there\\r\\n\""},
      {std::string("\x01\x1b[31m\x7f", 7), "\"\\u0001\\u001b[31m\\u007f\""},
      {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa7", "\"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa7\""},
      {"Latin-1 \xfc", "\"Latin-1 \\ufffd\""},
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
      {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& r : table) {
    EXPECT_EQ(cli::json_string(r.text), r.json) << r.text;
    EXPECT_NO_THROW(testing::read_json(cli::json_string(r.text)));
  }
}

}  // namespace
}  // namespace quorvane
