<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QDialog</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
</context>
<context>
    <name>quorvane::check_window</name>
    <message>
        <source>(store)</source>
        <translation>(Ablage)</translation>
    </message>
    <message>
        <source>Check store</source>
        <translation>Ablage prüfen</translation>
    </message>
    <message>
        <source>Severity</source>
        <translation>Schwere</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>Befund</translation>
    </message>
    <message>
        <source>What to do</source>
        <translation>Was zu tun ist</translation>
    </message>
    <message>
        <source>Check &amp;again</source>
        <translation>&amp;Erneut prüfen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Checked %1 folders: %2 errors, %3 warnings, %4 notes</source>
        <translation>%1 Ordner geprüft: %2 Fehler, %3 Warnungen, %4 Hinweise</translation>
    </message>
    <message>
        <source>; %1 could not be read (see the log)</source>
        <translation>; %1 konnten nicht gelesen werden (siehe Protokoll)</translation>
    </message>
    <message>
        <source> (stopped before the end)</source>
        <translation> (vor dem Ende angehalten)</translation>
    </message>
    <message>
        <source>&amp;Repair...</source>
        <translation>&amp;Reparieren...</translation>
    </message>
    <message>
        <source>Shows what the repair would change, asks, repairs and checks again</source>
        <translation>Zeigt, was die Reparatur ändern würde, fragt nach, repariert und prüft erneut</translation>
    </message>
    <message>
        <source>Repaired: %1</source>
        <translation>Repariert: %1</translation>
    </message>
    <message>
        <source>%1 in %2: %3
What to do: %4</source>
        <translation>%1 in %2: %3
Was zu tun ist: %4</translation>
    </message>
</context>
<context>
    <name>quorvane::choose_window</name>
    <message>
        <source>Select Thunderbird Profile</source>
        <translation>Thunderbird-Profil wählen</translation>
    </message>
</context>
<context>
    <name>quorvane::config_window</name>
    <message>
        <source>Backup original folders in &amp;Windows temp directory</source>
        <translation>Originalordner im &amp;Windows-Temp-Verzeichnis sichern</translation>
    </message>
    <message>
        <source>Backup original folders in the &amp;temporary directory (%1)</source>
        <translation>Originalordner im &amp;temporären Verzeichnis sichern (%1)</translation>
    </message>
    <message>
        <source>All folders to be modified will be renamed (a timestamp will be added in their name) and copied in the Windows temporary files directory. If you change your mind you can undo any changes simply by renaming and copying them in your local folders directory. This is the recommended option.</source>
        <translation>Alle zu ändernden Ordner werden umbenannt (ihr Name erhält einen Zeitstempel) und in das temporäre Verzeichnis von Windows kopiert. Wenn Sie es sich anders überlegen, können Sie jede Änderung rückgängig machen, indem Sie sie umbenennen und in Ihr Verzeichnis der lokalen Ordner zurückkopieren. Dies ist die empfohlene Einstellung.</translation>
    </message>
    <message>
        <source>All folders to be modified will be renamed (a timestamp will be added in their name) and copied in the temporary directory named above. If you change your mind you can undo any changes simply by renaming and copying them in your local folders directory. This is the recommended option.</source>
        <translation>Alle zu ändernden Ordner werden umbenannt (ihr Name erhält einen Zeitstempel) und in das oben genannte temporäre Verzeichnis kopiert. Wenn Sie es sich anders überlegen, können Sie jede Änderung rückgängig machen, indem Sie sie umbenennen und in Ihr Verzeichnis der lokalen Ordner zurückkopieren. Dies ist die empfohlene Einstellung.</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>When modifying Thunderbird&apos;s Local Folders... </source>
        <translation>Beim Ändern der lokalen Ordner von Thunderbird... </translation>
    </message>
    <message>
        <source>&amp;Do not create any backups</source>
        <translation>&amp;Keine Sicherungen anlegen</translation>
    </message>
    <message>
        <source>The original folders and messages will be discarded. This is not recommended. You will not be able to revert any changes if you change your mind or in the unlikely case that something goes wrong.</source>
        <translation>Die Originalordner und -nachrichten werden verworfen. Das wird nicht empfohlen. Sie können keine Änderung rückgängig machen, wenn Sie es sich anders überlegen oder im unwahrscheinlichen Fall, dass etwas schiefgeht.</translation>
    </message>
    <message>
        <source>Create &amp;Backup copies in same directory</source>
        <translation>&amp;Sicherungskopien im selben Verzeichnis anlegen</translation>
    </message>
    <message>
        <source>Backup copies of original message folders will be kept in the same place as the modified folders by adding a timestamp in their name. Both the original and the modified folders will be visible from Thunderbird. You can delete either from inside Thunderbird as soon as you decide whether you want to keep the changes or not.</source>
        <translation>Sicherungskopien der originalen Nachrichtenordner werden am selben Ort wie die geänderten Ordner aufbewahrt, mit einem Zeitstempel im Namen. In Thunderbird sind sowohl die originalen als auch die geänderten Ordner zu sehen. Sie können einen von beiden in Thunderbird löschen, sobald Sie entschieden haben, ob Sie die Änderungen behalten möchten.</translation>
    </message>
    <message>
        <source>Line ends of rewritten folders</source>
        <translation>Zeilenenden neu geschriebener Ordner</translation>
    </message>
    <message>
        <source>&amp;Keep each line&apos;s own line end</source>
        <translation>&amp;Jedes Zeilenende so lassen, wie es ist</translation>
    </message>
    <message>
        <source>End every line with C&amp;R LF</source>
        <translation>Jede Zeile mit C&amp;R LF beenden</translation>
    </message>
    <message>
        <source>Kept line ends leave every message the operation does not change byte for byte as it was, as Thunderbird keeps them on this system. CR LF on every line is how Thunderbird writes folders on Windows.</source>
        <translation>Mit belassenen Zeilenenden bleibt jede Nachricht, die der Vorgang nicht ändert, Byte für Byte, wie sie war, so wie Thunderbird sie auf diesem System ablegt. CR LF an jeder Zeile ist die Art, wie Thunderbird Ordner unter Windows schreibt.</translation>
    </message>
</context>
<context>
    <name>quorvane::edit_text_window</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Wrap lines</source>
        <translation>&amp;Zeilen umbrechen</translation>
    </message>
</context>
<context>
    <name>quorvane::findings</name>
    <message>
        <source>%1 more of the kind %2, not listed one by one</source>
        <translation>%1 weitere der Art %2, nicht einzeln aufgeführt</translation>
    </message>
    <message>
        <source>%1 NUL bytes from byte %2 on (what a crash while a message was written leaves behind)</source>
        <translation>%1 NUL-Bytes ab Byte %2 (was ein Absturz beim Schreiben einer Nachricht hinterlässt)</translation>
    </message>
    <message>
        <source>separator line &quot;%1&quot; has no sender and date</source>
        <translation>Trennzeile „%1“ hat keinen Absender und kein Datum</translation>
    </message>
    <message>
        <source>message without a single header field</source>
        <translation>Nachricht ohne ein einziges Kopffeld</translation>
    </message>
    <message>
        <source>message without a single header field: its first line is text</source>
        <translation>Nachricht ohne ein einziges Kopffeld: ihre erste Zeile ist Text</translation>
    </message>
    <message>
        <source>message ends inside its header block: no empty line ends it</source>
        <translation>Nachricht endet in ihrem Kopf: keine Leerzeile beendet ihn</translation>
    </message>
    <message>
        <source>header block not ended by an empty line: this line is neither a header field nor its continuation</source>
        <translation>Kopf nicht durch eine Leerzeile beendet: diese Zeile ist weder ein Kopffeld noch dessen Fortsetzung</translation>
    </message>
    <message>
        <source>X-Mozilla-Status appears more than once in one header block</source>
        <translation>X-Mozilla-Status steht mehr als einmal in einem Kopf</translation>
    </message>
    <message>
        <source>X-Mozilla-Status value &quot;%1&quot; is not 4 hex digits</source>
        <translation>X-Mozilla-Status-Wert „%1“ besteht nicht aus 4 Hexziffern</translation>
    </message>
    <message>
        <source>a message&apos;s &quot;From &quot; line follows NUL bytes in its line instead of starting one: Thunderbird shows that message as part of the one before</source>
        <translation>die „From “-Zeile einer Nachricht folgt in ihrer Zeile auf NUL-Bytes, statt eine Zeile zu beginnen: Thunderbird zeigt diese Nachricht als Teil der vorigen</translation>
    </message>
    <message>
        <source>a message&apos;s &quot;From &quot; line begins in the middle of this line, after a message cut short: Thunderbird shows that message as part of the one before</source>
        <translation>die „From “-Zeile einer Nachricht beginnt mitten in dieser Zeile, nach einer abgeschnittenen Nachricht: Thunderbird zeigt diese Nachricht als Teil der vorigen</translation>
    </message>
    <message>
        <source>this file holds no mail: it begins as %1 does</source>
        <translation>diese Datei enthält keine Mail: sie beginnt wie %1</translation>
    </message>
    <message>
        <source>this file holds no mail: its first %1 hold no &quot;From &quot; line and no header field</source>
        <translation>diese Datei enthält keine Mail: ihre ersten %1 enthalten keine „From “-Zeile und kein Kopffeld</translation>
    </message>
    <message>
        <source>this file holds no mail: its first %1 hold no &quot;From &quot; line, and %2 of their %3 bytes are control bytes no text holds</source>
        <translation>diese Datei enthält keine Mail: ihre ersten %1 enthalten keine „From “-Zeile, und %2 ihrer %3 Bytes sind Steuerbytes, die kein Text enthält</translation>
    </message>
    <message>
        <source>the file does not begin with a &quot;From &quot; line; Thunderbird 128 and later show none of its messages</source>
        <translation>die Datei beginnt nicht mit einer „From “-Zeile; Thunderbird ab 128 zeigt keine ihrer Nachrichten</translation>
    </message>
    <message>
        <source>a body line begins with &quot;From &quot;; Thunderbird keeps it in the message, other mbox readers would start a new message here</source>
        <translation>eine Zeile im Nachrichtentext beginnt mit „From “; Thunderbird lässt sie in der Nachricht, andere mbox-Leser begännen hier eine neue Nachricht</translation>
    </message>
    <message>
        <source>the last line has no line end; Thunderbird&apos;s next message would be glued onto it</source>
        <translation>die letzte Zeile hat kein Zeilenende; Thunderbirds nächste Nachricht würde an sie angehängt</translation>
    </message>
    <message>
        <source>CR bytes not followed by LF: %1 (the first here); Thunderbird starts no line at them</source>
        <translation>CR-Bytes ohne folgendes LF: %1 (das erste hier); Thunderbird beginnt an ihnen keine Zeile</translation>
    </message>
    <message>
        <source>mixed line ends: %1 lines end in CR LF, %2 in LF alone (the first of the fewer here)</source>
        <translation>gemischte Zeilenenden: %1 Zeilen enden auf CR LF, %2 auf LF allein (die erste der selteneren hier)</translation>
    </message>
    <message>
        <source>the index (.msf) is empty (0 bytes): nothing in it can be read</source>
        <translation>der Index (.msf) ist leer (0 Bytes): nichts darin ist lesbar</translation>
    </message>
    <message>
        <source>no index (.msf); Thunderbird builds one when the folder is opened</source>
        <translation>kein Index (.msf); Thunderbird legt einen an, wenn der Ordner geöffnet wird</translation>
    </message>
    <message>
        <source>the index (.msf) cannot be read: %1</source>
        <translation>der Index (.msf) ist nicht lesbar: %1</translation>
    </message>
    <message>
        <source>the index (.msf) describes another state of the file: %1</source>
        <translation>der Index (.msf) beschreibt einen anderen Stand der Datei: %1</translation>
    </message>
    <message>
        <source>the index places message %1 at byte %2, where no message starts; Thunderbird reports a read error for it</source>
        <translation>der Index setzt Nachricht %1 an Byte %2, wo keine Nachricht beginnt; Thunderbird meldet für sie einen Lesefehler</translation>
    </message>
    <message>
        <source>the index and the file disagree on message %1 at byte %2: the index gives it %3 bytes, the file %4</source>
        <translation>Index und Datei sind uneins über Nachricht %1 an Byte %2: der Index gibt ihr %3 Bytes, die Datei %4</translation>
    </message>
    <message>
        <source>messages of the file that the index no longer lists: %1 (deleted or moved in Thunderbird, not yet compacted; the first at byte %2)</source>
        <translation>Nachrichten der Datei, die der Index nicht mehr führt: %1 (in Thunderbird gelöscht oder verschoben, noch nicht komprimiert; die erste an Byte %2)</translation>
    </message>
    <message>
        <source>the index may hold flags or tags that the folder file does not (messages without status lines, tags beyond what X-Mozilla-Keys holds)</source>
        <translation>der Index kann Markierungen oder Schlagwörter enthalten, die die Ordnerdatei nicht hat (Nachrichten ohne Statuszeilen, Schlagwörter über das hinaus, was X-Mozilla-Keys fasst)</translation>
    </message>
    <message>
        <source>the folder file holds %1, more than %2</source>
        <translation>die Ordnerdatei umfasst %1, mehr als %2</translation>
    </message>
    <message>
        <source>Thunderbird&apos;s temporary file %1 from an interrupted compaction or copy</source>
        <translation>Thunderbirds temporäre Datei %1 aus einem unterbrochenen Komprimieren oder Kopieren</translation>
    </message>
    <message>
        <source>Thunderbird&apos;s compaction file %1 from an interrupted compaction</source>
        <translation>Thunderbirds Komprimierungsdatei %1 aus einem unterbrochenen Komprimieren</translation>
    </message>
    <message>
        <source>hidden file %1 of an interrupted restore of a kept original</source>
        <translation>versteckte Datei %1 einer unterbrochenen Wiederherstellung eines aufbewahrten Originals</translation>
    </message>
    <message>
        <source>hidden file %1 half-written by a rewrite that did not finish; the folder itself holds its old file or the whole new one</source>
        <translation>versteckte Datei %1, halb geschrieben von einem nicht beendeten Neuschreiben; der Ordner selbst hat seine alte Datei oder die ganze neue</translation>
    </message>
    <message>
        <source>empty subfolder directory %1</source>
        <translation>leeres Unterordnerverzeichnis %1</translation>
    </message>
    <message>
        <source>index %1 without its folder file</source>
        <translation>Index %1 ohne seine Ordnerdatei</translation>
    </message>
    <message>
        <source>%1 kept originals older than %2 days take %3 (the oldest from %4 days ago)</source>
        <translation>%1 aufbewahrte Originale älter als %2 Tage belegen %3 (das älteste von vor %4 Tagen)</translation>
    </message>
    <message>
        <source>%1 kept originals (%2) come from runs that did not finish (a kill or a power cut); their folders hold their old file or the whole new one</source>
        <translation>%1 aufbewahrte Originale (%2) stammen von nicht beendeten Läufen (abgebrochen oder Stromausfall); ihre Ordner haben ihre alte Datei oder die ganze neue</translation>
    </message>
    <message>
        <source>see the listed ones</source>
        <translation>siehe die aufgeführten</translation>
    </message>
    <message>
        <source>remove the NUL bytes; the messages around them stay readable</source>
        <translation>die NUL-Bytes entfernen; die Nachrichten um sie herum bleiben lesbar</translation>
    </message>
    <message>
        <source>none needed for Thunderbird; other mbox readers may not take it for a separator</source>
        <translation>für Thunderbird nichts nötig; andere mbox-Leser halten sie womöglich nicht für eine Trennzeile</translation>
    </message>
    <message>
        <source>check the message in Thunderbird; it shows no sender, date or subject</source>
        <translation>die Nachricht in Thunderbird prüfen; sie zeigt keinen Absender, kein Datum und keinen Betreff</translation>
    </message>
    <message>
        <source>check the message in Thunderbird; its body, if any, is read as header lines</source>
        <translation>die Nachricht in Thunderbird prüfen; ihr Text, falls vorhanden, wird als Kopfzeilen gelesen</translation>
    </message>
    <message>
        <source>check the message in Thunderbird; the lines up to the first empty line are read as headers</source>
        <translation>die Nachricht in Thunderbird prüfen; die Zeilen bis zur ersten Leerzeile werden als Kopf gelesen</translation>
    </message>
    <message>
        <source>none needed now; a rewrite keeps the first, as Thunderbird reads it</source>
        <translation>jetzt nichts nötig; ein Neuschreiben behält das erste, wie Thunderbird es liest</translation>
    </message>
    <message>
        <source>Thunderbird reads the flags wrong; mark the message in Thunderbird again (read, starred) to rewrite it</source>
        <translation>Thunderbird liest die Markierungen falsch; die Nachricht in Thunderbird erneut markieren (gelesen, Stern), damit sie neu geschrieben wird</translation>
    </message>
    <message>
        <source>end the line before the &quot;From &quot; (quorvane-cli repair does); the message is then separate again</source>
        <translation>die Zeile vor dem „From “ beenden (quorvane-cli repair tut das); die Nachricht ist dann wieder eigenständig</translation>
    </message>
    <message>
        <source>move it out of the mail folders if it does not belong there (Thunderbird lists it as a folder); quorvane-cli repair leaves it as it is</source>
        <translation>sie aus den Mailordnern verschieben, wenn sie nicht dorthin gehört (Thunderbird zeigt sie als Ordner); quorvane-cli repair lässt sie, wie sie ist</translation>
    </message>
    <message>
        <source>put a &quot;From - &quot; line with a date before the first line (or remove what stands before the first message)</source>
        <translation>eine „From - “-Zeile mit Datum vor die erste Zeile setzen (oder entfernen, was vor der ersten Nachricht steht)</translation>
    </message>
    <message>
        <source>none needed for Thunderbird; before using the file elsewhere, quote it as &quot;&gt;From &quot;</source>
        <translation>für Thunderbird nichts nötig; bevor die Datei anderswo verwendet wird, als „&gt;From “ maskieren</translation>
    </message>
    <message>
        <source>add a line end at the end of the file</source>
        <translation>ein Zeilenende am Ende der Datei anfügen</translation>
    </message>
    <message>
        <source>leave them: a rewrite must keep them as they are, not turn them into line ends</source>
        <translation>sie lassen: ein Neuschreiben muss sie unverändert behalten, nicht in Zeilenenden verwandeln</translation>
    </message>
    <message>
        <source>none needed for Thunderbird; a rewrite with --line-ends crlf makes them all CR LF</source>
        <translation>für Thunderbird nichts nötig; ein Neuschreiben mit --line-ends crlf macht sie alle zu CR LF</translation>
    </message>
    <message>
        <source>none needed; Thunderbird rebuilds it</source>
        <translation>nichts nötig; Thunderbird baut ihn neu auf</translation>
    </message>
    <message>
        <source>none needed; flags kept only in an index are not in this folder</source>
        <translation>nichts nötig; Markierungen, die nur ein Index hielt, fehlen diesem Ordner</translation>
    </message>
    <message>
        <source>none needed; Thunderbird rebuilds it (flags kept only in the index are lost then)</source>
        <translation>nichts nötig; Thunderbird baut ihn neu auf (Markierungen, die nur im Index stehen, gehen dann verloren)</translation>
    </message>
    <message>
        <source>let Thunderbird rebuild it: quorvane-cli cleanup-msf on this folder</source>
        <translation>Thunderbird ihn neu aufbauen lassen: quorvane-cli cleanup-msf auf diesen Ordner</translation>
    </message>
    <message>
        <source>quorvane-cli cleanup-msf carries this into the file before the index goes (--dry-run shows it)</source>
        <translation>quorvane-cli cleanup-msf überträgt dies in die Datei, bevor der Index gelöscht wird (--dry-run zeigt es)</translation>
    </message>
    <message>
        <source>quorvane-cli cleanup-msf carries them into the file before the index goes (--dry-run shows them)</source>
        <translation>quorvane-cli cleanup-msf überträgt sie in die Datei, bevor der Index gelöscht wird (--dry-run zeigt sie)</translation>
    </message>
    <message>
        <source>Thunderbird warns that such a folder is full, and older versions and some backup tools cannot handle such files; split cuts it into folders of at most 3.5 GiB, between messages</source>
        <translation>Thunderbird warnt, dass ein solcher Ordner voll ist, und ältere Versionen und manche Sicherungsprogramme kommen mit solchen Dateien nicht zurecht; split teilt ihn zwischen den Nachrichten in Ordner von höchstens 3,5 GiB auf</translation>
    </message>
    <message>
        <source>with Thunderbird closed, look into it for messages missing from the folders, then delete it</source>
        <translation>bei geschlossenem Thunderbird darin nach Nachrichten suchen, die den Ordnern fehlen, und sie dann löschen</translation>
    </message>
    <message>
        <source>the folder&apos;s file from before the compaction: keep it until the folder is known complete</source>
        <translation>die Datei des Ordners von vor dem Komprimieren: aufbewahren, bis feststeht, dass der Ordner vollständig ist</translation>
    </message>
    <message>
        <source>with Thunderbird closed and the folder complete, delete it</source>
        <translation>bei geschlossenem Thunderbird und vollständigem Ordner löschen</translation>
    </message>
    <message>
        <source>compare it with its folder&apos;s file; it may hold the only copy of some messages</source>
        <translation>sie mit der Datei ihres Ordners vergleichen; sie kann die einzige Kopie mancher Nachrichten enthalten</translation>
    </message>
    <message>
        <source>none needed: the next run that changes the store removes it</source>
        <translation>nichts nötig: der nächste Lauf, der die Ablage ändert, entfernt sie</translation>
    </message>
    <message>
        <source>none needed; it can be deleted</source>
        <translation>nichts nötig; es kann gelöscht werden</translation>
    </message>
    <message>
        <source>none needed; it can be deleted (Thunderbird may show an empty folder for it)</source>
        <translation>nichts nötig; er kann gelöscht werden (Thunderbird zeigt für ihn womöglich einen leeren Ordner)</translation>
    </message>
    <message>
        <source>quorvane-cli discard --older-than %1</source>
        <translation>quorvane-cli discard --older-than %1</translation>
    </message>
    <message>
        <source>quorvane-cli originals lists them (&quot;did not finish&quot;); discard them once the folders are as you want them</source>
        <translation>quorvane-cli originals führt sie auf („did not finish“); verwerfen, sobald die Ordner so sind, wie Sie sie wollen</translation>
    </message>
    <message>
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>note</source>
        <translation>Hinweis</translation>
    </message>
</context>
<context>
    <name>quorvane::help_window</name>
    <message>
        <source>Quorvane Help</source>
        <translation>Quorvane-Hilfe</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>quorvane::main_window</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>No Thunderbird profile was found on this computer.

Choose the directory of a Local Folders store, or open the sample store to try Quorvane on mail of its own.</source>
        <translation>Auf diesem Computer wurde kein Thunderbird-Profil gefunden.

Wählen Sie das Verzeichnis einer Ablage lokaler Ordner, oder öffnen Sie die Beispielablage, um Quorvane an eigener Beispielpost auszuprobieren.</translation>
    </message>
    <message>
        <source>Choose a Local Folders director&amp;y...</source>
        <translation>Verzeichnis lokaler O&amp;rdner wählen...</translation>
    </message>
    <message>
        <source>Open the sample s&amp;tore</source>
        <translation>Beispielablage ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Recurse sub-folders</source>
        <translation>Unter&amp;ordner einbeziehen</translation>
    </message>
    <message>
        <source>&amp;Select Thunderbird Profile...</source>
        <translation>Thunderbird-&amp;Profil wählen...</translation>
    </message>
    <message>
        <source>&amp;Configuration...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Kept originals...</source>
        <translation>Aufbewahrte &amp;Originale...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Re&amp;scan folders</source>
        <translation>Ordner neu &amp;einlesen</translation>
    </message>
    <message>
        <source>&amp;Next page</source>
        <translation>&amp;Nächste Seite</translation>
    </message>
    <message>
        <source>&amp;Previous page</source>
        <translation>&amp;Vorige Seite</translation>
    </message>
    <message>
        <source>Show &amp;log...</source>
        <translation>&amp;Protokoll anzeigen...</translation>
    </message>
    <message>
        <source>Check s&amp;tore...</source>
        <translation>&amp;Ablage prüfen...</translation>
    </message>
    <message>
        <source>&amp;Contents...</source>
        <translation>&amp;Inhalt...</translation>
    </message>
    <message>
        <source>Help on this &amp;page...</source>
        <translation>Hilfe zu dieser &amp;Seite...</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Operations</source>
        <translation>&amp;Vorgänge</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Where to put backup files</source>
        <translation>Wohin die Sicherungsdateien kommen</translation>
    </message>
    <message>
        <source>&amp;Leave backup files in messages folder</source>
        <translation>Sicherungsdateien im Nachrichtenordner &amp;lassen</translation>
    </message>
    <message>
        <source>&amp;Move backup files 
in specified folder</source>
        <translation>Sicherungsdateien in den angegebenen 
Ordner verschie&amp;ben</translation>
    </message>
    <message>
        <source>V&amp;erify the archive against the folders after the backup</source>
        <translation>Archiv nach der Sicherung mit den Ordnern ab&amp;gleichen</translation>
    </message>
    <message>
        <source>&amp;Save the attachments to:</source>
        <translation>Anhänge s&amp;peichern in:</translation>
    </message>
    <message>
        <source>&amp;Tick the attachments of at least:</source>
        <translation>Anhänge an&amp;kreuzen ab:</translation>
    </message>
    <message>
        <source> KB</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Remove attachments: choose the folder to save the attachments to</source>
        <translation>Anhänge entfernen: Wählen Sie den Ordner, in dem die Anhänge gespeichert werden</translation>
    </message>
    <message>
        <source>Choose a Local Folders directory</source>
        <translation>Verzeichnis lokaler Ordner wählen</translation>
    </message>
    <message>
        <source>Scanning folder structure...</source>
        <translation>Ordnerstruktur wird gelesen...</translation>
    </message>
    <message>
        <source>All folders: %1</source>
        <translation>Alle Ordner: %1</translation>
    </message>
    <message>
        <source>Folder file: %1</source>
        <translation>Ordnerdatei: %1</translation>
    </message>
    <message>
        <source>Folder file: %1
With its subfolders: %2</source>
        <translation>Ordnerdatei: %1
Mit Unterordnern: %2</translation>
    </message>
    <message>
        <source>The folder [%1] is no longer there; [%2] is selected instead.</source>
        <translation>Den Ordner [%1] gibt es nicht mehr; stattdessen ist [%2] gewählt.</translation>
    </message>
    <message>
        <source>An operation is running. Select another profile when it has ended.</source>
        <translation>Ein Vorgang läuft. Wählen Sie ein anderes Profil, wenn er beendet ist.</translation>
    </message>
    <message>
        <source>Thunderbird is running on this profile. Changing its folders while Thunderbird has them open can lose mail; close Thunderbird first.

Go on anyway?</source>
        <translation>Thunderbird läuft mit diesem Profil. Ordner zu ändern, die Thunderbird geöffnet hat, kann Post verlieren; beenden Sie zuerst Thunderbird.

Trotzdem fortfahren?</translation>
    </message>
    <message>
        <source>This store is open in another Quorvane window, which is busy with &quot;%1&quot; (process %2). Try again when it has ended.</source>
        <translation>Diese Ablage ist in einem anderen Quorvane-Fenster geöffnet, das gerade „%1“ ausführt (Prozess %2). Versuchen Sie es erneut, wenn es fertig ist.</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>%1 stopped: %2</source>
        <translation>%1 angehalten: %2</translation>
    </message>
    <message>
        <source>An operation is running. Check the store when it has ended.</source>
        <translation>Ein Vorgang läuft. Prüfen Sie die Ablage, wenn er beendet ist.</translation>
    </message>
    <message>
        <source>Select the folder to check first.</source>
        <translation>Wählen Sie zuerst den zu prüfenden Ordner.</translation>
    </message>
    <message>
        <source>An operation is running. Look at the kept originals when it has ended.</source>
        <translation>Ein Vorgang läuft. Sehen Sie sich die aufbewahrten Originale an, wenn er beendet ist.</translation>
    </message>
    <message>
        <source>No Local Folders directory is open.</source>
        <translation>Kein Verzeichnis lokaler Ordner ist geöffnet.</translation>
    </message>
    <message>
        <source>Cannot find the help page welcome.html</source>
        <translation>Die Hilfeseite welcome.html wurde nicht gefunden</translation>
    </message>
    <message>
        <source>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;Maintenance for the Local Folders mail store of Thunderbird: index and search data cleanup, recovery of deleted messages, compaction, duplicate and attachment removal, ZIP backup.&lt;/p&gt;&lt;p&gt;Free software under the MIT licence (see the LICENSE file).&lt;/p&gt;</source>
        <translation>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;Pflege der Ablage lokaler Ordner von Thunderbird: Aufräumen von Index- und Suchdaten, Wiederherstellen gelöschter Nachrichten, Komprimieren, Entfernen von Duplikaten und Anhängen, ZIP-Sicherung.&lt;/p&gt;&lt;p&gt;Freie Software unter der MIT-Lizenz (siehe die Datei LICENSE).&lt;/p&gt;</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Also open in another Quorvane window</source>
        <translation>Auch in einem anderen Quorvane-Fenster geöffnet</translation>
    </message>
    <message>
        <source>Checking folders</source>
        <translation>Ordner werden geprüft</translation>
    </message>
    <message>
        <source>Planning the repair</source>
        <translation>Reparatur wird geplant</translation>
    </message>
    <message>
        <source>The repair would change nothing: what the check found needs a decision of yours (see What to do).</source>
        <translation>Die Reparatur würde nichts ändern: Was die Prüfung gefunden hat, verlangt Ihre Entscheidung (siehe „Was zu tun ist“).</translation>
    </message>
    <message>
        <source>The repair will make these changes. Each folder file it changes is kept as it was, so that it can be put back (File, Kept originals):</source>
        <translation>Die Reparatur nimmt diese Änderungen vor. Jede Ordnerdatei, die sie ändert, wird im bisherigen Zustand aufbewahrt, damit sie zurückgelegt werden kann (Datei, Aufbewahrte Originale):</translation>
    </message>
    <message>
        <source>... and %1 more (see the log)</source>
        <translation>... und %1 weitere (siehe das Protokoll)</translation>
    </message>
    <message>
        <source>Left as they are: %1 findings (see the log).</source>
        <translation>Unverändert gelassen: %1 Befunde (siehe das Protokoll).</translation>
    </message>
    <message>
        <source>Repair now?</source>
        <translation>Jetzt reparieren?</translation>
    </message>
</context>
<context>
    <name>quorvane::operation_pages</name>
    <message>
        <source>Cleanup index files in %1</source>
        <translation>Indexdateien aufräumen in %1</translation>
    </message>
    <message>
        <source>Thunderbird stores message indexes in files with the .msf extension. In very rare cases indexes may become corrupted and then you may have to delete them so that Thunderbird recreates them from scratch. </source>
        <translation>Thunderbird speichert Nachrichtenindizes in Dateien mit der Endung .msf. In sehr seltenen Fällen werden Indizes beschädigt; dann müssen Sie sie womöglich löschen, damit Thunderbird sie von Grund auf neu erstellt. </translation>
    </message>
    <message>
        <source>Cleanup &amp;index files</source>
        <translation>&amp;Indexdateien aufräumen</translation>
    </message>
    <message>
        <source>Cleanup Windows search files in %1</source>
        <translation>Windows-Suchdateien aufräumen in %1</translation>
    </message>
    <message>
        <source>The .mozmsgs directories store data that allows Windows Search to index your mail messages. They are automatically recreated when the computer is idle if you have specified so in the Thunderbird Options. </source>
        <translation>Die .mozmsgs-Verzeichnisse enthalten Daten, mit denen die Windows-Suche Ihre Nachrichten indiziert. Sie werden automatisch neu erstellt, wenn der Computer untätig ist, sofern Sie das in den Thunderbird-Einstellungen so festgelegt haben. </translation>
    </message>
    <message>
        <source>Cleanup &amp;Windows search files</source>
        <translation>&amp;Windows-Suchdateien aufräumen</translation>
    </message>
    <message>
        <source>Undelete messages in %1</source>
        <translation>Gelöschte Nachrichten wiederherstellen in %1</translation>
    </message>
    <message>
        <source>When the user deletes a message, Thunderbird marks the message as &quot;deleted&quot; but does not actually delete it until the user (or, Thunderbird by itself) &quot;compacts&quot; the folder that contains the message. So, in some cases it is possible to undelete messages that you have accidentally deleted. Select the folder you would like to undelete messages from and press &quot;Recover deleted messages&quot; to choose which of its deleted messages to bring back. Before proceeding, please make sure you have backed up your local folders directory. </source>
        <translation>Wenn Sie eine Nachricht löschen, markiert Thunderbird sie als „gelöscht“, entfernt sie aber erst, wenn Sie (oder Thunderbird von selbst) den Ordner mit der Nachricht „komprimieren“. Deshalb lassen sich versehentlich gelöschte Nachrichten in manchen Fällen wiederherstellen. Wählen Sie den Ordner, aus dem Sie Nachrichten wiederherstellen möchten, und drücken Sie „Gelöschte Nachrichten wiederherstellen“, um zu wählen, welche seiner gelöschten Nachrichten zurückkommen. Bitte sichern Sie vorher Ihr Verzeichnis der lokalen Ordner. </translation>
    </message>
    <message>
        <source>Recover &amp;deleted messages</source>
        <translation>&amp;Gelöschte Nachrichten wiederherstellen</translation>
    </message>
    <message>
        <source>Backup messages in %1</source>
        <translation>Nachrichten sichern in %1</translation>
    </message>
    <message>
        <source>This option will backup your messages in a zip file which will be placed in the directory defined below.</source>
        <translation>Hiermit werden Ihre Nachrichten in einer ZIP-Datei gesichert, die in das unten angegebene Verzeichnis gelegt wird.</translation>
    </message>
    <message>
        <source>&amp;Backup</source>
        <translation>&amp;Sichern</translation>
    </message>
    <message>
        <source>Compact %1</source>
        <translation>%1 komprimieren</translation>
    </message>
    <message>
        <source>When the user deletes a message, Thunderbird marks the message as &quot;deleted&quot; but does not immediately delete it. Thunderbird folders are periodically compacted in order for &quot;deleted&quot; messages to be actually deleted and to save disk space. If you wish you can manually compact a single folder within Thunderbird by right clicking on the folder&apos;s name and selecting &quot;compact&quot;. This program allows you to easily compact all your folders or a single folder with all its subfolders with only a few clicks. </source>
        <translation>Wenn Sie eine Nachricht löschen, markiert Thunderbird sie als „gelöscht“, entfernt sie aber nicht sofort. Thunderbird-Ordner werden regelmäßig komprimiert, damit „gelöschte“ Nachrichten wirklich entfernt werden und Speicherplatz frei wird. Wenn Sie möchten, können Sie in Thunderbird einen einzelnen Ordner von Hand komprimieren: Rechtsklick auf den Ordnernamen und „Komprimieren“ wählen. Dieses Programm komprimiert mit wenigen Klicks alle Ihre Ordner oder einen Ordner mit allen Unterordnern. </translation>
    </message>
    <message>
        <source>&amp;Compact folders</source>
        <translation>Ordner &amp;komprimieren</translation>
    </message>
    <message>
        <source>Remove attachments from %1</source>
        <translation>Anhänge entfernen aus %1</translation>
    </message>
    <message>
        <source>You can use this program to batch remove attachments from all your stored emails. If you no longer need the attachments, this will save you a large amount of disk space and will speed up loading of your messages. </source>
        <translation>Mit diesem Programm können Sie Anhänge aus allen gespeicherten E-Mails in einem Durchgang entfernen. Wenn Sie die Anhänge nicht mehr brauchen, spart das viel Speicherplatz, und Ihre Nachrichten laden schneller. </translation>
    </message>
    <message>
        <source>Remove &amp;attachments</source>
        <translation>Anhänge &amp;entfernen</translation>
    </message>
    <message>
        <source>Remove duplicate messages in %1</source>
        <translation>Doppelte Nachrichten entfernen in %1</translation>
    </message>
    <message>
        <source>Thunderbird allows you to store duplicate copies of the same email, even in the same folder. With this option you can find and eliminate duplicate emails, freeing up precious disk space and, most importantly, tidying up your local folders. </source>
        <translation>Thunderbird lässt doppelte Kopien derselben E-Mail zu, sogar im selben Ordner. Hiermit finden und entfernen Sie doppelte E-Mails, geben wertvollen Speicherplatz frei und räumen vor allem Ihre lokalen Ordner auf. </translation>
    </message>
    <message>
        <source>Find d&amp;uplicates</source>
        <translation>D&amp;uplikate finden</translation>
    </message>
    <message>
        <source>Where the space goes in %1</source>
        <translation>Wohin der Platz geht in %1</translation>
    </message>
    <message>
        <source>When the profile has grown too big, this shows where the space of the folders goes: the messages marked deleted, the duplicate copies, the attachments by kind, year and size, the kept originals and the index files, and how much each operation would free. It only reads the folders. Choose a part of a folder&apos;s bar to select that folder and the operation that frees it. </source>
        <translation>Wenn das Profil zu groß geworden ist, zeigt dies, wohin der Platz der Ordner geht: die als gelöscht markierten Nachrichten, die doppelten Kopien, die Anhänge nach Art, Jahr und Größe, die aufbewahrten Originale und die Indexdateien, und wie viel jeder Vorgang freigäbe. Es liest die Ordner nur. Wählen Sie einen Teil des Balkens eines Ordners, um diesen Ordner und den Vorgang zu wählen, der den Platz freigibt. </translation>
    </message>
    <message>
        <source>Where the &amp;space goes</source>
        <translation>Wohin der Pla&amp;tz geht</translation>
    </message>
</context>
<context>
    <name>quorvane::operations</name>
    <message>
        <source>Cleanup Index Files</source>
        <translation>Indexdateien</translation>
    </message>
    <message>
        <source>Cleanup Search Files</source>
        <translation>Suchdateien</translation>
    </message>
    <message>
        <source>Undelete</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Compact</source>
        <translation>Komprimieren</translation>
    </message>
    <message>
        <source>Find duplicate messages</source>
        <translation>Duplikate</translation>
    </message>
    <message>
        <source>Remove Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Platz</translation>
    </message>
    <message>
        <source>Scanning folders</source>
        <translation>Ordner werden gelesen</translation>
    </message>
    <message>
        <source>Deleting .msf folders</source>
        <translation>.msf-Dateien werden gelöscht</translation>
    </message>
    <message>
        <source>Deleting .mozmsgs folders</source>
        <translation>.mozmsgs-Verzeichnisse werden gelöscht</translation>
    </message>
    <message>
        <source>Recovering deleted messages</source>
        <translation>Gelöschte Nachrichten werden wiederhergestellt</translation>
    </message>
    <message>
        <source>Compacting folders</source>
        <translation>Ordner werden komprimiert</translation>
    </message>
    <message>
        <source>Removing duplicates</source>
        <translation>Duplikate werden entfernt</translation>
    </message>
    <message>
        <source>Removing attachments</source>
        <translation>Anhänge werden entfernt</translation>
    </message>
    <message>
        <source>Backing up messages</source>
        <translation>Nachrichten werden gesichert</translation>
    </message>
    <message>
        <source>Measuring where the space goes</source>
        <translation>Platzverbrauch wird gemessen</translation>
    </message>
    <message>
        <source>Repairing folders</source>
        <translation>Ordner werden repariert</translation>
    </message>
    <message>
        <source>Checking folders</source>
        <translation>Ordner werden geprüft</translation>
    </message>
</context>
<context>
    <name>quorvane::originals_window</name>
    <message>
        <source>Kept originals</source>
        <translation>Aufbewahrte Originale</translation>
    </message>
    <message>
        <source>#</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Kept as</source>
        <translation>Aufbewahrt als</translation>
    </message>
    <message>
        <source>&amp;Restore...</source>
        <translation>&amp;Wiederherstellen...</translation>
    </message>
    <message>
        <source>Put the chosen original back as its folder&apos;s file; the current file is kept</source>
        <translation>Das gewählte Original wieder als Datei seines Ordners einsetzen; die jetzige Datei wird aufbewahrt</translation>
    </message>
    <message>
        <source>&amp;Delete...</source>
        <translation>&amp;Löschen...</translation>
    </message>
    <message>
        <source>Delete the chosen originals for good</source>
        <translation>Die gewählten Originale endgültig löschen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>No kept originals</source>
        <translation>Keine aufbewahrten Originale</translation>
    </message>
    <message>
        <source>1 kept original, %1 in total</source>
        <translation>1 aufbewahrtes Original, insgesamt %1</translation>
    </message>
    <message>
        <source>%1 kept originals, %2 in total</source>
        <translation>%1 aufbewahrte Originale, insgesamt %2</translation>
    </message>
    <message>
        <source>Restore the folder [%1] as it was before &quot;%2&quot; on %3?

%4
will be replaced by the kept original
%5

The file it replaces is kept as an original in its turn, so this can be undone. The folder&apos;s index (.msf) is deleted; Thunderbird rebuilds it.</source>
        <translation>Den Ordner [%1] so wiederherstellen, wie er vor „%2“ am %3 war?

%4
wird ersetzt durch das aufbewahrte Original
%5

Die ersetzte Datei wird ihrerseits als Original aufbewahrt; das lässt sich also rückgängig machen. Der Index des Ordners (.msf) wird gelöscht; Thunderbird baut ihn neu auf.</translation>
    </message>
    <message>
        <source>Restored [%1].</source>
        <translation>[%1] wiederhergestellt.</translation>
    </message>
    <message>
        <source>[%1] could not be restored; the log says why (Show log...).</source>
        <translation>[%1] konnte nicht wiederhergestellt werden; das Protokoll sagt warum (Protokoll anzeigen...).</translation>
    </message>
    <message>
        <source>
... and %1 more</source>
        <translation>
... und %1 weitere</translation>
    </message>
    <message>
        <source>Delete 1 kept original (%1) for good? It can no longer be restored.
%2</source>
        <translation>1 aufbewahrtes Original (%1) endgültig löschen? Es lässt sich dann nicht mehr wiederherstellen.
%2</translation>
    </message>
    <message>
        <source>Delete %1 kept originals (%2) for good? They can no longer be restored.
%3</source>
        <translation>%1 aufbewahrte Originale (%2) endgültig löschen? Sie lassen sich dann nicht mehr wiederherstellen.
%3</translation>
    </message>
    <message>
        <source>%1 freed.</source>
        <translation>%1 freigegeben.</translation>
    </message>
    <message>
        <source> %1 could not be deleted; the log says why.</source>
        <translation> %1 konnten nicht gelöscht werden; das Protokoll sagt warum.</translation>
    </message>
    <message>
        <source>Store: %1</source>
        <translation>Ablage: %1</translation>
    </message>
    <message>
        <source>%1 (%2 kept)</source>
        <translation>%1 (%2 aufbewahrt)</translation>
    </message>
    <message>
        <source>&amp;Store:</source>
        <translation>A&amp;blage:</translation>
    </message>
</context>
<context>
    <name>quorvane::outcome</name>
    <message>
        <source>%1 folder scanned</source>
        <translation>%1 Ordner gelesen</translation>
    </message>
    <message>
        <source>%1 folders scanned</source>
        <translation>%1 Ordner gelesen</translation>
    </message>
    <message>
        <source>%1 file deleted</source>
        <translation>%1 Datei gelöscht</translation>
    </message>
    <message>
        <source>%1 files deleted</source>
        <translation>%1 Dateien gelöscht</translation>
    </message>
    <message>
        <source>%1 message recovered</source>
        <translation>%1 Nachricht wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 messages recovered</source>
        <translation>%1 Nachrichten wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 folder compacted</source>
        <translation>%1 Ordner komprimiert</translation>
    </message>
    <message>
        <source>%1 folders compacted</source>
        <translation>%1 Ordner komprimiert</translation>
    </message>
    <message>
        <source>%1 duplicate message marked deleted; compact to remove them</source>
        <translation>%1 doppelte Nachricht als gelöscht markiert; komprimieren, um sie zu entfernen</translation>
    </message>
    <message>
        <source>%1 duplicate messages marked deleted; compact to remove them</source>
        <translation>%1 doppelte Nachrichten als gelöscht markiert; komprimieren, um sie zu entfernen</translation>
    </message>
    <message>
        <source>%1 attachment removed</source>
        <translation>%1 Anhang entfernt</translation>
    </message>
    <message>
        <source>%1 attachments removed</source>
        <translation>%1 Anhänge entfernt</translation>
    </message>
    <message>
        <source>%1 file backed up</source>
        <translation>%1 Datei gesichert</translation>
    </message>
    <message>
        <source>%1 files backed up</source>
        <translation>%1 Dateien gesichert</translation>
    </message>
    <message>
        <source>%1 folder measured</source>
        <translation>%1 Ordner gemessen</translation>
    </message>
    <message>
        <source>%1 folders measured</source>
        <translation>%1 Ordner gemessen</translation>
    </message>
    <message>
        <source>%1 folder repaired</source>
        <translation>%1 Ordner repariert</translation>
    </message>
    <message>
        <source>%1 folders repaired</source>
        <translation>%1 Ordner repariert</translation>
    </message>
    <message>
        <source>%1 folder split</source>
        <translation>%1 Ordner aufgeteilt</translation>
    </message>
    <message>
        <source>%1 folders split</source>
        <translation>%1 Ordner aufgeteilt</translation>
    </message>
    <message>
        <source>%1 error</source>
        <translation>%1 Fehler</translation>
    </message>
    <message>
        <source>%1 errors</source>
        <translation>%1 Fehler</translation>
    </message>
    <message>
        <source>%1 into %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 nach %2</translation>
    </message>
    <message>
        <source>%1; flags, tags and deletions carried from the index into %2</source>
        <translation>%1; Markierungen, Schlagwörter und Löschungen aus dem Index übertragen in %2</translation>
    </message>
    <message>
        <source>%1, saved in %2</source>
        <translation>%1, gespeichert in %2</translation>
    </message>
    <message>
        <source>original kept as %1</source>
        <translation>Original aufbewahrt als %1</translation>
    </message>
    <message>
        <source>%1 originals kept in %2</source>
        <translation>%1 Originale aufbewahrt in %2</translation>
    </message>
    <message>
        <source>originals kept as %1</source>
        <translation>Originale aufbewahrt als %1</translation>
    </message>
    <message>
        <source>%1 stopped: %2</source>
        <translation>%1 angehalten: %2</translation>
    </message>
    <message>
        <source>%1 cancelled</source>
        <translation>%1 abgebrochen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>%1: nothing changed</source>
        <translation>%1: nichts geändert</translation>
    </message>
    <message>
        <source>%1; nothing changed</source>
        <translation>%1; nichts geändert</translation>
    </message>
</context>
<context>
    <name>quorvane::progress_window</name>
    <message>
        <source>Show &amp;Log</source>
        <translation>&amp;Protokoll</translation>
    </message>
    <message>
        <source>Show log &amp;progress</source>
        <translation>Protokoll &amp;mitlaufen lassen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Log - Quorvane</source>
        <translation>Protokoll - Quorvane</translation>
    </message>
</context>
<context>
    <name>quorvane::select_model</name>
    <message>
        <source>Select</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Anhang</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Warum</translation>
    </message>
</context>
<context>
    <name>quorvane::select_window</name>
    <message>
        <source>Select Messages</source>
        <translation>Nachrichten auswählen</translation>
    </message>
    <message>
        <source>Check &amp;All</source>
        <translation>Alle an&amp;kreuzen</translation>
    </message>
    <message>
        <source>&amp;Uncheck All</source>
        <translation>Alle a&amp;bwählen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Check &amp;First</source>
        <translation>&amp;Erste ankreuzen</translation>
    </message>
    <message>
        <source>Folders too large</source>
        <translation>Ordner zu groß</translation>
    </message>
    <message>
        <source>The selected folders are too large to compress. They will be backed-up uncompressed.</source>
        <translation>Die gewählten Ordner sind zu groß zum Komprimieren. Sie werden unkomprimiert gesichert.</translation>
    </message>
</context>
<context>
    <name>quorvane::space_chart</name>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>Duplikate</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>Other mail</source>
        <translation>Übrige Post</translation>
    </message>
</context>
<context>
    <name>quorvane::space_window</name>
    <message>
        <source>Where the space goes</source>
        <translation>Wohin der Platz geht</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>Duplicates</source>
        <translation>Duplikate</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Anhänge</translation>
    </message>
    <message>
        <source>Kept originals</source>
        <translation>Aufbewahrte Originale</translation>
    </message>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
    <message>
        <source>Deleted: what Compact frees. Duplicates: what Remove duplicates and then Compact free. Attachments: all attachments of live mail. Kept originals: what deleting them under File &gt; Kept originals frees. Index: the .msf and .mozmsgs files.</source>
        <translation>Gelöscht: was Komprimieren freigibt. Duplikate: was Duplikate entfernen und danach Komprimieren freigeben. Anhänge: alle Anhänge der lebenden Post. Aufbewahrte Originale: was ihr Löschen unter Datei &gt; Aufbewahrte Originale freigibt. Index: die .msf- und .mozmsgs-Dateien.</translation>
    </message>
    <message>
        <source>In all: %1 in %2 folder files; Compact frees %3, Remove duplicates %4, attachments of 1 Mb and more %5, kept originals %6, index and search data %7.</source>
        <translation>Insgesamt: %1 in %2 Ordnerdateien; Komprimieren gibt %3 frei, Duplikate entfernen %4, Anhänge ab 1 MB %5, aufbewahrte Originale %6, Index- und Suchdaten %7.</translation>
    </message>
    <message>
        <source>of %1 and more</source>
        <translation>ab %1</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Compact: frees %1</source>
        <translation>&amp;Komprimieren: gibt %1 frei</translation>
    </message>
    <message>
        <source>Remove d&amp;uplicates: frees %1</source>
        <translation>&amp;Duplikate entfernen: gibt %1 frei</translation>
    </message>
    <message>
        <source>Remove &amp;attachments: frees %1</source>
        <translation>&amp;Anhänge entfernen: gibt %1 frei</translation>
    </message>
</context>
</TS>
