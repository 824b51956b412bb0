/*
 * Turns the check engine's English finding texts and severity names into the interface's language.
 * The pattern array below is the single source: QT_TRANSLATE_NOOP leaves each string as plain
 * English in the array and only marks it so Qt's extraction tool files it under the
 * "quorvane::findings" context. finding_patterns hands the array out as it stands, and
 * finding_text builds a text_patterns table from that same array and context on its first call and
 * passes every text through it. severity_text needs no table and translates its three words
 * directly in the same context, so one catalog covers both.
 */
#include "shell/finding_texts.h"

#include <QCoreApplication>

namespace quorvane {

namespace {

// The check's texts as the engine writes them (mailbox/checks/health_check.cpp),
// %1... where it puts a number or a name; each must equal the engine's
// letter for letter, or its finding is shown in English.
const char* const patterns[] = {
    // What the finding is.
    QT_TRANSLATE_NOOP("quorvane::findings", "%1 more of the kind %2, not listed one by one"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "%1 NUL bytes from byte %2 on (what a crash while a message was written leaves behind)"),
    QT_TRANSLATE_NOOP("quorvane::findings", "separator line \"%1\" has no sender and date"),
    QT_TRANSLATE_NOOP("quorvane::findings", "message without a single header field"),
    QT_TRANSLATE_NOOP("quorvane::findings", "message without a single header field: its first line is text"),
    QT_TRANSLATE_NOOP("quorvane::findings", "message ends inside its header block: no empty line ends it"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "header block not ended by an empty line: this line is neither a header field nor its continuation"),
    QT_TRANSLATE_NOOP("quorvane::findings", "X-Mozilla-Status appears more than once in one header block"),
    QT_TRANSLATE_NOOP("quorvane::findings", "X-Mozilla-Status value \"%1\" is not 4 hex digits"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "a message's \"From \" line follows NUL bytes in its line instead of starting one: Thunderbird "
                      "shows that message as part of the one before"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "a message's \"From \" line begins in the middle of this line, after a message cut short: "
                      "Thunderbird shows that message as part of the one before"),
    QT_TRANSLATE_NOOP("quorvane::findings", "this file holds no mail: it begins as %1 does"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "this file holds no mail: its first %1 hold no \"From \" line and no header field"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "this file holds no mail: its first %1 hold no \"From \" line, and %2 of their %3 bytes are "
                      "control bytes no text holds"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "the file does not begin with a \"From \" line; Thunderbird 128 and later show none of its messages"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "a body line begins with \"From \"; Thunderbird keeps it in the message, other mbox readers "
                      "would start a new message here"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "the last line has no line end; Thunderbird's next message would be glued onto it"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "CR bytes not followed by LF: %1 (the first here); Thunderbird starts no line at them"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "mixed line ends: %1 lines end in CR LF, %2 in LF alone (the first of the fewer here)"),
    QT_TRANSLATE_NOOP("quorvane::findings", "the index (.msf) is empty (0 bytes): nothing in it can be read"),
    QT_TRANSLATE_NOOP("quorvane::findings", "no index (.msf); Thunderbird builds one when the folder is opened"),
    QT_TRANSLATE_NOOP("quorvane::findings", "the index (.msf) cannot be read: %1"),
    QT_TRANSLATE_NOOP("quorvane::findings", "the index (.msf) describes another state of the file: %1"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "the index places message %1 at byte %2, where no message starts; Thunderbird reports a read error for it"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "the index and the file disagree on message %1 at byte %2: the index gives it %3 bytes, the file %4"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "messages of the file that the index no longer lists: %1 (deleted or moved in Thunderbird, not "
                      "yet compacted; the first at byte %2)"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "the index may hold flags or tags that the folder file does not (messages without status lines, "
                      "tags beyond what X-Mozilla-Keys holds)"),
    QT_TRANSLATE_NOOP("quorvane::findings", "the folder file holds %1, more than %2"),
    QT_TRANSLATE_NOOP("quorvane::findings", "Thunderbird's temporary file %1 from an interrupted compaction or copy"),
    QT_TRANSLATE_NOOP("quorvane::findings", "Thunderbird's compaction file %1 from an interrupted compaction"),
    QT_TRANSLATE_NOOP("quorvane::findings", "hidden file %1 of an interrupted restore of a kept original"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "hidden file %1 half-written by a rewrite that did not finish; the folder itself holds its old "
                      "file or the whole new one"),
    QT_TRANSLATE_NOOP("quorvane::findings", "empty subfolder directory %1"),
    QT_TRANSLATE_NOOP("quorvane::findings", "index %1 without its folder file"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "%1 kept originals older than %2 days take %3 (the oldest from %4 days ago)"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "%1 kept originals (%2) come from runs that did not finish (a kill or a power cut); their "
                      "folders hold their old file or the whole new one"),
    // What to do about it.
    QT_TRANSLATE_NOOP("quorvane::findings", "see the listed ones"),
    QT_TRANSLATE_NOOP("quorvane::findings", "remove the NUL bytes; the messages around them stay readable"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "none needed for Thunderbird; other mbox readers may not take it for a separator"),
    QT_TRANSLATE_NOOP("quorvane::findings", "check the message in Thunderbird; it shows no sender, date or subject"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "check the message in Thunderbird; its body, if any, is read as header lines"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "check the message in Thunderbird; the lines up to the first empty line are read as headers"),
    QT_TRANSLATE_NOOP("quorvane::findings", "none needed now; a rewrite keeps the first, as Thunderbird reads it"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "Thunderbird reads the flags wrong; mark the message in Thunderbird again (read, starred) to rewrite it"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "end the line before the \"From \" (quorvane-cli repair does); the message is then separate again"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "move it out of the mail folders if it does not belong there (Thunderbird lists it as a folder); "
                      "quorvane-cli repair leaves it as it is"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "put a \"From - \" line with a date before the first line (or remove what stands before the first message)"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "none needed for Thunderbird; before using the file elsewhere, quote it as \">From \""),
    QT_TRANSLATE_NOOP("quorvane::findings", "add a line end at the end of the file"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "leave them: a rewrite must keep them as they are, not turn them into line ends"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "none needed for Thunderbird; a rewrite with --line-ends crlf makes them all CR LF"),
    QT_TRANSLATE_NOOP("quorvane::findings", "none needed; Thunderbird rebuilds it"),
    QT_TRANSLATE_NOOP("quorvane::findings", "none needed; flags kept only in an index are not in this folder"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "none needed; Thunderbird rebuilds it (flags kept only in the index are lost then)"),
    QT_TRANSLATE_NOOP("quorvane::findings", "let Thunderbird rebuild it: quorvane-cli cleanup-msf on this folder"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "quorvane-cli cleanup-msf carries this into the file before the index goes (--dry-run shows it)"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "quorvane-cli cleanup-msf carries them into the file before the index goes (--dry-run shows them)"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "Thunderbird warns that such a folder is full, and older versions and some backup tools cannot "
                      "handle such files; split cuts it into folders of at most 3.5 GiB, between messages"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "with Thunderbird closed, look into it for messages missing from the folders, then delete it"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "the folder's file from before the compaction: keep it until the folder is known complete"),
    QT_TRANSLATE_NOOP("quorvane::findings", "with Thunderbird closed and the folder complete, delete it"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "compare it with its folder's file; it may hold the only copy of some messages"),
    QT_TRANSLATE_NOOP("quorvane::findings", "none needed: the next run that changes the store removes it"),
    QT_TRANSLATE_NOOP("quorvane::findings", "none needed; it can be deleted"),
    QT_TRANSLATE_NOOP("quorvane::findings",
                      "none needed; it can be deleted (Thunderbird may show an empty folder for it)"),
    QT_TRANSLATE_NOOP("quorvane::findings", "quorvane-cli discard --older-than %1"),
    QT_TRANSLATE_NOOP(
        "quorvane::findings",
        "quorvane-cli originals lists them (\"did not finish\"); discard them once the folders are as you want them"),
};

}  // namespace

// The span covers the whole array in its written order and points into static storage, so it stays
// valid for the program's life. Its length follows the array on its own, so adding a pattern needs
// no other change here.
std::span<const char* const> finding_patterns() { return patterns; }

// A finding's text is matched as the engine wrote it, numbers and names included. For instance
// "the folder file holds 4.1 GiB, more than 3.5 GiB" fits the pattern "the folder file holds %1,
// more than %2" with %1 = "4.1 GiB" and %2 = "3.5 GiB". A translated pattern gets those two values
// back in its own %1 and %2 places, whatever order its language puts them in.
QString finding_text(const std::string& text) {
  // A function-local static is built once, on the first call, and the language guarantees that
  // this first construction happens once even if two threads race to it. Every later call reuses
  // the same table. The context passed here must be the one the patterns were marked with, because
  // Qt looks a translation up by context and source text together; with another context every
  // finding would come back untranslated.
  static const text_patterns table("quorvane::findings", patterns);
  // What comes back depends on the translator installed when the call is made; with none
  // installed, Qt's translate returns the source text, so findings then read as the engine wrote
  // them.
  return table.translate(text);
}

// These three words are looked up directly rather than through the pattern table, because they
// carry no %1 places that need filling.
QString severity_text(finding_severity severity) {
  // The switch has no default, so a compiler that checks switches over enumerations can warn when
  // a new severity is added without its word here.
  switch (severity) {
    case finding_severity::error:
      // Each call passes a literal, so Qt's extraction tool picks it up under the same context as
      // the patterns above.
      return QCoreApplication::translate("quorvane::findings", "error");
    case finding_severity::warning:
      return QCoreApplication::translate("quorvane::findings", "warning");
    // note only breaks out of the switch, so its word is returned after the switch rather than
    // inside it.
    case finding_severity::note:
      break;
  }
  // Reached for note and also for any value outside the three named ones, which therefore shows as
  // "note" and never leaves the function without a return value.
  return QCoreApplication::translate("quorvane::findings", "note");
}

}  // namespace quorvane
