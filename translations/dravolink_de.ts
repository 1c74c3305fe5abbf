<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Devices::ObjectKind</name>
    <message>
        <source>text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>counter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>barcode</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>logo</source>
        <translation>Logo</translation>
    </message>
</context>
<context>
    <name>Devices::Traffic</name>
    <message>
        <source>The remote host closed the connection</source>
        <translation>Die Gegenstelle hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>late, discarded</source>
        <translation>verspätet, verworfen</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>timeout</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>connection closed</source>
        <translation>Verbindung geschlossen</translation>
    </message>
    <message>
        <source>link error</source>
        <translation>Verbindungsfehler</translation>
    </message>
    <message>
        <source>reply too long</source>
        <translation>Antwort zu lang</translation>
    </message>
    <message>
        <source>no result code</source>
        <translation>kein Ergebniscode</translation>
    </message>
</context>
<context>
    <name>Devices::ZT</name>
    <message>
        <source>text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>kind %1</source>
        <translation>Art %1</translation>
    </message>
    <message>
        <source>%1 object %2</source>
        <translation>Objekt %2 (%1)</translation>
    </message>
    <message>
        <source>The %1 of %2 contains &quot;#&quot;, which the controller takes as the end of a message. Nothing of the object was written.</source>
        <translation>%1 von %2 enthält „#“, das die Steuerung als Ende einer Nachricht versteht. Vom Objekt wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an IPv4 address in dotted decimal form.</source>
        <translation>„%1“ ist keine IPv4-Adresse in Punktschreibweise.</translation>
    </message>
    <message>
        <source>%1 is not a TCP port.</source>
        <translation>%1 ist kein TCP-Port.</translation>
    </message>
    <message>
        <source>The password cannot contain &quot;#&quot;.</source>
        <translation>Das Passwort darf kein „#“ enthalten.</translation>
    </message>
    <message>
        <source>The controller at %1 did not accept a connection within %2 ms.</source>
        <translation>Die Steuerung unter %1 hat innerhalb von %2 ms keine Verbindung angenommen.</translation>
    </message>
    <message>
        <source>The login could not be sent.</source>
        <translation>Die Anmeldung konnte nicht gesendet werden.</translation>
    </message>
    <message>
        <source>Setup Com failed</source>
        <translation>Einrichten des COM-Ports fehlgeschlagen</translation>
    </message>
    <message>
        <source>Get state failed</source>
        <translation>Lesen der Port-Einstellungen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Set state failed</source>
        <translation>Setzen der Port-Einstellungen fehlgeschlagen</translation>
    </message>
    <message>
        <source>its name has no type (no &quot;.&quot;).</source>
        <translation>Ihr Name hat keinen Typ (kein „.“).</translation>
    </message>
    <message>
        <source>its name is empty before the first &quot;.&quot;.</source>
        <translation>Ihr Name ist vor dem ersten „.“ leer.</translation>
    </message>
    <message>
        <source>its type after the last &quot;.&quot; is empty.</source>
        <translation>Ihr Typ nach dem letzten „.“ ist leer.</translation>
    </message>
    <message>
        <source>its name holds the character %1, which the controller&apos;s messages cannot carry (printable ASCII only, without &quot;;&quot;, &quot;:&quot; and &quot;#&quot;).</source>
        <translation>Ihr Name enthält das Zeichen %1, das die Nachrichten der Steuerung nicht übertragen können (nur druckbares ASCII, ohne „;“, „:“ und „#“).</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be uploaded: %2</source>
        <translation>Die Datei „%1“ kann nicht übertragen werden: %2</translation>
    </message>
    <message>
        <source>it does not exist.</source>
        <translation>Sie existiert nicht.</translation>
    </message>
    <message>
        <source>it is not a regular file.</source>
        <translation>Sie ist keine reguläre Datei.</translation>
    </message>
    <message>
        <source>Reading &quot;%1&quot; failed after %2 of its %3 bytes had been sent: %4</source>
        <translation>Das Lesen von „%1“ schlug fehl, nachdem %2 von %3 Bytes gesendet waren: %4</translation>
    </message>
    <message>
        <source>the controller took no more data within %1 ms.</source>
        <translation>Die Steuerung hat innerhalb von %1 ms keine Daten mehr angenommen.</translation>
    </message>
    <message>
        <source>the link failed.</source>
        <translation>Die Verbindung ist gestört.</translation>
    </message>
    <message>
        <source>The controller did not answer &quot;%1&quot; within %2 ms.</source>
        <translation>Die Steuerung hat auf „%1“ nicht innerhalb von %2 ms geantwortet.</translation>
    </message>
    <message>
        <source>The controller&apos;s reply to &quot;%1&quot; could not be read: %2 came within %3 ms without completing it.</source>
        <translation>Die Antwort der Steuerung auf „%1“ konnte nicht gelesen werden: innerhalb von %3 ms kamen %2, ohne dass sie vollständig wurde.</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 Byte</translation>
    </message>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n Byte</numerusform>
            <numerusform>%n Bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>The connection to the controller is closed.</source>
        <translation>Die Verbindung zur Steuerung ist geschlossen.</translation>
    </message>
    <message>
        <source>The controller&apos;s reply to &quot;%1&quot; exceeds %2 bytes.</source>
        <translation>Die Antwort der Steuerung auf „%1“ ist länger als %2 Bytes.</translation>
    </message>
    <message>
        <source>The controller&apos;s reply to &quot;%1&quot; carries no valid result code.</source>
        <translation>Die Antwort der Steuerung auf „%1“ enthält keinen gültigen Ergebniscode.</translation>
    </message>
    <message>
        <source>The link to the controller failed.</source>
        <translation>Die Verbindung zur Steuerung ist gestört.</translation>
    </message>
    <message>
        <source>Sending &quot;%1&quot; stopped after %2 of its %3 bytes: %4</source>
        <translation>Das Senden von „%1“ brach nach %2 von %3 Bytes ab: %4</translation>
    </message>
    <message>
        <source>The controller refused &quot;%1&quot;: it answered &quot;%2&quot; (code %3).</source>
        <translation>Die Steuerung hat „%1“ abgelehnt: Sie antwortete „%2“ (Code %3).</translation>
    </message>
    <message>
        <source>The controller refused &quot;%1&quot; with code %2.</source>
        <translation>Die Steuerung hat „%1“ mit Code %2 abgelehnt.</translation>
    </message>
    <message>
        <source>The controller refused the password (code %1).</source>
        <translation>Die Steuerung hat das Passwort abgelehnt (Code %1).</translation>
    </message>
    <message>
        <source>Com port not available</source>
        <translation>COM-Port nicht verfügbar</translation>
    </message>
    <message>
        <source>No device connected to port</source>
        <translation>Kein Gerät am Port angeschlossen</translation>
    </message>
    <message>
        <source>ZT font file (*.fnt) not found</source>
        <translation>ZT-Schriftdatei (*.fnt) nicht gefunden</translation>
    </message>
    <message>
        <source>&quot;#&quot; ends a message at the controller.</source>
        <translation>„#“ beendet bei der Steuerung eine Nachricht.</translation>
    </message>
    <message>
        <source>The character &quot;%1&quot; cannot be sent to the controller.</source>
        <translation>Das Zeichen „%1“ kann nicht an die Steuerung gesendet werden.</translation>
    </message>
    <message>
        <source>No permission to use %1.</source>
        <translation>Keine Berechtigung für %1.</translation>
    </message>
    <message>
        <source>
Ask the administrator for read and write access to it.</source>
        <translation>
Bitten Sie den Administrator um Lese- und Schreibrechte dafür.</translation>
    </message>
    <message>
        <source>
Your user is in the group &quot;%1&quot; that grants it, but this session started before it was added: log in again.</source>
        <translation>
Ihr Benutzer gehört zur Gruppe „%1“, die sie gewährt, aber diese Sitzung begann, bevor er hinzugefügt wurde: Melden Sie sich neu an.</translation>
    </message>
    <message>
        <source>
Members of the group &quot;%1&quot; may use it: add your user to it (sudo adduser %2 %1) and log in again.</source>
        <translation>
Mitglieder der Gruppe „%1“ dürfen ihn verwenden: Fügen Sie Ihren Benutzer hinzu (sudo adduser %2 %1) und melden Sie sich neu an.</translation>
    </message>
    <message>
        <source>The controller refused &quot;%1&quot;: it answered &quot;%2&quot;.</source>
        <translation>Die Steuerung hat „%1“ abgelehnt: Sie antwortete „%2“.</translation>
    </message>
    <message>
        <source>The exchange with the controller was cancelled.</source>
        <translation>Der Austausch mit der Steuerung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Sending &quot;%1&quot; was cancelled after %2 of its %3 bytes.</source>
        <translation>Das Senden von „%1“ wurde nach %2 von %3 Bytes abgebrochen.</translation>
    </message>
    <message>
        <source>The change was not sent: %1</source>
        <translation>Die Änderung wurde nicht gesendet: %1</translation>
    </message>
</context>
<context>
    <name>Dravolink::ChangesModel</name>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>Ziel</translation>
    </message>
    <message>
        <source>Before -&gt; after</source>
        <translation>Vorher -&gt; nachher</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
</context>
<context>
    <name>Dravolink::ChangesWindow</name>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>Trail: %1</source>
        <translation>Audit-Trail: %1</translation>
    </message>
    <message>
        <source>C&amp;ontroller:</source>
        <translation>St&amp;euerung:</translation>
    </message>
    <message>
        <source>all controllers</source>
        <translation>alle Steuerungen</translation>
    </message>
    <message>
        <source>&amp;Since:</source>
        <translation>&amp;Seit:</translation>
    </message>
    <message>
        <source>Since</source>
        <translation>Seit</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Read the trail again (%1)</source>
        <translation>Den Audit-Trail neu lesen (%1)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the selected changes, or all shown, as text</source>
        <translation>Die gewählten Änderungen, oder alle gezeigten, als Text kopieren</translation>
    </message>
    <message>
        <source>Save as CS&amp;V...</source>
        <translation>Als CSV spei&amp;chern...</translation>
    </message>
    <message>
        <source>Save the changes shown to a CSV file</source>
        <translation>Die gezeigten Änderungen in einer CSV-Datei speichern</translation>
    </message>
    <message>
        <source>Reading the trail...</source>
        <translation>Der Audit-Trail wird gelesen...</translation>
    </message>
    <message>
        <source>The trail cannot be read: %1</source>
        <translation>Der Audit-Trail kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>No changes have been recorded yet.</source>
        <translation>Es wurden noch keine Änderungen aufgezeichnet.</translation>
    </message>
    <message>
        <source>No changes match the filter.</source>
        <translation>Keine Änderung passt zum Filter.</translation>
    </message>
    <message numerus="yes">
        <source>The newest %L1 of %Ln changes; the filters reach the older ones.</source>
        <translation>
            <numerusform>Die neueste von %Ln Änderungen; die Filter erreichen die älteren.</numerusform>
            <numerusform>Die neuesten %L1 von %Ln Änderungen; die Filter erreichen die älteren.</numerusform>
        </translation>
    </message>
    <message>
        <source>1 change</source>
        <translation>1 Änderung</translation>
    </message>
    <message numerus="yes">
        <source>%Ln changes</source>
        <translation>
            <numerusform>%Ln Änderung</numerusform>
            <numerusform>%Ln Änderungen</numerusform>
        </translation>
    </message>
    <message>
        <source>1 line of the trail is no entry (cut short or not JSON); ztctl audit verify names it.</source>
        <translation>1 Zeile des Audit-Trails ist kein Eintrag (abgeschnitten oder kein JSON); ztctl audit verify nennt sie.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln lines of the trail are no entries (cut short or not JSON); ztctl audit verify names them.</source>
        <translation>
            <numerusform>%Ln Zeile des Audit-Trails ist kein Eintrag (abgeschnitten oder kein JSON); ztctl audit verify nennt sie.</numerusform>
            <numerusform>%Ln Zeilen des Audit-Trails sind keine Einträge (abgeschnitten oder kein JSON); ztctl audit verify nennt sie.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Dravolink::Dravolink1</name>
    <message>
        <source>Connect</source>
        <comment>group of the connection controls</comment>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>IP Device:</source>
        <translation>IP-Gerät:</translation>
    </message>
    <message>
        <source>IP device</source>
        <translation>IP-Gerät</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>COM port:</source>
        <translation>COM-Port:</translation>
    </message>
    <message>
        <source>COM port</source>
        <translation>COM-Port</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Version Info</source>
        <translation>Versionen</translation>
    </message>
    <message>
        <source>Release</source>
        <translation>Ausgabestand</translation>
    </message>
    <message>
        <source>uP version</source>
        <translation>uP-Version</translation>
    </message>
    <message>
        <source>FPGA version</source>
        <translation>FPGA-Version</translation>
    </message>
    <message>
        <source>Enet version</source>
        <translation>Enet-Version</translation>
    </message>
    <message>
        <source>File Info</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Druckdateien:</translation>
    </message>
    <message>
        <source>Print files</source>
        <translation>Druckdateien</translation>
    </message>
    <message>
        <source>Objects:</source>
        <translation>Druckobjekte:</translation>
    </message>
    <message>
        <source>Print objects</source>
        <translation>Druckobjekte</translation>
    </message>
    <message>
        <source>Edit object</source>
        <translation>Objekt bearbeiten</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Select command...</source>
        <translation>Befehl wählen...</translation>
    </message>
    <message>
        <source>Start print</source>
        <translation>Druck starten</translation>
    </message>
    <message>
        <source>Stop print</source>
        <translation>Druck anhalten</translation>
    </message>
    <message>
        <source>Update print buffer</source>
        <translation>Druckpuffer aktualisieren</translation>
    </message>
    <message>
        <source>Purge</source>
        <translation>Druckpuffer leeren</translation>
    </message>
    <message>
        <source>Set Parameters</source>
        <translation>Druckparameter...</translation>
    </message>
    <message>
        <source>Command messages</source>
        <translation>Befehlsnachrichten</translation>
    </message>
    <message>
        <source>Demo</source>
        <translation>Vorführung</translation>
    </message>
    <message>
        <source>Demo log</source>
        <translation>Protokoll der Vorführung</translation>
    </message>
    <message>
        <source>Text object demo.</source>
        <translation>Vorführung mit Textobjekt.</translation>
    </message>
    <message>
        <source>Updates a text object for each</source>
        <translation>Ändert bei jedem Druck ein</translation>
    </message>
    <message>
        <source>print.</source>
        <translation>Textobjekt.</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Text object:</source>
        <translation>Textobjekt:</translation>
    </message>
    <message>
        <source>Text object</source>
        <translation>Textobjekt</translation>
    </message>
    <message>
        <source>Apples</source>
        <translation>Äpfel</translation>
    </message>
    <message>
        <source>Oranges</source>
        <translation>Orangen</translation>
    </message>
    <message>
        <source>Bananas</source>
        <translation>Bananen</translation>
    </message>
    <message>
        <source>Connection state</source>
        <translation>Verbindungszustand</translation>
    </message>
    <message>
        <source>Printer state</source>
        <translation>Druckerzustand</translation>
    </message>
    <message>
        <source>Print count</source>
        <translation>Druckzähler</translation>
    </message>
    <message>
        <source>Controller time</source>
        <translation>Uhrzeit der Steuerung</translation>
    </message>
    <message>
        <source>printer active</source>
        <translation>Drucker aktiv</translation>
    </message>
    <message>
        <source>printer inactive</source>
        <translation>Drucker inaktiv</translation>
    </message>
    <message>
        <source>No devices found</source>
        <translation>Keine Geräte gefunden</translation>
    </message>
    <message>
        <source>Choose a controller from the list.</source>
        <translation>Wählen Sie eine Steuerung aus der Liste.</translation>
    </message>
    <message>
        <source>Password error</source>
        <translation>Falsches Passwort</translation>
    </message>
    <message>
        <source>The main window is connected to %1. Disconnect it and connect to %2?</source>
        <translation>Das Hauptfenster ist mit %1 verbunden. Diese Verbindung trennen und mit %2 verbinden?</translation>
    </message>
    <message>
        <source>Choose a COM port from the list.</source>
        <translation>Wählen Sie einen COM-Port aus der Liste.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Filename error</source>
        <translation>Fehler im Dateinamen</translation>
    </message>
    <message>
        <source>File error</source>
        <translation>Dateifehler</translation>
    </message>
    <message>
        <source>Error response</source>
        <translation>Fehlerantwort</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindungsaufbau...</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Sending file...</source>
        <translation>Sende Datei...</translation>
    </message>
    <message>
        <source>Running...</source>
        <translation>Vorführung läuft...</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>Suchen...</translation>
    </message>
    <message>
        <source>New file...</source>
        <translation>Neue Druckdatei...</translation>
    </message>
    <message>
        <source>Connection Error</source>
        <translation>Verbindungsfehler</translation>
    </message>
    <message>
        <source>Com port not available</source>
        <translation>COM-Port nicht verfügbar</translation>
    </message>
    <message>
        <source>Line overview</source>
        <translation>Linienübersicht</translation>
    </message>
    <message>
        <source>Show every controller of the line (%1)</source>
        <translation>Alle Steuerungen der Linie anzeigen (%1)</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>%1 bearbeiten</translation>
    </message>
    <message>
        <source>The object &quot;%1&quot; could not be read from the controller. The editor was not opened.</source>
        <translation>Das Objekt „%1“ konnte nicht von der Steuerung gelesen werden. Der Editor wurde nicht geöffnet.</translation>
    </message>
    <message>
        <source>The controller did not give its print parameters.</source>
        <translation>Die Steuerung hat ihre Druckparameter nicht geliefert.</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>Datenverkehr</translation>
    </message>
    <message>
        <source>Show the messages to and from the controller (%1)</source>
        <translation>Nachrichten an die Steuerung und von ihr anzeigen (%1)</translation>
    </message>
    <message>
        <source>The upload was cancelled; the connection to the controller was closed. %1</source>
        <translation>Die Übertragung wurde abgebrochen; die Verbindung zur Steuerung wurde geschlossen. %1</translation>
    </message>
    <message>
        <source>File transmission error</source>
        <translation>Fehler bei der Dateiübertragung</translation>
    </message>
    <message>
        <source>Audit trail file</source>
        <translation>Audit-Trail-Datei</translation>
    </message>
    <message>
        <source>Audit trails (*.jsonl);;All files (*)</source>
        <translation>Audit-Trails (*.jsonl);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>Show the changes recorded in the audit trail: who changed what, when and why</source>
        <translation>Die im Audit-Trail aufgezeichneten Änderungen zeigen: wer was wann und warum geändert hat</translation>
    </message>
    <message>
        <source>Ask for a &amp;reason for every change</source>
        <translation>Für jede Änderung einen &amp;Grund erfragen</translation>
    </message>
    <message>
        <source>Audit &amp;trail file...</source>
        <translation>&amp;Audit-Trail-Datei...</translation>
    </message>
    <message>
        <source>More menus</source>
        <translation>Weitere Menüs</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Changes are recorded in %1.</source>
        <translation>Änderungen werden in %1 aufgezeichnet.</translation>
    </message>
    <message>
        <source>From the next start of the program, changes are recorded in %1. Until then they go on to %2.</source>
        <translation>Ab dem nächsten Start des Programms werden Änderungen in %1 aufgezeichnet. Bis dahin gehen sie weiter nach %2.</translation>
    </message>
    <message>
        <source>Change not sent</source>
        <translation>Änderung nicht gesendet</translation>
    </message>
</context>
<context>
    <name>Dravolink::JobReport</name>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Dravolink::LineModel</name>
    <message>
        <source>Controller</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Druck</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Druckdatei</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Prints/min</source>
        <translation>Drucke/min</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>Uhr</translation>
    </message>
    <message>
        <source>Round trip</source>
        <translation>Antwortzeit</translation>
    </message>
    <message>
        <source>Last error</source>
        <translation>Letzter Fehler</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>verbindet</translation>
    </message>
    <message>
        <source>online</source>
        <translation>erreichbar</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>login refused</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>printing</source>
        <translation>druckt</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>bereit</translation>
    </message>
    <message>
        <source>0 s</source>
        <translation>0 s</translation>
    </message>
    <message>
        <source>%1%2 s</source>
        <translation>%1%2 s</translation>
    </message>
    <message>
        <source>&lt; 1 ms</source>
        <translation>&lt; 1 ms</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Clock (s)</source>
        <translation>Uhr (s)</translation>
    </message>
    <message>
        <source>Round trip (ms)</source>
        <translation>Antwortzeit (ms)</translation>
    </message>
    <message>
        <source>Controller time</source>
        <translation>Uhrzeit der Steuerung</translation>
    </message>
    <message>
        <source>Last answer</source>
        <translation>Letzte Antwort</translation>
    </message>
    <message>
        <source>Job</source>
        <translation>Auftrag</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>nicht geprüft</translation>
    </message>
    <message>
        <source>matches</source>
        <translation>stimmt überein</translation>
    </message>
    <message>
        <source>differs (%1)</source>
        <translation>weicht ab (%1)</translation>
    </message>
    <message>
        <source>reading…</source>
        <translation>liest…</translation>
    </message>
    <message>
        <source>applying…</source>
        <translation>wird angewendet…</translation>
    </message>
    <message>
        <source>applying… %1</source>
        <translation>wird angewendet… %1</translation>
    </message>
    <message>
        <source>Job: %1</source>
        <translation>Auftrag: %1</translation>
    </message>
    <message>
        <source>Job: %1 (%2)</source>
        <translation>Auftrag: %1 (%2)</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
</context>
<context>
    <name>Dravolink::LineOverview</name>
    <message>
        <source>Line overview</source>
        <translation>Linienübersicht</translation>
    </message>
    <message>
        <source>Controllers</source>
        <translation>Steuerungen</translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation>&amp;Adresse:</translation>
    </message>
    <message>
        <source>A&amp;dd</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>&amp;Interval:</source>
        <translation>&amp;Intervall:</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>&amp;Search again</source>
        <translation>Erneut &amp;suchen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Save as CS&amp;V...</source>
        <translation>Als CSV spei&amp;chern...</translation>
    </message>
    <message>
        <source>Password of the controllers:</source>
        <translation>Passwort der Steuerungen:</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an IPv4 address in dotted decimal form.</source>
        <translation>„%1“ ist keine IPv4-Adresse in Punktschreibweise.</translation>
    </message>
    <message>
        <source>&amp;Connect main window</source>
        <translation>&amp;Hauptfenster verbinden</translation>
    </message>
    <message>
        <source>&amp;Password...</source>
        <translation>&amp;Passwort...</translation>
    </message>
    <message>
        <source>Password of %1:</source>
        <translation>Passwort von %1:</translation>
    </message>
    <message>
        <source>No controllers yet.</source>
        <translation>Noch keine Steuerungen.</translation>
    </message>
    <message numerus="yes">
        <source>%n controllers, %1 online, %2 not online</source>
        <translation>
            <numerusform>%n Steuerung, %1 erreichbar, %2 nicht erreichbar</numerusform>
            <numerusform>%n Steuerungen, %1 erreichbar, %2 nicht erreichbar</numerusform>
        </translation>
    </message>
    <message>
        <source>Job &amp;details...</source>
        <translation>Auftrags&amp;details...</translation>
    </message>
    <message>
        <source>&amp;Job for this controller...</source>
        <translation>Auftrag für diese &amp;Steuerung...</translation>
    </message>
    <message>
        <source>Use the &amp;line&apos;s job</source>
        <translation>Auftrag der &amp;Linie verwenden</translation>
    </message>
    <message>
        <source>&amp;Apply job...</source>
        <translation>Auftrag &amp;anwenden...</translation>
    </message>
    <message>
        <source>&amp;Save setup as job...</source>
        <translation>Einstellungen als Auftrag spei&amp;chern...</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <comment>the summary, then how many differ from their job</comment>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>1 differs from its job</source>
        <translation>1 weicht von ihrem Auftrag ab</translation>
    </message>
    <message>
        <source>%1 differ from their job</source>
        <translation>%1 weichen von ihrem Auftrag ab</translation>
    </message>
    <message>
        <source>Job files (*.ztjob);;All files (*)</source>
        <translation>Auftragsdateien (*.ztjob);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save setup as job</source>
        <translation>Einstellungen als Auftrag speichern</translation>
    </message>
    <message>
        <source>Apply job</source>
        <translation>Auftrag anwenden</translation>
    </message>
    <message>
        <source>Nothing has been sent yet. Apply shows this on each controller:</source>
        <translation>Noch wurde nichts gesendet. „Anwenden“ bewirkt an jeder Steuerung Folgendes:</translation>
    </message>
    <message>
        <source>What the apply came to, controller by controller:</source>
        <translation>Ergebnis des Anwendens, Steuerung für Steuerung:</translation>
    </message>
    <message>
        <source>The controller against its job:</source>
        <translation>Die Steuerung im Vergleich mit ihrem Auftrag:</translation>
    </message>
    <message>
        <source>Job</source>
        <translation>Auftrag</translation>
    </message>
    <message>
        <source>Job...</source>
        <translation>Auftrag...</translation>
    </message>
    <message>
        <source>Choose the job of the whole line (%1)</source>
        <translation>Den Auftrag der ganzen Linie wählen (%1)</translation>
    </message>
    <message>
        <source>No job</source>
        <translation>Kein Auftrag</translation>
    </message>
    <message>
        <source>The line has no job any more; controllers with a job of their own keep it</source>
        <translation>Die Linie hat keinen Auftrag mehr; Steuerungen mit eigenem Auftrag behalten ihn</translation>
    </message>
    <message>
        <source>Apply job...</source>
        <translation>Auftrag anwenden...</translation>
    </message>
    <message>
        <source>Show what would change on the chosen controllers (all, when none is chosen), then apply their jobs (%1)</source>
        <translation>Zeigen, was sich an den gewählten Steuerungen (an allen, wenn keine gewählt ist) ändern würde, dann ihre Aufträge anwenden (%1)</translation>
    </message>
    <message>
        <source>This job cannot be used: %1</source>
        <translation>Dieser Auftrag kann nicht verwendet werden: %1</translation>
    </message>
    <message>
        <source>No job for the line</source>
        <translation>Kein Auftrag für die Linie</translation>
    </message>
    <message>
        <source>Line&apos;s job: %1 (%2)</source>
        <translation>Auftrag der Linie: %1 (%2)</translation>
    </message>
    <message>
        <source>Line&apos;s job: %1 (cannot be used)</source>
        <translation>Auftrag der Linie: %1 (nicht verwendbar)</translation>
    </message>
    <message>
        <source>Not checked while the controller is not online.</source>
        <translation>Nicht geprüft, solange die Steuerung nicht erreichbar ist.</translation>
    </message>
    <message>
        <source>Job of the whole line</source>
        <translation>Auftrag der ganzen Linie</translation>
    </message>
    <message>
        <source>Job of %1</source>
        <translation>Auftrag von %1</translation>
    </message>
    <message>
        <source>Job: %1</source>
        <translation>Auftrag: %1</translation>
    </message>
    <message>
        <source>(cannot be used)</source>
        <translation>(nicht verwendbar)</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>Datei: %1</translation>
    </message>
    <message>
        <source>Assigned to this controller</source>
        <translation>Dieser Steuerung zugewiesen</translation>
    </message>
    <message>
        <source>Assigned to the whole line</source>
        <translation>Der ganzen Linie zugewiesen</translation>
    </message>
    <message>
        <source>State: %1</source>
        <translation>Stand: %1</translation>
    </message>
    <message>
        <source>Checked: %1</source>
        <translation>Geprüft: %1</translation>
    </message>
    <message>
        <source>Differences (controller -&gt; job):</source>
        <translation>Abweichungen (Steuerung -&gt; Auftrag):</translation>
    </message>
    <message>
        <source>Job of %1 (%2)</source>
        <translation>Auftrag von %1 (%2)</translation>
    </message>
    <message>
        <source>The setup of %1 was not saved: %2</source>
        <translation>Die Einstellungen von %1 wurden nicht gespeichert: %2</translation>
    </message>
    <message>
        <source>the controller is not online.</source>
        <translation>Die Steuerung ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>Reading the setup of %1…</source>
        <translation>Die Einstellungen von %1 werden gelesen…</translation>
    </message>
    <message>
        <source>Saved the setup of %1 as %2.</source>
        <translation>Die Einstellungen von %1 wurden als %2 gespeichert.</translation>
    </message>
    <message>
        <source>None of the chosen controllers has a job. Choose one with &quot;Job...&quot; first.</source>
        <translation>Keine der gewählten Steuerungen hat einen Auftrag. Wählen Sie zuerst einen mit „Auftrag...“.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1: the job file cannot be used, nothing will be sent: %2</source>
        <translation>%1: Die Auftragsdatei ist nicht verwendbar, es wird nichts gesendet: %2</translation>
    </message>
    <message>
        <source>%1, job &quot;%2&quot;: offline, nothing will be sent.</source>
        <translation>%1, Auftrag „%2“: nicht erreichbar, es wird nichts gesendet.</translation>
    </message>
    <message>
        <source>%1, job &quot;%2&quot;: refused, nothing will be sent: %3</source>
        <translation>%1, Auftrag „%2“: abgelehnt, es wird nichts gesendet: %3</translation>
    </message>
    <message>
        <source>%1, job &quot;%2&quot;:</source>
        <translation>%1, Auftrag „%2“:</translation>
    </message>
    <message>
        <source>matches its job already</source>
        <translation>stimmt bereits mit dem Auftrag überein</translation>
    </message>
    <message>
        <source>differs (controller -&gt; job):</source>
        <translation>weicht ab (Steuerung -&gt; Auftrag):</translation>
    </message>
    <message>
        <source>to be sent:</source>
        <translation>wird gesendet:</translation>
    </message>
    <message>
        <source>Nothing was applied.</source>
        <translation>Es wurde nichts angewendet.</translation>
    </message>
    <message>
        <source>refused: the job file cannot be used: %1</source>
        <translation>abgelehnt: Die Auftragsdatei ist nicht verwendbar: %1</translation>
    </message>
    <message>
        <source>offline, nothing was sent</source>
        <translation>nicht erreichbar, es wurde nichts gesendet</translation>
    </message>
    <message>
        <source>offline: %1</source>
        <translation>nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>refused, nothing was sent: %1</source>
        <translation>abgelehnt, es wurde nichts gesendet: %1</translation>
    </message>
    <message>
        <source>applied and verified, printing</source>
        <translation>angewendet und geprüft, druckt</translation>
    </message>
    <message>
        <source>applied and verified</source>
        <translation>angewendet und geprüft</translation>
    </message>
    <message>
        <source>differs after apply; left stopped</source>
        <translation>weicht nach dem Anwenden ab; bleibt angehalten</translation>
    </message>
    <message>
        <source>refused: %1</source>
        <translation>abgelehnt: %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Dravolink::ParmsEdit</name>
    <message>
        <source>The controller&apos;s %1 is %2 %5, outside %3 to %4 %5: it stays so unless you change it.</source>
        <translation>%1 der Steuerung ist %2 %5, außerhalb von %3 bis %4 %5: Der Wert bleibt so, solange Sie ihn nicht ändern.</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Druckparameter</translation>
    </message>
    <message>
        <source>Start delay</source>
        <translation>Startverzögerung</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Velocity</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>m/min</source>
        <translation>m/min</translation>
    </message>
    <message>
        <source>Encoder</source>
        <translation>Drehgeber</translation>
    </message>
    <message>
        <source>mm/puls</source>
        <translation>mm/Impuls</translation>
    </message>
    <message>
        <source>Print dir</source>
        <translation>Druckrichtung</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Sensor edge</source>
        <translation>Sensorflanke</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>Steigend</translation>
    </message>
    <message>
        <source>Negative</source>
        <translation>Fallend</translation>
    </message>
    <message>
        <source>Endless Print</source>
        <translation>Endlosdruck</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Print Mode</source>
        <translation>Druckmodus</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>start delay</source>
        <translation>Die Startverzögerung</translation>
    </message>
    <message>
        <source>velocity</source>
        <translation>Die Geschwindigkeit</translation>
    </message>
    <message>
        <source>The encoder resolution &quot;%1&quot; is not a decimal number. Type it in mm per pulse, for example %2. Nothing was sent.</source>
        <translation>Die Drehgeberauflösung „%1“ ist keine Dezimalzahl. Geben Sie sie in mm pro Impuls ein, zum Beispiel %2. Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>The encoder resolution %1 mm per pulse is out of range: the controller takes %2 to %3. Nothing was sent.</source>
        <translation>Die Drehgeberauflösung %1 mm pro Impuls liegt außerhalb des Bereichs: Die Steuerung nimmt %2 bis %3. Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Nothing was sent.</source>
        <translation>Es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>Dravolink::PasswordCtrl</name>
    <message>
        <source>ZT Login</source>
        <translation>ZT-Anmeldung</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Login status</source>
        <translation>Status der Anmeldung</translation>
    </message>
</context>
<context>
    <name>Dravolink::PrintFileDialog</name>
    <message>
        <source>Choose test file</source>
        <translation>Druckdatei wählen</translation>
    </message>
    <message>
        <source>ZT print files (*zt) (*.zt)</source>
        <translation>ZT-Druckdateien (*zt) (*.zt)</translation>
    </message>
</context>
<context>
    <name>Dravolink::ReasonDialog</name>
    <message>
        <source>Reason for the change</source>
        <translation>Grund der Änderung</translation>
    </message>
    <message>
        <source>&amp;Reason:</source>
        <translation>&amp;Grund:</translation>
    </message>
    <message>
        <source>The audit trail records it with the change. Nothing is sent without one.</source>
        <translation>Der Audit-Trail zeichnet ihn mit der Änderung auf. Ohne Grund wird nichts gesendet.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Dravolink::Remembered</name>
    <message>
        <source>cannot be read</source>
        <translation>kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>is damaged</source>
        <translation>ist beschädigt</translation>
    </message>
    <message>
        <source>is from a newer version of dravolink</source>
        <translation>stammt von einer neueren Version von dravolink</translation>
    </message>
    <message>
        <source>dravolink: the settings file %1 %2; starting from the defaults and leaving it as it is (--reset-settings clears it)</source>
        <translation>dravolink: Die Einstellungsdatei %1 %2; es gelten die Voreinstellungen, die Datei bleibt unverändert (--reset-settings entfernt sie)</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>keine Datei</translation>
    </message>
</context>
<context>
    <name>Dravolink::TableExport</name>
    <message>
        <source>Save as CSV</source>
        <translation>Als CSV speichern</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2</source>
        <translation>„%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>Dravolink::TrafficModel</name>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
</context>
<context>
    <name>Dravolink::TrafficText</name>
    <message numerus="yes">
        <source>late, %n bytes discarded</source>
        <translation>
            <numerusform>verspätet, %n Byte verworfen</numerusform>
            <numerusform>verspätet, %n Bytes verworfen</numerusform>
        </translation>
    </message>
    <message>
        <source>sent (failed)</source>
        <translation>gesendet (fehlgeschlagen)</translation>
    </message>
    <message>
        <source>received (failed)</source>
        <translation>empfangen (fehlgeschlagen)</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>gesendet</translation>
    </message>
    <message>
        <source>received</source>
        <translation>empfangen</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>seriell</translation>
    </message>
    <message numerus="yes">
        <source>... (%n more bytes)</source>
        <translation>
            <numerusform>... (%n weiteres Byte)</numerusform>
            <numerusform>... (%n weitere Bytes)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Dravolink::TrafficView</name>
    <message>
        <source>Save traffic</source>
        <translation>Datenverkehr speichern</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>Datenverkehr</translation>
    </message>
    <message>
        <source>Hide status polls</source>
        <translation>Statusabfragen ausblenden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copy the selected entries, or all shown, as text</source>
        <translation>Die gewählten Einträge, sonst alle angezeigten, als Text kopieren</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>Save the entries shown to a text file</source>
        <translation>Die angezeigten Einträge in einer Textdatei speichern</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Remove all entries</source>
        <translation>Alle Einträge entfernen</translation>
    </message>
    <message numerus="yes">
        <source>%n status polls hidden</source>
        <translation>
            <numerusform>%n Statusabfrage ausgeblendet</numerusform>
            <numerusform>%n Statusabfragen ausgeblendet</numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2</source>
        <translation>„%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>Dravolink::UploadProgress</name>
    <message>
        <source>Sending file...</source>
        <translation>Sende Datei...</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Fortschritt der Übertragung</translation>
    </message>
    <message>
        <source>Sending %1</source>
        <translation>Sende %1</translation>
    </message>
    <message>
        <source>%1 of %2 bytes</source>
        <translation>%1 von %2 Bytes</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::BarcodeEdit</name>
    <message>
        <source>Edit contents</source>
        <translation>Inhalt bearbeiten</translation>
    </message>
    <message>
        <source>Symbology</source>
        <translation>Symbologie</translation>
    </message>
    <message>
        <source>The contents of this barcode, %1 object %2, could not be read from the controller. Its editor was not opened.</source>
        <translation>Der Inhalt dieses Barcodes, Objekt %2 (%1), konnte nicht von der Steuerung gelesen werden. Sein Editor wurde nicht geöffnet.</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::CounterEdit</name>
    <message>
        <source>Value :</source>
        <translation>Wert:</translation>
    </message>
    <message>
        <source>Max :</source>
        <translation>Maximum:</translation>
    </message>
    <message>
        <source>Min :</source>
        <translation>Minimum:</translation>
    </message>
    <message>
        <source>Digits :</source>
        <translation>Stellen:</translation>
    </message>
    <message>
        <source>Repeats:</source>
        <translation>Wiederholungen:</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Aufwärts</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Abwärts</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Zählrichtung</translation>
    </message>
    <message>
        <source>Blanks</source>
        <translation>Leerzeichen</translation>
    </message>
    <message>
        <source>Zeros</source>
        <translation>Nullen</translation>
    </message>
    <message>
        <source>Lead in</source>
        <translation>Auffüllen mit</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>Digits</source>
        <translation>Stellen</translation>
    </message>
    <message>
        <source>Repeats</source>
        <translation>Wiederholungen</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::DateEdit</name>
    <message>
        <source>Local date</source>
        <translation>Datum der Steuerung</translation>
    </message>
    <message>
        <source>Object days offset</source>
        <translation>Versatz des Objekts in Tagen</translation>
    </message>
    <message>
        <source>Date format</source>
        <translation>Datumsformat</translation>
    </message>
    <message>
        <source>date format</source>
        <translation>Datumsformat</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::EditorDialog</name>
    <message>
        <source>Object not written</source>
        <translation>Objekt nicht geschrieben</translation>
    </message>
    <message>
        <source>The %1 cannot be sent as typed. %2 Nothing was sent.</source>
        <translation>Eingabe „%1“ kann so nicht gesendet werden. %2 Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a whole number from %2 to %3. Nothing was sent.</source>
        <translation>„%1“ muss eine ganze Zahl von %2 bis %3 sein. Es wurde nichts gesendet.</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::Form</name>
    <message>
        <source>Object active</source>
        <translation>Objekt aktiv</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::TextEdit</name>
    <message>
        <source>Text :</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>text</source>
        <translation>Text</translation>
    </message>
</context>
<context>
    <name>ObjectEdit::TimeEdit</name>
    <message>
        <source>Local time</source>
        <translation>Uhrzeit der Steuerung</translation>
    </message>
    <message>
        <source>Object time</source>
        <translation>Uhrzeit des Objekts</translation>
    </message>
    <message>
        <source>Time format</source>
        <translation>Zeitformat</translation>
    </message>
    <message>
        <source>Object time, hour</source>
        <translation>Uhrzeit des Objekts, Stunde</translation>
    </message>
    <message>
        <source>Object time, minute</source>
        <translation>Uhrzeit des Objekts, Minute</translation>
    </message>
    <message>
        <source>time format</source>
        <translation>Zeitformat</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>--%1 takes a port from 1 to 65535.</source>
        <translation>--%1 erwartet einen Port von 1 bis 65535.</translation>
    </message>
    <message>
        <source>warning: %1 can be read by other users</source>
        <translation>Warnung: %1 ist für andere Benutzer lesbar</translation>
    </message>
    <message>
        <source>Runs one ZT print controller over TCP or RS232.</source>
        <translation>Bedient eine ZT-Drucksteuerung über TCP oder RS232.</translation>
    </message>
    <message>
        <source>Send the device search to ADDR only (default: 255.255.255.255 and the broadcast address of every network).</source>
        <translation>Die Gerätesuche nur an ADDR senden (Vorgabe: 255.255.255.255 und die Broadcast-Adresse jedes Netzes).</translation>
    </message>
    <message>
        <source>UDP port of the device search (default 1600).</source>
        <translation>UDP-Port der Gerätesuche (Vorgabe 1600).</translation>
    </message>
    <message>
        <source>TCP port of the controllers (default 1500).</source>
        <translation>TCP-Port der Steuerungen (Vorgabe 1500).</translation>
    </message>
    <message>
        <source>Append every message to and from the controller to FILE.</source>
        <translation>Jede Nachricht an die Steuerung und von ihr an FILE anhängen.</translation>
    </message>
    <message>
        <source>Open the line overview at start: every controller of the line, live.</source>
        <translation>Beim Start die Linienübersicht öffnen: alle Steuerungen der Linie, laufend aktualisiert.</translation>
    </message>
    <message>
        <source>With --line: the controllers&apos; password, from the first line of FILE, instead of asking for it.</source>
        <translation>Mit --line: das Passwort der Steuerungen aus der ersten Zeile von FILE, statt danach zu fragen.</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>Unerwartetes Argument: %1</translation>
    </message>
    <message>
        <source>--broadcast takes an IPv4 address.</source>
        <translation>--broadcast erwartet eine IPv4-Adresse.</translation>
    </message>
    <message>
        <source>--password-file is for --line.</source>
        <translation>--password-file gilt nur zusammen mit --line.</translation>
    </message>
    <message>
        <source>dravolink: cannot clear the settings file %1: %2; starting from the defaults</source>
        <translation>dravolink: Die Einstellungsdatei %1 kann nicht entfernt werden: %2; es gelten die Voreinstellungen</translation>
    </message>
    <message>
        <source>dravolink: cleared the settings file %1</source>
        <translation>dravolink: Die Einstellungsdatei %1 wurde entfernt</translation>
    </message>
    <message>
        <source>dravolink: no settings file %1 to clear</source>
        <translation>dravolink: Es gibt keine Einstellungsdatei %1 zum Entfernen</translation>
    </message>
    <message>
        <source>Start from the default settings: forget the remembered transport, controller, port and window places.</source>
        <translation>Mit den Voreinstellungen beginnen: die gemerkte Verbindungsart, Steuerung, Schnittstelle und Fensterpositionen vergessen.</translation>
    </message>
    <message>
        <source>With --line: check every controller of the line against the job FILE (a .ztjob file), and remember it as the line&apos;s job.</source>
        <translation>Mit --line: jede Steuerung der Linie mit dem Auftrag FILE (einer .ztjob-Datei) vergleichen und ihn als Auftrag der Linie merken.</translation>
    </message>
    <message>
        <source>--job is for --line.</source>
        <translation>--job gilt für --line.</translation>
    </message>
    <message>
        <source>Record every change made to a controller in the audit trail FILE (default: the one chosen in Settings, else %1).</source>
        <translation>Jede Änderung an einer Steuerung im Audit-Trail FILE aufzeichnen (Vorgabe: der in den Einstellungen gewählte, sonst %1).</translation>
    </message>
    <message>
        <source>--audit-log takes a file.</source>
        <translation>--audit-log erwartet eine Datei.</translation>
    </message>
</context>
</TS>
