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
