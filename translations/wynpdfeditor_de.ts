<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Application</name>
    <message>
        <source>Loading%1</source>
        <translation>Wird geladen%1</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>An error has occurred when trying to open: &quot;%1&quot;</source>
        <translation>Beim Öffnen von &quot;%1&quot; ist ein Fehler aufgetreten.</translation>
    </message>
</context>
<context>
    <name>ContextMenu_Page</name>
    <message>
        <source>Edit...</source>
        <translation>Bearbeiten...</translation>
    </message>
    <message>
        <source>Annotate...</source>
        <translation>Kommentieren...</translation>
    </message>
    <message>
        <source>Fill forms...</source>
        <translation>Formulare ausfüllen...</translation>
    </message>
    <message>
        <source>Manage pages...</source>
        <translation>Seiten verwalten...</translation>
    </message>
    <message>
        <source>Add page...</source>
        <translation>Seite hinzufügen...</translation>
    </message>
    <message>
        <source>Append PDF file...</source>
        <translation>PDF-Datei anhängen...</translation>
    </message>
    <message>
        <source>Remove page(s)...</source>
        <translation>Seite(n) entfernen...</translation>
    </message>
    <message>
        <source>Rotate 90 deg clockwise</source>
        <translation>90° im Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Rotate 90 deg counterclockwise</source>
        <translation>90° gegen den Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Extract...</source>
        <translation>Extrahieren...</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>CrashReport</name>
    <message>
        <source>Wynfield PDF Editor closed unexpectedly. Send the crash report?</source>
        <translation>Wynfield PDF Editor wurde unerwartet beendet. Möchten Sie den Absturzbericht senden?</translation>
    </message>
    <message>
        <source>SEND</source>
        <translation>SENDEN</translation>
    </message>
    <message>
        <source>DON&apos;T SEND</source>
        <translation>NICHT SENDEN</translation>
    </message>
</context>
<context>
    <name>Dialog_About</name>
    <message>
        <source>About program</source>
        <translation>Über das Programm</translation>
    </message>
    <message>
        <source>%1
Version %2
Made by Wynfield, %4.
PDF technology: MuPDF by Artifex Software.</source>
        <translation>%1
Version %2
Entwickelt von Wynfield, %4.
PDF-Technologie: MuPDF von Artifex Software.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Dialog_AppendFileProgress</name>
    <message>
        <source>Appending &quot;%1&quot;</source>
        <translation>&quot;%1&quot; wird angefügt</translation>
    </message>
</context>
<context>
    <name>Dialog_CreateDocumentOrPage</name>
    <message>
        <source>New Document</source>
        <translation>Neues Dokument</translation>
    </message>
    <message>
        <source>New Page</source>
        <translation>Neue Seite</translation>
    </message>
    <message>
        <source>Built in:</source>
        <translation>Vordefiniert:</translation>
    </message>
    <message>
        <source>Orientation:</source>
        <translation>Ausrichtung:</translation>
    </message>
    <message>
        <source>Number of pages:</source>
        <translation>Anzahl der Seiten:</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Dialog_CreateStamp</name>
    <message>
        <source>Enter text here</source>
        <translation>Text hier eingeben</translation>
    </message>
    <message>
        <source>Create custom stamp</source>
        <translation>Benutzerdefinierten Stempel erstellen</translation>
    </message>
    <message>
        <source>Stamp properties</source>
        <translation>Stempeleigenschaften</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>Stil:</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>IMPORT IMAGE</source>
        <translation>BILD IMPORTIEREN</translation>
    </message>
    <message>
        <source>ADD</source>
        <translation>HINZUFÜGEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Dialog_DocumentProperties</name>
    <message>
        <source>Created:</source>
        <translation>Erstellt:</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation>Dateigröße:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Page Size:</source>
        <translation>Seitengröße:</translation>
    </message>
    <message>
        <source>Producer:</source>
        <translation>PDF-Produzent:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Seiten:</translation>
    </message>
    <message>
        <source>Application:</source>
        <translation>Anwendung:</translation>
    </message>
    <message>
        <source>Document Proprties</source>
        <translation>Dokumenteigenschaften</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation>Thema:</translation>
    </message>
    <message>
        <source>Keywords:</source>
        <translation>Stichwörter:</translation>
    </message>
    <message>
        <source>Author:</source>
        <translation>Autor:</translation>
    </message>
    <message>
        <source>Click to show file in folder...</source>
        <translation>Klicken, um die Datei im Ordner anzuzeigen...</translation>
    </message>
    <message>
        <source>various</source>
        <translation>unterschiedlich</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>change security settings</source>
        <translation>Sicherheitseinstellungen ändern</translation>
    </message>
    <message>
        <source>File is protected (%1):</source>
        <translation>Die Datei ist geschützt (%1):</translation>
    </message>
    <message>
        <source>File is not protected (%1)</source>
        <translation>Die Datei ist nicht geschützt (%1)</translation>
    </message>
    <message>
        <source>There are unsaved changes. Do you want to save it?</source>
        <translation>Es gibt nicht gespeicherte Änderungen. Möchten Sie sie speichern?</translation>
    </message>
    <message>
        <source>Save changes?</source>
        <translation>Änderungen speichern?</translation>
    </message>
    <message>
        <source>DISCARD</source>
        <translation>VERWERFEN</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>SPEICHERN</translation>
    </message>
</context>
<context>
    <name>Dialog_Extract</name>
    <message>
        <source>Extract selected pages as...</source>
        <translation>Ausgewählte Seiten extrahieren als...</translation>
    </message>
    <message>
        <source>%1_page_%2</source>
        <translation>%1_Seite_%2</translation>
    </message>
    <message>
        <source>%1_pages_%2</source>
        <translation>%1_Seiten_%2</translation>
    </message>
    <message>
        <source>%1_extracted_pages</source>
        <translation>%1_extrahierte_Seiten</translation>
    </message>
</context>
<context>
    <name>Dialog_ExtractDone</name>
    <message>
        <source>Selected pages are extracted into &quot;%1&quot;</source>
        <translation>Die ausgewählten Seiten wurden nach „%1“ extrahiert</translation>
    </message>
    <message>
        <source>Extract pages done!</source>
        <translation>Seiten extrahiert!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>OPEN AND EDIT</source>
        <translation>ÖFFNEN UND BEARBEITEN</translation>
    </message>
</context>
<context>
    <name>Dialog_FileChangedOnDisk</name>
    <message>
        <source>&quot;%1&quot; was changed by another program since it was opened here. Saving over it loses that program&apos;s version.</source>
        <translation>&quot;%1&quot; wurde von einem anderen Programm geändert, seit es hier geöffnet wurde. Beim Speichern darüber geht die Fassung des anderen Programms verloren.</translation>
    </message>
    <message>
        <source>File changed on disk</source>
        <translation>Datei auf dem Datenträger geändert</translation>
    </message>
    <message>
        <source>OVERWRITE</source>
        <translation>ÜBERSCHREIBEN</translation>
    </message>
    <message>
        <source>SAVE AS</source>
        <translation>SPEICHERN UNTER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
</context>
<context>
    <name>Dialog_IncompleteFile</name>
    <message>
        <source>&quot;%1&quot; is damaged: not all of it could be read.</source>
        <translation>&quot;%1&quot; ist beschädigt: Es konnte nicht alles daraus gelesen werden.</translation>
    </message>
    <message>
        <source>Only %1 of its %2 pages could be read.</source>
        <translation>Nur %1 seiner %2 Seiten konnten gelesen werden.</translation>
    </message>
    <message>
        <source>Saving over it would lose what could not be read. Save the document under another name; the file stays as it is.</source>
        <translation>Beim Speichern darüber ginge verloren, was nicht gelesen werden konnte. Speichern Sie das Dokument unter einem anderen Namen; die Datei bleibt, wie sie ist.</translation>
    </message>
    <message>
        <source>File not read whole</source>
        <translation>Datei nicht vollständig gelesen</translation>
    </message>
    <message>
        <source>SAVE AS</source>
        <translation>SPEICHERN UNTER</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
</context>
<context>
    <name>Dialog_LoadFileErrors</name>
    <message>
        <source>https://wynfield.example/support</source>
        <translation>https://wynfield.example/support</translation>
    </message>
    <message>
        <source>There are errors detected while loading content on pages: %1.</source>
        <translation>Beim Laden des Inhalts der Seiten %1 wurden Fehler festgestellt.</translation>
    </message>
    <message>
        <source>Content editing for these pages is disabled.</source>
        <translation>Die Bearbeitung des Inhalts dieser Seiten ist deaktiviert.</translation>
    </message>
    <message>
        <source>Please help us fix this probelm, contact %1.</source>
        <translation>Bitte helfen Sie uns, dieses Problem zu beheben, und wenden Sie sich an %1.</translation>
    </message>
    <message>
        <source>support team</source>
        <translation>unser Support-Team</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Only %1 of the %2 pages of this file could be read: the file is damaged.</source>
        <translation>Nur %1 der %2 Seiten dieser Datei konnten gelesen werden: Die Datei ist beschädigt.</translation>
    </message>
    <message>
        <source>Saving over the file would lose the pages that could not be read. Save the document under another name to keep it.</source>
        <translation>Beim Speichern über die Datei gingen die Seiten verloren, die nicht gelesen werden konnten. Speichern Sie das Dokument unter einem anderen Namen, um es zu behalten.</translation>
    </message>
    <message>
        <source>This file was damaged and has been repaired.</source>
        <translation>Diese Datei war beschädigt und wurde repariert.</translation>
    </message>
    <message>
        <source>All of it could be read. Saving writes the repaired file.</source>
        <translation>Sie konnte ganz gelesen werden. Beim Speichern wird die reparierte Datei geschrieben.</translation>
    </message>
</context>
<context>
    <name>Dialog_LoadFileProgress</name>
    <message>
        <source>Loading &quot;%1&quot;</source>
        <translation>&quot;%1&quot; wird geladen</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Finish saving ...</source>
        <translation>Speichern wird abgeschlossen ...</translation>
    </message>
    <message>
        <source>Read file from disk ...</source>
        <translation>Datei wird gelesen ...</translation>
    </message>
    <message>
        <source>Check PDF document (page %1 of %2) ...</source>
        <translation>PDF-Dokument wird geprüft (Seite %1 von %2) ...</translation>
    </message>
    <message>
        <source>Finish loading ...</source>
        <translation>Laden wird abgeschlossen ...</translation>
    </message>
</context>
<context>
    <name>Dialog_PagesProgress</name>
    <message>
        <source>Changing pages</source>
        <translation>Seiten werden geändert</translation>
    </message>
    <message>
        <source>Page %1 of %2 ...</source>
        <translation>Seite %1 von %2 ...</translation>
    </message>
</context>
<context>
    <name>Dialog_Password</name>
    <message>
        <source>Valid password</source>
        <translation>Gültiges Kennwort</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Ungültiges Kennwort</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>READ ONLY</source>
        <translation>NUR LESEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>File &quot;%1&quot; is protected for reading. Please enter correct password to open document:</source>
        <translation>Die Datei &quot;%1&quot; ist lesegeschützt. Bitte geben Sie das richtige Kennwort ein, um das Dokument zu öffnen:</translation>
    </message>
    <message>
        <source>Document has Owner password. Please enter password to unlock modifying of &quot;%1&quot;:</source>
        <translation>Das Dokument hat ein Besitzerkennwort. Bitte geben Sie das Kennwort ein, um die Bearbeitung von &quot;%1&quot; freizugeben:</translation>
    </message>
</context>
<context>
    <name>Dialog_RegisterAppAsDefault</name>
    <message>
        <source>%1 is not currently your default app to process &quot;%2&quot; files. Would you like to make it default?</source>
        <translation>%1 ist derzeit nicht Ihre Standard-App für „%2“-Dateien. Möchten Sie sie als Standard festlegen?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>JA</translation>
    </message>
    <message>
        <source>Always perform this check when starting.</source>
        <translation>Diese Prüfung bei jedem Start durchführen.</translation>
    </message>
</context>
<context>
    <name>Dialog_RegisterAppAsDefault_Win8+</name>
    <message>
        <source>%1 is not currently your default app to process &quot;%2&quot; files.</source>
        <translation>%1 ist derzeit nicht Ihre Standard-App für „%2“-Dateien.</translation>
    </message>
    <message>
        <source>LEARN MORE</source>
        <translation>MEHR ERFAHREN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Always perform this check when starting.</source>
        <translation>Diese Prüfung bei jedem Start durchführen.</translation>
    </message>
</context>
<context>
    <name>Dialog_RemovePage</name>
    <message numerus="yes">
        <source>Are you really want to remove %n page(s)?</source>
        <translation>
            <numerusform>Möchten Sie wirklich %n Seite entfernen?</numerusform>
            <numerusform>Möchten Sie wirklich %n Seiten entfernen?</numerusform>
        </translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>LÖSCHEN</translation>
    </message>
</context>
<context>
    <name>Dialog_SaveFileErrors</name>
    <message>
        <source>There are errors detected while applying changes on pages: %1. There is a chance that the saved file is corrupt.</source>
        <translation>Beim Übernehmen der Änderungen auf den Seiten %1 wurden Fehler festgestellt. Die gespeicherte Datei ist möglicherweise beschädigt.</translation>
    </message>
    <message>
        <source>Help us fix this probelm, contact %1</source>
        <translation>Helfen Sie uns, dieses Problem zu beheben, und wenden Sie sich an %1</translation>
    </message>
    <message>
        <source>support team</source>
        <translation>unser Support-Team</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>To prevent data loss we strongly recommend you to select unique file name!</source>
        <translation>Um Datenverlust zu vermeiden, empfehlen wir dringend, einen neuen Dateinamen zu wählen!</translation>
    </message>
    <message>
        <source>REPLACE EXISTING</source>
        <translation>VORHANDENE ERSETZEN</translation>
    </message>
    <message>
        <source>SELECT NEW FILE NAME</source>
        <translation>NEUEN DATEINAMEN WÄHLEN</translation>
    </message>
</context>
<context>
    <name>Dialog_SaveFileProgress</name>
    <message>
        <source>Saving &quot;%1&quot;</source>
        <translation>&quot;%1&quot; wird gespeichert</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Write changes to disk ...</source>
        <translation>Änderungen werden auf den Datenträger geschrieben ...</translation>
    </message>
</context>
<context>
    <name>Dialog_Security</name>
    <message>
        <source>Protect</source>
        <translation>Schützen</translation>
    </message>
    <message>
        <source>Password required to Open Document</source>
        <translation>Kennwort zum Öffnen des Dokuments erforderlich</translation>
    </message>
    <message>
        <source>Password required to Edit document/ Change Security</source>
        <translation>Kennwort zum Bearbeiten des Dokuments/Ändern der Sicherheit erforderlich</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>don&apos;t change</source>
        <translation>nicht ändern</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Kennwort eingeben</translation>
    </message>
</context>
<context>
    <name>Dialog_Settings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>annotation&apos;s author</source>
        <translation>Autor der Kommentare</translation>
    </message>
    <message>
        <source>Deafult zoom:</source>
        <translation>Standardzoom:</translation>
    </message>
    <message>
        <source>Default page layout:</source>
        <translation>Standard-Seitenlayout:</translation>
    </message>
    <message>
        <source>Single column</source>
        <translation>Einspaltig</translation>
    </message>
    <message>
        <source>Facing</source>
        <translation>Doppelseite</translation>
    </message>
    <message>
        <source>Current version: %1</source>
        <translation>Aktuelle Version: %1</translation>
    </message>
    <message>
        <source>Check for the updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Send anonymous usage stats</source>
        <translation>Anonyme Nutzungsstatistiken senden</translation>
    </message>
    <message>
        <source>Use %1 to open all pdf files</source>
        <translation>%1 zum Öffnen aller PDF-Dateien verwenden</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Dialog_UpdateAvailable</name>
    <message>
        <source>New version of the program is available: &lt;b&gt;%1&lt;/b&gt;.</source>
        <translation>Eine neue Version des Programms ist verfügbar: &lt;b&gt;%1&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Read about</source>
        <translation>Lesen Sie mehr über die</translation>
    </message>
    <message>
        <source>new features</source>
        <translation>neuen Funktionen</translation>
    </message>
    <message>
        <source>Update available!</source>
        <translation>Update verfügbar!</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>DOWNLOAD</source>
        <translation>HERUNTERLADEN</translation>
    </message>
</context>
<context>
    <name>Enumerator_PageOrientation</name>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Hochformat</translation>
    </message>
</context>
<context>
    <name>Enumerator_PageSize</name>
    <message>
        <source>A0</source>
        <translation>A0</translation>
    </message>
    <message>
        <source>A1</source>
        <translation>A1</translation>
    </message>
    <message>
        <source>A2</source>
        <translation>A2</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A5</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>A6</source>
        <translation>A6</translation>
    </message>
    <message>
        <source>A7</source>
        <translation>A7</translation>
    </message>
    <message>
        <source>A8</source>
        <translation>A8</translation>
    </message>
    <message>
        <source>A9</source>
        <translation>A9</translation>
    </message>
    <message>
        <source>A10</source>
        <translation>A10</translation>
    </message>
    <message>
        <source>A3 Extra</source>
        <translation>A3 Extra</translation>
    </message>
    <message>
        <source>A4 Small</source>
        <translation>A4 Klein</translation>
    </message>
    <message>
        <source>A4 Extra</source>
        <translation>A4 Extra</translation>
    </message>
    <message>
        <source>A4 Plus</source>
        <translation>A4 Plus</translation>
    </message>
    <message>
        <source>A5 Extra</source>
        <translation>A5 Extra</translation>
    </message>
    <message>
        <source>Letter</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Ledger</source>
        <translation>Ledger</translation>
    </message>
    <message>
        <source>Legal</source>
        <translation>Legal</translation>
    </message>
    <message>
        <source>ISO B3</source>
        <translation>ISO B3</translation>
    </message>
    <message>
        <source>ISO B4</source>
        <translation>ISO B4</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B6</source>
        <translation>ISO B6</translation>
    </message>
    <message>
        <source>Jis B3</source>
        <translation>JIS B3</translation>
    </message>
    <message>
        <source>Jis B4</source>
        <translation>JIS B4</translation>
    </message>
    <message>
        <source>Jis B5</source>
        <translation>JIS B5</translation>
    </message>
    <message>
        <source>Jis B6</source>
        <translation>JIS B6</translation>
    </message>
    <message>
        <source>C5E</source>
        <translation>C5E</translation>
    </message>
    <message>
        <source>Comm10E</source>
        <translation>Comm10E</translation>
    </message>
    <message>
        <source>DLE</source>
        <translation>DLE</translation>
    </message>
    <message>
        <source>Folio</source>
        <translation>Folio</translation>
    </message>
    <message>
        <source>Tabloid</source>
        <translation>Tabloid</translation>
    </message>
    <message>
        <source>Tabloid Extra</source>
        <translation>Tabloid Extra</translation>
    </message>
    <message>
        <source>AnsiA (Letter)</source>
        <translation>AnsiA (Letter)</translation>
    </message>
    <message>
        <source>AnsiB (Ledger)</source>
        <translation>AnsiB (Ledger)</translation>
    </message>
    <message>
        <source>AnsiC</source>
        <translation>AnsiC</translation>
    </message>
    <message>
        <source>AnsiD</source>
        <translation>AnsiD</translation>
    </message>
    <message>
        <source>AnsiE</source>
        <translation>AnsiE</translation>
    </message>
</context>
<context>
    <name>Enumerator_Unit</name>
    <message numerus="yes">
        <source>%n mm</source>
        <translation>
            <numerusform>%n mm</numerusform>
            <numerusform>%n mm</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n pt</source>
        <translation>
            <numerusform>%n pt</numerusform>
            <numerusform>%n pt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n in</source>
        <translation>
            <numerusform>%n Zoll</numerusform>
            <numerusform>%n Zoll</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picas</source>
        <translation>
            <numerusform>%n Pica</numerusform>
            <numerusform>%n Picas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n didots</source>
        <translation>
            <numerusform>%n Didot-Punkt</numerusform>
            <numerusform>%n Didot-Punkte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ciceros</source>
        <translation>
            <numerusform>%n Cicero</numerusform>
            <numerusform>%n Cicero</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Enumerator_Zoom</name>
    <message>
        <source>Fit width</source>
        <translation>Breite anpassen</translation>
    </message>
    <message>
        <source>Fit height</source>
        <translation>Höhe anpassen</translation>
    </message>
    <message>
        <source>Fit page</source>
        <translation>Ganze Seite</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>This type of encryption is not supported yet: %1</source>
        <translation>Diese Art der Verschlüsselung wird noch nicht unterstützt: %1</translation>
    </message>
    <message>
        <source>An error has occured while trying to paste objects from clipboard</source>
        <translation>Beim Einfügen von Objekten aus der Zwischenablage ist ein Fehler aufgetreten</translation>
    </message>
    <message>
        <source>An error has occurred when trying to create new document</source>
        <translation>Beim Erstellen eines neuen Dokuments ist ein Fehler aufgetreten</translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;. File not exists.</source>
        <translation>Beim Öffnen von &quot;%1&quot; ist ein Fehler aufgetreten. Die Datei existiert nicht.</translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;. File is not a valid pdf file.</source>
        <translation>Beim Öffnen von &quot;%1&quot; ist ein Fehler aufgetreten. Die Datei ist keine gültige PDF-Datei.</translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;</source>
        <translation>Beim Öffnen von &quot;%1&quot; ist ein Fehler aufgetreten</translation>
    </message>
    <message>
        <source>Can&apos;t save file: &quot;%1&quot;</source>
        <translation>Datei kann nicht gespeichert werden: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
    <message>
        <source>Search failed.</source>
        <translation>Die Suche ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Create %1 failed</source>
        <translation>Erstellen von %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Can&apos;t insert image here</source>
        <translation>Das Bild kann hier nicht eingefügt werden</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>Image Files (*.png *.jpg *.jpeg)</source>
        <translation>Bilddateien (*.png *.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>Save changes to %1 ?</source>
        <translation>Änderungen an %1 speichern?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another tab. Close it there, or choose another name.</source>
        <translation>&quot;%1&quot; ist in einem anderen Tab geöffnet. Schließen Sie die Datei dort oder wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>JA</translation>
    </message>
    <message>
        <source>Print &quot;%1&quot; to file...</source>
        <translation>&quot;%1&quot; in Datei drucken...</translation>
    </message>
    <message>
        <source>PostScript Files (*.ps)</source>
        <translation>PostScript-Dateien (*.ps)</translation>
    </message>
    <message>
        <source>Open image file failed (errcode: %1, context: %2).</source>
        <translation>Öffnen der Bilddatei fehlgeschlagen (Fehlercode: %1, Kontext: %2).</translation>
    </message>
    <message>
        <source>Add image...</source>
        <translation>Bild hinzufügen...</translation>
    </message>
    <message>
        <source>PDF Files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
    <message>
        <source>Open PDF file(s)...</source>
        <translation>PDF-Datei(en) öffnen...</translation>
    </message>
    <message>
        <source>Append PDF file...</source>
        <translation>PDF-Datei anhängen...</translation>
    </message>
    <message>
        <source>Save PDF file &quot;%1&quot; as...</source>
        <translation>PDF-Datei „%1“ speichern unter...</translation>
    </message>
</context>
<context>
    <name>MainWindow_Annots</name>
    <message>
        <source>Page %1</source>
        <translation>Seite %1</translation>
    </message>
    <message>
        <source>Annotations</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Delete annotation</source>
        <translation>Kommentar löschen</translation>
    </message>
    <message>
        <source>Delete all annotations from page</source>
        <translation>Alle Kommentare der Seite löschen</translation>
    </message>
    <message>
        <source>Expand all</source>
        <translation>Alle ausklappen</translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translation>Alle einklappen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this annotation?</source>
        <translation>Möchten Sie diesen Kommentar wirklich löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete all annotations from %1?</source>
        <translation>Möchten Sie wirklich alle Kommentare von %1 löschen?</translation>
    </message>
    <message numerus="yes">
        <source>%n annotation(s) will be deleted, %1 of them not shown in the list.</source>
        <translation>
            <numerusform>%n Kommentar wird gelöscht, davon %1 nicht in der Liste angezeigt.</numerusform>
            <numerusform>%n Kommentare werden gelöscht, davon %1 nicht in der Liste angezeigt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n annotation(s) will be deleted.</source>
        <translation>
            <numerusform>%n Kommentar wird gelöscht.</numerusform>
            <numerusform>%n Kommentare werden gelöscht.</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete annotation confirmatoin</source>
        <translation>Löschen des Kommentars bestätigen</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>MainWindow_Bookmarks</name>
    <message>
        <source>New bookmark</source>
        <translation>Neues Lesezeichen</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Add new bookmark</source>
        <translation>Neues Lesezeichen hinzufügen</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>This operation can not be undone.
Are you sure you want to remove bookmark &quot;%1&quot; with all child bookmarks?</source>
        <translation>Dieser Vorgang kann nicht rückgängig gemacht werden.
Möchten Sie das Lesezeichen &quot;%1&quot; mit allen untergeordneten Lesezeichen wirklich entfernen?</translation>
    </message>
    <message>
        <source>This operation can not be undone.
Are you sure you want to remove bookmark &quot;%1&quot;?</source>
        <translation>Dieser Vorgang kann nicht rückgängig gemacht werden.
Möchten Sie das Lesezeichen &quot;%1&quot; wirklich entfernen?</translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation>Lesezeichen entfernen</translation>
    </message>
    <message>
        <source>Are you sure you want to set the bookmark destination as the current page?</source>
        <translation>Möchten Sie die aktuelle Seite wirklich als Ziel des Lesezeichens festlegen?</translation>
    </message>
    <message>
        <source>Update destination confirmation</source>
        <translation>Ziel aktualisieren bestätigen</translation>
    </message>
    <message>
        <source>Delete bookmark</source>
        <translation>Lesezeichen löschen</translation>
    </message>
    <message>
        <source>Rename bookmark</source>
        <translation>Lesezeichen umbenennen</translation>
    </message>
    <message>
        <source>Update destination</source>
        <translation>Ziel aktualisieren</translation>
    </message>
    <message>
        <source>Add bookmark</source>
        <translation>Lesezeichen hinzufügen</translation>
    </message>
    <message>
        <source>Add child</source>
        <translation>Untergeordnetes hinzufügen</translation>
    </message>
    <message>
        <source>Expand all bookmarks</source>
        <translation>Alle Lesezeichen ausklappen</translation>
    </message>
    <message>
        <source>Collapse all bookmarks</source>
        <translation>Alle Lesezeichen einklappen</translation>
    </message>
</context>
<context>
    <name>MainWindow_FormattingPopup</name>
    <message>
        <source>Highlight</source>
        <translation>Hervorheben</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstreichen</translation>
    </message>
    <message>
        <source>Strikeout</source>
        <translation>Durchstreichen</translation>
    </message>
</context>
<context>
    <name>MainWindow_FormsTool</name>
    <message>
        <source>Forms tool</source>
        <translation>Formularwerkzeug</translation>
    </message>
    <message>
        <source>Highlight form fields</source>
        <translation>Formularfelder hervorheben</translation>
    </message>
    <message>
        <source>Highlight required fields</source>
        <translation>Pflichtfelder hervorheben</translation>
    </message>
</context>
<context>
    <name>MainWindow_Intro</name>
    <message>
        <source>Hint</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Skip intro</source>
        <translation>Einführung überspringen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Thank you for choosing Wynfield PDF Editor!</source>
        <translation>Vielen Dank, dass Sie sich für Wynfield PDF Editor entschieden haben!</translation>
    </message>
    <message>
        <source>Start To Use</source>
        <translation>Jetzt loslegen</translation>
    </message>
    <message>
        <source>In &lt;b&gt;Edit&lt;/b&gt; mode you can add or edit text, images, shapes, move and resize exisiting objects. All added objects will be a &lt;b&gt;printable&lt;/b&gt; part of the original document.</source>
        <translation>Im Modus &lt;b&gt;Bearbeiten&lt;/b&gt; können Sie Text, Bilder und Formen hinzufügen oder bearbeiten sowie vorhandene Objekte verschieben und in der Größe ändern. Alle hinzugefügten Objekte werden ein &lt;b&gt;druckbarer&lt;/b&gt; Teil des ursprünglichen Dokuments.</translation>
    </message>
    <message>
        <source>In &lt;b&gt;Annotate&lt;/b&gt; mode you can add non-printable annotations: add comments and highlight text, draw, add stamps and sticky notes.</source>
        <translation>Im Modus &lt;b&gt;Kommentieren&lt;/b&gt; fügen Sie nicht druckbare Anmerkungen hinzu: Kommentare und Texthervorhebungen, Zeichnungen, Stempel und Notizzettel.</translation>
    </message>
    <message>
        <source>In &lt;b&gt;Manage pages&lt;/b&gt; mode you can add, delete, rotate and extract pages. You can also merge PDFs into a single document.</source>
        <translation>Im Modus &lt;b&gt;Seiten verwalten&lt;/b&gt; können Sie Seiten hinzufügen, löschen, drehen und extrahieren. Sie können auch mehrere PDFs zu einem Dokument zusammenführen.</translation>
    </message>
    <message>
        <source>In &lt;b&gt;Fill in forms&lt;/b&gt; mode you fill-in existing forms.&lt;br&gt;*Available only when forms are present in the document.</source>
        <translation>Im Modus &lt;b&gt;Formulare ausfüllen&lt;/b&gt; füllen Sie vorhandene Formulare aus.&lt;br&gt;*Nur verfügbar, wenn das Dokument Formulare enthält.</translation>
    </message>
</context>
<context>
    <name>MainWindow_LeftSideBar</name>
    <message>
        <source>Sample text</source>
        <translation>Beispieltext</translation>
    </message>
    <message>
        <source>Collapse side bar</source>
        <translation>Seitenleiste einklappen</translation>
    </message>
    <message>
        <source>Expand side bar</source>
        <translation>Seitenleiste ausklappen</translation>
    </message>
    <message>
        <source>Hand tool</source>
        <translation>Handwerkzeug</translation>
    </message>
    <message>
        <source>Select tool</source>
        <translation>Auswahlwerkzeug</translation>
    </message>
    <message>
        <source>Edit text</source>
        <translation>Text bearbeiten</translation>
    </message>
    <message>
        <source>Add image</source>
        <translation>Bild hinzufügen</translation>
    </message>
    <message>
        <source>Add rectangle</source>
        <translation>Rechteck hinzufügen</translation>
    </message>
    <message>
        <source>Add circle</source>
        <translation>Kreis hinzufügen</translation>
    </message>
    <message>
        <source>Add line</source>
        <translation>Linie hinzufügen</translation>
    </message>
    <message>
        <source>Add arrow</source>
        <translation>Pfeil hinzufügen</translation>
    </message>
    <message>
        <source>Add typewriter</source>
        <translation>Schreibmaschinentext hinzufügen</translation>
    </message>
    <message>
        <source>Manage Stamps</source>
        <translation>Stempel verwalten</translation>
    </message>
    <message>
        <source>Add sticky note</source>
        <translation>Haftnotiz hinzufügen</translation>
    </message>
    <message>
        <source>Highlight area</source>
        <translation>Bereich hervorheben</translation>
    </message>
    <message>
        <source>Highlight text</source>
        <translation>Text hervorheben</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Unterstreichen</translation>
    </message>
    <message>
        <source>Strikeout</source>
        <translation>Durchstreichen</translation>
    </message>
    <message>
        <source>Wavy underline</source>
        <translation>Wellenlinie unterstreichen</translation>
    </message>
    <message>
        <source>Pencil tool</source>
        <translation>Stiftwerkzeug</translation>
    </message>
    <message>
        <source>Eraser tool</source>
        <translation>Radiergummi</translation>
    </message>
</context>
<context>
    <name>MainWindow_ManagePages_ToolBar</name>
    <message>
        <source>Add page</source>
        <translation>Seite hinzufügen</translation>
    </message>
    <message>
        <source>Append file</source>
        <translation>Datei anhängen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>Extrahieren</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
</context>
<context>
    <name>MainWindow_MenuBar</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>New...</source>
        <translation>Neu...</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>Document properties...</source>
        <translation>Dokumenteigenschaften...</translation>
    </message>
    <message>
        <source>Secutity options...</source>
        <translation>Sicherheitsoptionen...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Image...</source>
        <translation>Bild...</translation>
    </message>
    <message>
        <source>Stamp...</source>
        <translation>Stempel...</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>Add page...</source>
        <translation>Seite hinzufügen...</translation>
    </message>
    <message>
        <source>Rotate clockwise</source>
        <translation>Im Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Rotate counter-clockwise</source>
        <translation>Gegen den Uhrzeigersinn drehen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Show intro</source>
        <translation>Einführung anzeigen</translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation>Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>MainWindow_ObjectProperties</name>
    <message>
        <source>No color</source>
        <translation>Keine Farbe</translation>
    </message>
    <message>
        <source>Place here document meta info or hint about hand tool behavior</source>
        <translation>Hier Metainformationen zum Dokument oder einen Hinweis zur Funktionsweise des Handwerkzeugs einfügen</translation>
    </message>
    <message>
        <source>Select tool</source>
        <translation>Auswahlwerkzeug</translation>
    </message>
    <message>
        <source>Edit text</source>
        <translation>Text bearbeiten</translation>
    </message>
    <message>
        <source>Add image</source>
        <translation>Bild hinzufügen</translation>
    </message>
    <message>
        <source>New rectangle</source>
        <translation>Neues Rechteck</translation>
    </message>
    <message>
        <source>New circle</source>
        <translation>Neuer Kreis</translation>
    </message>
    <message>
        <source>New line</source>
        <translation>Neue Linie</translation>
    </message>
    <message>
        <source>New Arrow</source>
        <translation>Neuer Pfeil</translation>
    </message>
    <message>
        <source>New typewriter</source>
        <translation>Neuer Schreibmaschinentext</translation>
    </message>
    <message>
        <source>New sticky note</source>
        <translation>Neue Notiz</translation>
    </message>
    <message>
        <source>New area highlight</source>
        <translation>Neue Bereichsmarkierung</translation>
    </message>
    <message>
        <source>New text highlight</source>
        <translation>Neue Textmarkierung</translation>
    </message>
    <message>
        <source>New underline</source>
        <translation>Neue Unterstreichung</translation>
    </message>
    <message>
        <source>New strikeout</source>
        <translation>Neue Durchstreichung</translation>
    </message>
    <message>
        <source>New wavy underline</source>
        <translation>Neue Wellenlinien-Unterstreichung</translation>
    </message>
    <message>
        <source>Pencil tool</source>
        <translation>Stiftwerkzeug</translation>
    </message>
    <message>
        <source>Eraser tool</source>
        <translation>Radiergummi</translation>
    </message>
    <message>
        <source>Hand tool</source>
        <translation>Handwerkzeug</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Start typing to filter fonts</source>
        <translation>Geben Sie Text ein, um Schriftarten zu filtern</translation>
    </message>
    <message>
        <source>Text properties</source>
        <translation>Texteigenschaften</translation>
    </message>
    <message>
        <source>Typewriter properties</source>
        <translation>Schreibmaschinen-Eigenschaften</translation>
    </message>
    <message>
        <source>Image properties</source>
        <translation>Bildeigenschaften</translation>
    </message>
    <message>
        <source>Pencil properties</source>
        <translation>Stifteigenschaften</translation>
    </message>
    <message>
        <source>Stamp properties</source>
        <translation>Stempeleigenschaften</translation>
    </message>
    <message>
        <source>Sticky note properties</source>
        <translation>Notizzettel-Eigenschaften</translation>
    </message>
    <message>
        <source>Highlight properties</source>
        <translation>Hervorhebungseigenschaften</translation>
    </message>
    <message>
        <source>Text markup properties</source>
        <translation>Textmarkierungseigenschaften</translation>
    </message>
    <message>
        <source>Line properties</source>
        <translation>Linieneigenschaften</translation>
    </message>
    <message>
        <source>Arrow properties</source>
        <translation>Pfeileigenschaften</translation>
    </message>
    <message>
        <source>Shape properties</source>
        <translation>Formeigenschaften</translation>
    </message>
    <message>
        <source>Select object to view properties or click a button in the left to add new object</source>
        <translation>Wählen Sie ein Objekt aus, um seine Eigenschaften zu sehen, oder klicken Sie links auf eine Schaltfläche, um ein neues Objekt hinzuzufügen</translation>
    </message>
    <message>
        <source>Select an image in open file dialog</source>
        <translation>Wählen Sie im Dialog zum Öffnen ein Bild aus</translation>
    </message>
    <message>
        <source>Select annot to view properties or click a button in the left to add new annot</source>
        <translation>Wählen Sie eine Anmerkung aus, um ihre Eigenschaften zu sehen, oder klicken Sie links auf eine Schaltfläche, um eine neue Anmerkung hinzuzufügen</translation>
    </message>
    <message>
        <source>Type text here</source>
        <translation>Text hier eingeben</translation>
    </message>
    <message>
        <source>many</source>
        <translation>mehrere</translation>
    </message>
    <message>
        <source>pt</source>
        <translation>pt</translation>
    </message>
    <message>
        <source>Stroke:</source>
        <translation>Linie:</translation>
    </message>
    <message>
        <source>Fill:</source>
        <translation>Füllung:</translation>
    </message>
    <message>
        <source>Opacity:</source>
        <translation>Deckkraft:</translation>
    </message>
    <message>
        <source>Arrangement:</source>
        <translation>Anordnung:</translation>
    </message>
    <message>
        <source>Selected: %1</source>
        <translation>Ausgewählt: %1</translation>
    </message>
    <message>
        <source>Move forwards</source>
        <translation>Nach vorne</translation>
    </message>
    <message>
        <source>Move backwards</source>
        <translation>Nach hinten</translation>
    </message>
    <message>
        <source>Move selected object forwards</source>
        <translation>Ausgewähltes Objekt nach vorne verschieben</translation>
    </message>
    <message>
        <source>Move selected object backwards</source>
        <translation>Ausgewähltes Objekt nach hinten verschieben</translation>
    </message>
</context>
<context>
    <name>MainWindow_Search</name>
    <message>
        <source>Wynfield PDF Editor</source>
        <translation>Wynfield PDF Editor</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Searching (page %1 of %2)...</source>
        <translation>Suche (Seite %1 von %2)...</translation>
    </message>
    <message>
        <source>&lt;b&gt;Page %1&lt;/b&gt;&lt;br&gt;%2</source>
        <translation>&lt;b&gt;Seite %1&lt;/b&gt;&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Search in progress...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>No results found</source>
        <translation>Keine Ergebnisse gefunden</translation>
    </message>
    <message numerus="yes">
        <source>Results: %n</source>
        <translation>
            <numerusform>Ergebnisse: %n</numerusform>
            <numerusform>Ergebnisse: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Search in document</source>
        <translation>Im Dokument suchen</translation>
    </message>
    <message>
        <source>Search words or phrase</source>
        <translation>Suchbegriff eingeben</translation>
    </message>
    <message>
        <source>Match case</source>
        <translation>Groß-/Kleinschreibung</translation>
    </message>
    <message>
        <source>Match case in search results</source>
        <translation>Groß-/Kleinschreibung in den Suchergebnissen beachten</translation>
    </message>
    <message>
        <source>Whole words only</source>
        <translation>Nur ganze Wörter</translation>
    </message>
    <message>
        <source>Search whole words instances</source>
        <translation>Nur nach ganzen Wörtern suchen</translation>
    </message>
</context>
<context>
    <name>MainWindow_StampsTool</name>
    <message>
        <source>Accepted</source>
        <translation>Akzeptiert</translation>
    </message>
    <message>
        <source>Disclaim</source>
        <translation>Zurückgewiesen</translation>
    </message>
    <message>
        <source>Withdraw</source>
        <translation>Zurückgezogen</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Privat</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>For Comments</source>
        <translation>Zur Kommentierung</translation>
    </message>
    <message>
        <source>Forbidden</source>
        <translation>Verboten</translation>
    </message>
    <message>
        <source>Select image for stamp</source>
        <translation>Bild für Stempel auswählen</translation>
    </message>
    <message>
        <source>Sorry, the stamps could not be saved!
File:%1</source>
        <translation>Die Stempel konnten leider nicht gespeichert werden!
Datei:%1</translation>
    </message>
    <message>
        <source>Stamps</source>
        <translation>Stempel</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>Add new stamp</source>
        <translation>Neuen Stempel hinzufügen</translation>
    </message>
    <message>
        <source>Sorry, this stamp could not be added!</source>
        <translation>Dieser Stempel konnte leider nicht hinzugefügt werden!</translation>
    </message>
    <message>
        <source>Sorry, import failed!
File:%1</source>
        <translation>Der Import ist leider fehlgeschlagen!
Datei:%1</translation>
    </message>
    <message>
        <source>Are you really want to delete this stamp?</source>
        <translation>Möchten Sie diesen Stempel wirklich löschen?</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>LÖSCHEN</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Bearbeiten...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>MainWindow_Tabs</name>
    <message>
        <source>New Document %1</source>
        <translation>Neues Dokument %1</translation>
    </message>
    <message>
        <source>Close tab</source>
        <translation>Tab schließen</translation>
    </message>
    <message>
        <source>New tab</source>
        <translation>Neuer Tab</translation>
    </message>
    <message>
        <source>Add new tab</source>
        <translation>Neuen Tab hinzufügen</translation>
    </message>
</context>
<context>
    <name>MainWindow_Thumbnails</name>
    <message>
        <source>Thumbnails</source>
        <translation>Miniaturansichten</translation>
    </message>
    <message>
        <source>Generating...</source>
        <translation>Wird erstellt...</translation>
    </message>
    <message numerus="yes">
        <source>%n pages</source>
        <translation>
            <numerusform>%n Seite</numerusform>
            <numerusform>%n Seiten</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainWindow_TitleBar</name>
    <message>
        <source>PDF Editor</source>
        <translation>PDF-Editor</translation>
    </message>
    <message>
        <source>Update available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>Create a new PDF file...</source>
        <translation>Neue PDF-Datei erstellen...</translation>
    </message>
    <message>
        <source>Open an existing PDF file...</source>
        <translation>Vorhandene PDF-Datei öffnen...</translation>
    </message>
    <message>
        <source>Save current document...</source>
        <translation>Aktuelles Dokument speichern...</translation>
    </message>
    <message>
        <source>Open print dialog...</source>
        <translation>Druckdialog öffnen...</translation>
    </message>
    <message>
        <source>Undo the last operation</source>
        <translation>Letzten Vorgang rückgängig machen</translation>
    </message>
    <message>
        <source>Redo the last operation</source>
        <translation>Letzten Vorgang wiederholen</translation>
    </message>
    <message>
        <source>Cut to clipboard</source>
        <translation>In die Zwischenablage ausschneiden</translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation>In die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation>Aus der Zwischenablage einfügen</translation>
    </message>
</context>
<context>
    <name>MainWindow_ToolBar</name>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Edit PDF content</source>
        <translation>PDF-Inhalt bearbeiten</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>Kommentieren</translation>
    </message>
    <message>
        <source>Manage annotations</source>
        <translation>Kommentare verwalten</translation>
    </message>
    <message>
        <source>Fill forms</source>
        <translation>Formulare ausfüllen</translation>
    </message>
    <message>
        <source>Manage pages</source>
        <translation>Seiten verwalten</translation>
    </message>
    <message>
        <source>Add, move, remove and extract pages</source>
        <translation>Seiten hinzufügen, verschieben, entfernen und extrahieren</translation>
    </message>
    <message>
        <source>Zoom out (-25%)</source>
        <translation>Verkleinern (-25%)</translation>
    </message>
    <message>
        <source>Zoom in (+25%)</source>
        <translation>Vergrößern (+25%)</translation>
    </message>
    <message>
        <source>Single column</source>
        <translation>Einspaltig</translation>
    </message>
    <message>
        <source>Facing</source>
        <translation>Doppelseite</translation>
    </message>
    <message>
        <source>Fullscreen (press &lt;Esc&gt; key to cancel)</source>
        <translation>Vollbild (zum Beenden &lt;Esc&gt;-Taste drücken)</translation>
    </message>
</context>
<context>
    <name>MainWindow_WelcomePage</name>
    <message>
        <source>Wynfield PDF Editor</source>
        <translation>Wynfield PDF Editor</translation>
    </message>
    <message>
        <source>Open Recent Files</source>
        <translation>Zuletzt geöffnete Dateien</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Create PDF...</source>
        <translation>PDF erstellen...</translation>
    </message>
</context>
<context>
    <name>ObjectCharFormat</name>
    <message>
        <source>Add underline failed!</source>
        <translation>Unterstreichen fehlgeschlagen!</translation>
    </message>
</context>
<context>
    <name>Window_Fullscreen</name>
    <message>
        <source>Press ESC to exit
fullscreen mode</source>
        <translation>Drücken Sie ESC, um den
Vollbildmodus zu beenden</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
</TS>
