/*
 * Writes a fixed sample Thunderbird installation: profiles.ini, a profile whose prefs.js names
 * five accounts, a Local Folders mbox tree, and the stores of POP3, feed, IMAP and maildir
 * accounts. folder_messages builds each folder's message list from a range of serials, and
 * make_copy turns chosen entries into copies of others. mbox then renders the list through render,
 * whose output depends only on the message and its serial, so every run gives the same bytes.
 * writer creates directories and files, keeps any file already there, and sets the shared error
 * text on the first failure. profiles.ini is written last and marks the sample complete.
 */
#include "discovery/demo_store.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/report.h"

namespace quorvane {

namespace {

// Small deterministic generator, so the sample is byte-identical on every
// machine and every run.
struct lcg {
  // The generator's whole state; each next() advances it, and render seeds it from the serial.
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1103515245u + 12345u;
    // Drops the low 8 bits of the new state; render then keeps the next 8 bits as one byte.
    return state >> 8;
  }
};

// Standard base64 with '=' padding, turning three input bytes into four characters. For 4 bytes
// the loop takes bytes 0 to 2 and stops at i = 3; i + 1 == 4 then adds two characters and "==", 8
// in all.
std::string base64(const std::string& data) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Runs only while a full group of three bytes remains; 1 or 2 leftover bytes go to the branches
  // below, and 0 leftover bytes add nothing.
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t v =
        (std::uint8_t(data[i]) << 16) | (std::uint8_t(data[i + 1]) << 8) | std::uint8_t(data[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (i + 1 == data.size()) {
    const std::uint32_t v = std::uint8_t(data[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const std::uint32_t v = (std::uint8_t(data[i]) << 16) | (std::uint8_t(data[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// An attachment's file name, MIME type and size; render fills the content with generated bytes of
// that size.
struct attachment {
  std::string name;
  std::string type;
  std::size_t bytes;
};

struct message {
  std::string from;
  std::string subject;
  std::string message_id;
  std::string status;  // empty: no X-Mozilla-Status line at all
  std::vector<attachment> files;
  int copy_of_serial = -1;  // a copy of the message written with this serial
};

// Picked by serial % 6; one entry is in MIME encoded-word form, so the sample holds a header of
// that kind.
const char* const people[] = {
    "Anna Berger <anna.berger@example.org>", "Ben Okafor <ben@example.net>",
    "Carla Nunes <carla.nunes@example.com>", "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jm@example.de>",
    "Dev Patel <dev.patel@example.org>",     "Eva Lind <eva@example.se>",
};
// Picked by serial % 12, with reply and forward prefixes and one encoded-word subject among them.
const char* const topics[] = {
    "Quarterly figures", "Lunch on Friday?", "Re: Project kickoff", "Invoice 2024-117",
    "Holiday photos",    "Meeting notes",    "Re: Re: Budget",      "Server maintenance tonight",
    "Draft for review",  "Travel plans",     "Fwd: Conference",     "=?ISO-8859-1?Q?Caf=E9_order?=",
};
const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Renders one mbox message: the "From - " separator, the headers, then either a plain body or a
// multipart body with base64 attachments. Date, body number, boundary and attachment bytes all
// come from the serial, so a copy, which uses its original's serial, comes out byte-identical
// except for its status line. For serial 9: day 1 + 9 % 28 = 10, hour 63 % 24 = 15, minute 117 %
// 60 = 57, weekday days[2].
std::string render(const message& m, int own_serial) {
  // A copy is the same message delivered again: only its status is its own.
  const int serial = m.copy_of_serial >= 0 ? m.copy_of_serial : own_serial;
  const int day = 1 + serial % 28;
  const int hour = (serial * 7) % 24;
  const int minute = (serial * 13) % 60;
  std::string date = strf("%s, %02d Mar 2024 %02d:%02d:00 +0100", days[serial % 7], day, hour, minute);
  std::string out = strf("From - %s Mar %02d %02d:%02d:00 2024\n", days[serial % 7], day, hour, minute);
  // No status line at all when the status is empty, so the sample holds a message that readers
  // must handle without one.
  if (!m.status.empty()) out += "X-Mozilla-Status: " + m.status + "\n";
  out += "X-Mozilla-Status2: 00000000\n";
  out += "Message-ID: " + m.message_id + "\n";
  out += "Date: " + date + "\n";
  out += "From: " + m.from + "\n";
  out += "To: demo@example.invalid\n";
  out += "Subject: " + m.subject + "\n";
  out += "MIME-Version: 1.0\n";
  // The ">From" body line stays inside the message, because only a line beginning with "From "
  // separates messages.
  const std::string text = strf(
      "Hello,\n\nthis is sample message %d of the Quorvane demo store.\n"
      "The rest is only filler text.\n>From a quoted line that is not a separator.\n\nRegards\n",
      serial);
  if (m.files.empty()) {
    out += "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 7bit\n\n" + text + "\n";
    return out;
  }
  // The boundary comes from the serial, so it differs between messages, but a copy repeats its
  // original's boundary.
  const std::string boundary = strf("------------demo%06d", serial);
  out += "Content-Type: multipart/mixed;\n boundary=\"" + boundary + "\"\n\n";
  out += "This is a multi-part message in MIME format.\n";
  out += "--" + boundary + "\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 7bit\n\n" + text;
  // Seeded from the serial, so the attachment bytes repeat on every run and in every copy; serial
  // 5 gives the seed 39612.
  lcg rng{static_cast<std::uint32_t>(serial * 7919 + 17)};
  for (const attachment& a : m.files) {
    std::string data(a.bytes, '\0');
    for (char& c : data) c = static_cast<char>(rng.next() & 0xff);
    out += "--" + boundary + "\n";
    out += "Content-Type: " + a.type + ";\n name=\"" + a.name + "\"\n";
    out += "Content-Disposition: attachment;\n filename=\"" + a.name + "\"\n";
    out += "Content-Transfer-Encoding: base64\n\n";
    const std::string encoded = base64(data);
    // Base64 text in lines of 72 characters: 900 bytes become 1200 characters, which is 16 full
    // lines and one line of 48.
    for (std::size_t i = 0; i < encoded.size(); i += 72) out += encoded.substr(i, 72) + "\n";
  }
  // The closing boundary, then a blank line before the next message's separator.
  out += "--" + boundary + "--\n\n";
  return out;
}

// Picked by serial % 5; a second attachment uses (serial + 2) % 5, which is never the same entry.
const attachment sample_files[] = {
    {"report.pdf", "application/pdf", 900},     {"photo.jpg", "image/jpeg", 1500},
    {"notes.txt", "text/plain", 300},           {"figures.xlsx", "application/vnd.ms-excel", 700},
    {"agenda.docx", "application/msword", 500},
};

// The id depends on the folder tag and the index within the folder, not on the serial; every
// caller passes a different tag, so only make_copy creates duplicate ids.
std::string make_id(const char* folder, int i) { return strf("<%s.%04d@demo.quorvane.invalid>", folder, i); }

// `count` messages; every `deleted_every`th is marked deleted, every
// `attach_every`th carries attachments.
std::vector<message> folder_messages(const char* tag, int count, int first_serial, int deleted_every,
                                     int attach_every) {
  std::vector<message> out;
  for (int i = 0; i < count; ++i) {
    const int serial = first_serial + i;
    message m;
    m.from = people[serial % 6];
    m.subject = topics[serial % 12];
    m.message_id = make_id(tag, i);
    m.status = "0001";
    // Deleted when i % deleted_every == deleted_every - 1. With 7 that is indexes 6, 13, 20, 27
    // and 34, and the two deleted values alternate: "0009" for 6, "0008" for 13. A deleted_every
    // of 0 marks none; 1 marks all.
    if (deleted_every > 0 && i % deleted_every == deleted_every - 1)
      m.status = (i / deleted_every) % 2 ? "0008" : "0009";
    // Attachments go where i % attach_every == 1: with 4, indexes 1, 5, 9 and so on. Every other
    // one of these (i % 8 == 1: 1, 9, 17) gets a second attachment.
    if (attach_every > 0 && i % attach_every == 1) {
      m.files.push_back(sample_files[serial % 5]);
      if (i % (attach_every * 2) == 1) m.files.push_back(sample_files[(serial + 2) % 5]);
    }
    out.push_back(m);
  }
  return out;
}

// Makes message `index` of `to` a true copy of message `from_index` of
// `from` (whose first serial is `from_first_serial`), keeping its status:
// the sample's duplicates are copies, not other messages under one id.
void make_copy(std::vector<message>& to, int index, const std::vector<message>& from, int from_index,
               int from_first_serial) {
  const message& original = from[static_cast<std::size_t>(from_index)];
  message& copy = to[static_cast<std::size_t>(index)];
  copy.from = original.from;
  copy.subject = original.subject;
  copy.message_id = original.message_id;
  copy.files = original.files;
  // A copy of a copy points at the first original's serial, so a chain always renders as that
  // message. Otherwise the serial is the original's first serial plus its index: work[1] gives 100
  // + 1 = 101.
  copy.copy_of_serial = original.copy_of_serial >= 0 ? original.copy_of_serial : from_first_serial + from_index;
}

std::string mbox(const std::vector<message>& messages, int first_serial) {
  std::string out;
  // Message i gets serial first_serial + i, which matches the serial folder_messages used for its
  // sender and subject only when both get the same first_serial.
  for (std::size_t i = 0; i < messages.size(); ++i) out += render(messages[i], first_serial + static_cast<int>(i));
  return out;
}

// Escapes backslashes and double quotes for a prefs.js string literal; each backslash of a Windows
// path becomes two.
std::string js_string(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Creates the sample's directories and files on the real file system. Each failure writes its
// reason into the caller's error string and returns false, so the && chains below stop at the
// first failure with that reason.
class writer {
 public:
  explicit writer(std::string& error) : fs_(file_system::real()), error_(error) {}

  bool dir(const std::string& path) {
    if (fs_.make_dirs(path)) return true;
    // errno is read right after the failing call, before anything else can change it.
    error_ = "Cannot create " + describe_error(path, errno);
    return false;
  }

  // An existing file is kept: a half-made sample is completed, not redone.
  bool file(const std::string& path, const std::string& content) {
    unique_fd out(fs_, fs_.create_new(path));
    if (!out.valid()) {
      // The file already exists: it is left unchanged and counted as success, so a run after an
      // interrupted one writes only what is missing.
      if (errno == EEXIST) return true;
      error_ = "Cannot create " + describe_error(path, errno);
      return false;
    }
    if (!fs_.write_all(out.get(), content.data(), content.size())) {
      error_ = "Cannot write " + describe_error(path, errno);
      return false;
    }
    // A failed close is reported as a write failure too.
    if (!out.close()) {
      error_ = "Cannot write " + describe_error(path, errno);
      return false;
    }
    return true;
  }

  file_system& fs() { return fs_; }

 private:
  file_system& fs_;
  std::string& error_;
};

}  // namespace

bool make_demo_store(const std::string& dir, demo_store& out, std::string& error) {
  // The path is made absolute and its trailing slashes are dropped, so the directory written into
  // prefs.js and the returned paths are absolute.
  const std::string base = without_trailing_slashes(platform::absolute_path(dir));
  out.thunderbird_dir = base;
  out.profile_dir = base + "/Profiles/demo.default";
  out.local_folders_dir = out.profile_dir + "/Mail/Local Folders/";

  writer w(error);
  // profiles.ini is written last, so its presence means the sample is
  // complete; the user's changes to it are then left alone.
  if (w.fs().is_file(base + "/profiles.ini")) return true;

  const std::string lf = out.local_folders_dir;
  // Work.sbd inside Inbox.sbd will hold Projects; Inbox.mozmsgs gets two files that the folder
  // scan must not take as folders.
  if (!w.dir(lf + "Inbox.sbd/Work.sbd") || !w.dir(lf + "Inbox.mozmsgs")) return false;

  // Inbox: 40 messages, every 7th deleted, attachments on every 4th, a few
  // duplicate Message-IDs, one message without a status line.
  std::vector<message> inbox = folder_messages("inbox", 40, 0, 7, 4);
  // make_copy leaves the target's status alone. inbox[12] repeats inbox[2], and inbox[30] and
  // inbox[33] both repeat inbox[8], so that Message-ID appears three times.
  make_copy(inbox, 12, inbox, 2, 0);
  make_copy(inbox, 30, inbox, 8, 0);
  make_copy(inbox, 33, inbox, 8, 0);
  inbox[19].status.clear();
  inbox[24].status = "0008";  // deleted with an attachment: not counted
  // Index 24 gets no attachment from the rule (24 % 4 is 0) and is not deleted by it (24 % 7 is
  // 3), so both are set here.
  inbox[24].files = {sample_files[2]};

  std::vector<message> work = folder_messages("work", 10, 100, 5, 3);
  // Duplicates across folders: work[6] repeats inbox[4], and projects[3] and projects[5] both
  // repeat work[1], whose serial is 101.
  make_copy(work, 6, inbox, 4, 0);
  std::vector<message> projects = folder_messages("projects", 6, 200, 4, 2);
  make_copy(projects, 3, work, 1, 100);
  make_copy(projects, 5, work, 1, 100);
  std::vector<message> sent = folder_messages("sent", 6, 300, 0, 3);
  // A deleted_every of 1 marks every trash message deleted. trash[2] is then made a copy of
  // inbox[10] and keeps its deleted status, and trash[4] is made not deleted.
  std::vector<message> trash = folder_messages("trash", 5, 400, 1, 4);
  make_copy(trash, 2, inbox, 10, 0);
  trash[4].status = "0001";

  // Five accounts, ordered POP3 (account3), IMAP, feed, maildir POP3, then Local Folders, which
  // localfoldersserver names. Only server2 also has an absolute directory, built from profile_dir.
  // server5's storeContractID equals maildir_store_contract, and server1 has no name, so
  // read_accounts shows it as userName@hostname.
  const std::string prefs =
      "// Mozilla User Preferences\n\n"
      "// Demo profile written by Quorvane.\n\n"
      "user_pref(\"app.update.lastUpdateTime.addon-background-update-timer\", 1710000000);\n"
      "user_pref(\"browser.cache.disk.capacity\", 358400);\n"
      "user_pref(\"mail.account.account1.server\", \"server1\");\n"
      "user_pref(\"mail.account.account2.server\", \"server2\");\n"
      "user_pref(\"mail.account.account3.server\", \"server3\");\n"
      "user_pref(\"mail.account.account4.server\", \"server4\");\n"
      "user_pref(\"mail.account.account5.server\", \"server5\");\n"
      "user_pref(\"mail.accountmanager.accounts\", \"account3,account1,account4,account5,account2\");\n"
      "user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");\n"
      "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\n"
      "user_pref(\"mail.server.server1.hostname\", \"imap.example.org\");\n"
      "user_pref(\"mail.server.server1.type\", \"imap\");\n"
      "user_pref(\"mail.server.server1.userName\", \"demo\");\n"
      "user_pref(\"mail.server.server2.directory\", \"" +
      js_string(out.profile_dir + "/Mail/Local Folders") +
      "\");\n"
      "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
      "user_pref(\"mail.server.server2.hostname\", \"Local Folders\");\n"
      "user_pref(\"mail.server.server2.name\", \"Local Folders\");\n"
      "user_pref(\"mail.server.server2.type\", \"none\");\n"
      "user_pref(\"mail.server.server3.directory-rel\", \"[ProfD]Mail/pop.example.com\");\n"
      "user_pref(\"mail.server.server3.hostname\", \"pop.example.com\");\n"
      "user_pref(\"mail.server.server3.type\", \"pop3\");\n"
      "user_pref(\"mail.server.server3.userName\", \"demo\");\n"
      "user_pref(\"mail.server.server4.directory-rel\", \"[ProfD]Mail/Feeds\");\n"
      "user_pref(\"mail.server.server4.hostname\", \"Feeds\");\n"
      "user_pref(\"mail.server.server4.name\", \"Blogs & News Feeds\");\n"
      "user_pref(\"mail.server.server4.type\", \"rss\");\n"
      "user_pref(\"mail.server.server5.directory-rel\", \"[ProfD]Mail/pop.example.net\");\n"
      "user_pref(\"mail.server.server5.hostname\", \"pop.example.net\");\n"
      "user_pref(\"mail.server.server5.name\", \"Old POP (maildir)\");\n"
      "user_pref(\"mail.server.server5.storeContractID\", \"@mozilla.org/msgstore/maildirstore;1\");\n"
      "user_pref(\"mail.server.server5.type\", \"pop3\");\n"
      "user_pref(\"mailnews.start_page.enabled\", false);\n";

  // A single profile at the relative path Profiles/demo.default, which is the directory
  // profile_dir names.
  const std::string profiles_ini =
      "[Install4F96D1932A9F858E]\nDefault=Profiles/demo.default\nLocked=1\n\n"
      "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
      "[Profile0]\nName=demo\nIsRelative=1\nPath=Profiles/demo.default\nDefault=1\n";

  // Beside Local Folders: a POP3 account's store, a feed account's, an IMAP
  // account's offline copies and a maildir store, as Thunderbird lays them out.
  const std::string pd = out.profile_dir;
  const std::string pop = pd + "/Mail/pop.example.com/", feeds = pd + "/Mail/Feeds/",
                    imap = pd + "/ImapMail/imap.example.org/", maildir = pd + "/Mail/pop.example.net/";
  // Inbox/cur and Inbox/tmp make the pop.example.net directory look like a maildir store to
  // looks_like_maildir.
  if (!w.dir(pop + "Inbox.sbd") || !w.dir(feeds) || !w.dir(imap) || !w.dir(maildir + "Inbox/cur") ||
      !w.dir(maildir + "Inbox/tmp"))
    return false;
  std::vector<message> pop_inbox = folder_messages("pop", 12, 500, 4, 5);
  // pop_inbox[7] repeats inbox[3] and receipts[1] repeats pop_inbox[2], so duplicates also span
  // accounts.
  make_copy(pop_inbox, 7, inbox, 3, 0);
  std::vector<message> receipts = folder_messages("receipts", 4, 520, 0, 2);
  make_copy(receipts, 1, pop_inbox, 2, 500);
  std::vector<message> news = folder_messages("feeds", 5, 540, 0, 0);
  std::vector<message> imap_inbox = folder_messages("imap", 8, 560, 3, 4);
  // Each && stops at the first failed write, whose reason writer has already put in error. Besides
  // mbox files, this writes empty .msf files and the POP state and feed data files that
  // is_mail_folder_name turns away.
  const bool other_accounts =
      w.file(pop + "Inbox", mbox(pop_inbox, 500)) && w.file(pop + "Inbox.msf", "") &&
      w.file(pop + "Inbox.sbd/Receipts", mbox(receipts, 520)) && w.file(pop + "Inbox.sbd/Receipts.msf", "") &&
      w.file(pop + "Trash", "") && w.file(pop + "popstate.dat", "# POP3 State File\n") &&
      w.file(feeds + "Project news", mbox(news, 540)) && w.file(feeds + "Project news.msf", "") &&
      w.file(feeds + "feeds.json", "[]\n") && w.file(feeds + "feeditems.json", "{}\n") &&
      w.file(imap + "INBOX", mbox(imap_inbox, 560)) && w.file(imap + "INBOX.msf", "") &&
      w.file(maildir + "Inbox/cur/1710000000000", mbox(folder_messages("maildir", 1, 580, 0, 0), 580)) &&
      w.file(maildir + "Inbox.msf", "");
  // Returns with profiles.ini still absent, so the next call finds the sample incomplete and
  // writes the files that are missing.
  if (!other_accounts) return false;

  // prefs.js and Local Folders come next; profiles.ini is written only when every earlier write in
  // the chain has succeeded.
  return w.file(out.profile_dir + "/prefs.js", prefs) && w.file(lf + "Inbox", mbox(inbox, 0)) &&
         w.file(lf + "Inbox.msf", "") && w.file(lf + "Inbox.sbd/Work", mbox(work, 100)) &&
         w.file(lf + "Inbox.sbd/Work.msf", "") && w.file(lf + "Inbox.sbd/Work.sbd/Projects", mbox(projects, 200)) &&
         w.file(lf + "Inbox.sbd/Work.sbd/Projects.msf", "") && w.file(lf + "Sent", mbox(sent, 300)) &&
         w.file(lf + "Sent.msf", "") && w.file(lf + "Trash", mbox(trash, 400)) && w.file(lf + "Trash.msf", "") &&
         w.file(lf + "Inbox.mozmsgs/demo-0001.mozeml", "Subject: Quarterly figures\n\nsearch index copy\n") &&
         w.file(lf + "Inbox.mozmsgs/demo-0002.mozeml", "Subject: Lunch on Friday?\n\nsearch index copy\n") &&
         w.file(base + "/profiles.ini", profiles_ini);
}

}  // namespace quorvane
