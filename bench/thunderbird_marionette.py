#!/usr/bin/env python3
"""Drives a Thunderbird started with --marionette, from chrome code, for
bench/compact_thunderbird.sh. Standard library only: the Marionette wire
protocol is JSON over TCP, each message sent as "LENGTH:JSON".

    bench/thunderbird_marionette.py PROFILE ACTION FOLDER [TIMEOUT_SECONDS]

PROFILE is the profile directory Thunderbird was started with (it writes
the port it listens on to MarionetteActivePort there), FOLDER a folder
directly under Local Folders. ACTION:
  index    have Thunderbird build the folder's .msf (parse the folder), commit it
  compact  time Thunderbird's compaction of the folder, inside Thunderbird, from
           the call to its completion
Either way Thunderbird is asked to quit afterwards. Prints key=value lines
(numbers only) on standard output; exits 1 on any failure, with the reason
on standard error.
"""
import json
import os
import socket
import sys
import time

# Both scripts run in chrome context; the last argument is Marionette's
# callback. Failures come back as {error: ...} so that the bench can say
# what Thunderbird answered instead of waiting for the script timeout.
PROLOGUE = """
const resolve = arguments[arguments.length - 1];
const folderName = arguments[0];
const { MailServices } = ChromeUtils.importESModule(
  "resource:///modules/MailServices.sys.mjs"
);
function benchFolder() {
  const server = MailServices.accounts.localFoldersServer;
  const folder = server.rootFolder.getChildNamed(folderName);
  if (!folder) {
    throw new Error("no folder " + folderName + " in Local Folders");
  }
  return folder;
}
function urlListener(done) {
  return {
    QueryInterface: ChromeUtils.generateQI(["nsIUrlListener"]),
    OnStartRunningUrl() {},
    OnStopRunningUrl(url, status) {
      done(status);
    },
  };
}
function hex(status) {
  return "0x" + (status >>> 0).toString(16);
}
"""

# A folder without a .msf is parsed in the background: the listener hears
# when the parse ends (if a parse already runs, it takes the listener over).
# A call that returns at once found a valid index already.
INDEX_SCRIPT = PROLOGUE + """
(async () => {
  const folder = benchFolder();
  const local = folder.QueryInterface(Ci.nsIMsgLocalMailFolder);
  const status = await new Promise(done => {
    try {
      local.getDatabaseWithReparse(urlListener(done), null);
      done(Cr.NS_OK);
    } catch (e) {
      // NS_ERROR_NOT_INITIALIZED or "summary out of date": a parse runs.
    }
  });
  if (!Components.isSuccessCode(status)) {
    return { error: "parsing the folder ended with " + hex(status) };
  }
  const db = folder.msgDatabase;
  db.commit(Ci.nsMsgDBCommitType.kCompressCommit);
  return {
    messages: folder.getTotalMessages(false),
    expunged_bytes: folder.expungedBytes,
    summary_valid: db.summaryValid ? 1 : 0,
    pid: Services.appinfo.processID,
  };
})().then(resolve, e => resolve({ error: String(e) }));
"""

# Nothing of the folder is opened before the clock starts: reading the
# .msf is part of Thunderbird's compaction as it is of ours. Thunderbird
# skips a folder whose index records no deleted bytes, so the size before
# and after is returned to show that it did compact.
COMPACT_SCRIPT = PROLOGUE + """
(async () => {
  const folder = benchFolder();
  const path = folder.filePath.path;
  const sizeBefore = (await IOUtils.stat(path)).size;
  const databaseOpen = folder.databaseOpen ? 1 : 0;
  const t0 = performance.now();
  const status = await new Promise(done => {
    folder.compact(urlListener(done), null);
  });
  const ms = performance.now() - t0;
  if (!Components.isSuccessCode(status)) {
    return { error: "the compaction ended with " + hex(status) };
  }
  return {
    ms,
    size_before: sizeBefore,
    size_after: (await IOUtils.stat(path)).size,
    messages: folder.getTotalMessages(false),
    expunged_bytes_after: folder.expungedBytes,
    database_open_before: databaseOpen,
  };
})().then(resolve, e => resolve({ error: String(e) }));
"""

PID_SCRIPT = "return Services.appinfo.processID;"


class MarionetteError(Exception):
    pass


class Marionette:
    def __init__(self, port, timeout):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""
        self.next_id = 1
        hello = self.receive()
        if not isinstance(hello, dict) or hello.get("marionetteProtocol") != 3:
            raise MarionetteError("unexpected greeting: %r" % (hello,))

    def receive(self):
        while b":" not in self.buffer:
            self.fill()
        length, _, rest = self.buffer.partition(b":")
        size = int(length)
        self.buffer = rest
        while len(self.buffer) < size:
            self.fill()
        body, self.buffer = self.buffer[:size], self.buffer[size:]
        return json.loads(body)

    def fill(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise MarionetteError("Thunderbird closed the connection")
        self.buffer += chunk

    def command(self, name, params=None):
        message_id = self.next_id
        self.next_id += 1
        body = json.dumps([0, message_id, name, params or {}]).encode()
        self.sock.sendall(b"%d:%s" % (len(body), body))
        while True:
            reply = self.receive()
            if isinstance(reply, list) and len(reply) == 4 and reply[0] == 1 and reply[1] == message_id:
                break
        _, _, error, result = reply
        if error:
            raise MarionetteError("%s: %s: %s" % (name, error.get("error"), error.get("message")))
        return result

    def execute_async(self, script, args):
        return self.command("WebDriver:ExecuteAsyncScript", {"script": script, "args": args}).get("value")

    def close(self):
        self.sock.close()


def wait_for_port(profile, deadline):
    """The port Thunderbird listens on, once it has written it."""
    port_file = os.path.join(profile, "MarionetteActivePort")
    while time.monotonic() < deadline:
        try:
            with open(port_file) as f:
                text = f.read().strip()
            if text:
                return int(text)
        except FileNotFoundError:
            pass
        time.sleep(0.2)
    raise MarionetteError("Thunderbird wrote no %s in time" % port_file)


def connect(profile, deadline):
    port = wait_for_port(profile, deadline)
    # The file appears a moment before the server accepts: retry until then.
    while True:
        try:
            return Marionette(port, max(1.0, deadline - time.monotonic()))
        except (ConnectionRefusedError, ConnectionResetError, MarionetteError):
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.2)


def cpu_seconds(pid):
    """User + system CPU time of the whole process (all its threads)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    profile, action, folder = sys.argv[1:4]
    timeout = float(sys.argv[4]) if len(sys.argv) == 5 else 600.0
    if action not in ("index", "compact"):
        sys.stderr.write("unknown action %s (index or compact)\n" % action)
        return 2
    deadline = time.monotonic() + timeout
    client = connect(profile, deadline)
    try:
        client.command("WebDriver:NewSession", {"capabilities": {}})
        client.command("Marionette:SetContext", {"value": "chrome"})
        script_ms = int(max(1.0, deadline - time.monotonic()) * 1000)
        client.command("WebDriver:SetTimeouts", {"script": script_ms})
        pid = client.command("WebDriver:ExecuteScript", {"script": PID_SCRIPT, "args": []}).get("value")
        if action == "index":
            result = client.execute_async(INDEX_SCRIPT, [folder])
        else:
            cpu_before = cpu_seconds(pid)
            result = client.execute_async(COMPACT_SCRIPT, [folder])
            if isinstance(result, dict) and "error" not in result:
                # Includes the few milliseconds of the Marionette call
                # itself; the compaction runs in this (the parent) process.
                result["cpu"] = round(cpu_seconds(pid) - cpu_before, 3)
        if not isinstance(result, dict) or "error" in result:
            raise MarionetteError("Thunderbird answered: %r" % (result,))
        result["pid"] = pid
        for key, value in result.items():
            print("%s=%s" % (key, value))
        sys.stdout.flush()
    finally:
        try:
            client.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (OSError, MarionetteError):
            pass  # the bench kills Thunderbird if it does not go
        client.close()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError, MarionetteError) as e:
        sys.stderr.write("thunderbird_marionette.py: %s\n" % e)
        sys.exit(1)
