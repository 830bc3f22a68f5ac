<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Application</name>
    <message>
        <source>Loading%1</source>
        <translation>Loading%1</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred when trying to open: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContextMenu_Page</name>
    <message>
        <source>Edit...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotate...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fill forms...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage pages...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add page...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append PDF file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove page(s)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate 90 deg clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate 90 deg counterclockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CrashReport</name>
    <message>
        <source>Wynfield PDF Editor closed unexpectedly. Send the crash report?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SEND</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DON&apos;T SEND</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_About</name>
    <message>
        <source>About program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1
Version %2
Made by Wynfield, %4.
PDF technology: MuPDF by Artifex Software.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_AppendFileProgress</name>
    <message>
        <source>Appending &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_CreateDocumentOrPage</name>
    <message>
        <source>New Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Built in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of pages:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_CreateStamp</name>
    <message>
        <source>Enter text here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create custom stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Style:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMPORT IMAGE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_DocumentProperties</name>
    <message>
        <source>Created:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Producer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document Proprties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keywords:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to show file in folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>various</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>change security settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is protected (%1):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File is not protected (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are unsaved changes. Do you want to save it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISCARD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_Extract</name>
    <message>
        <source>Extract selected pages as...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1_page_%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1_pages_%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1_extracted_pages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_ExtractDone</name>
    <message>
        <source>Selected pages are extracted into &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract pages done!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OPEN AND EDIT</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_FileChangedOnDisk</name>
    <message>
        <source>&quot;%1&quot; was changed by another program since it was opened here. Saving over it loses that program&apos;s version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File changed on disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OVERWRITE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE AS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_IncompleteFile</name>
    <message>
        <source>&quot;%1&quot; is damaged: not all of it could be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only %1 of its %2 pages could be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving over it would lose what could not be read. Save the document under another name; the file stays as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File not read whole</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAVE AS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_LoadFileErrors</name>
    <message>
        <source>https://wynfield.example/support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are errors detected while loading content on pages: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content editing for these pages is disabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please help us fix this probelm, contact %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>support team</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only %1 of the %2 pages of this file could be read: the file is damaged.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving over the file would lose the pages that could not be read. Save the document under another name to keep it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file was damaged and has been repaired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All of it could be read. Saving writes the repaired file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_LoadFileProgress</name>
    <message>
        <source>Loading &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish saving ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read file from disk ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check PDF document (page %1 of %2) ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finish loading ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_PagesProgress</name>
    <message>
        <source>Changing pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 of %2 ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_Password</name>
    <message>
        <source>Valid password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>READ ONLY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File &quot;%1&quot; is protected for reading. Please enter correct password to open document:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document has Owner password. Please enter password to unlock modifying of &quot;%1&quot;:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_RegisterAppAsDefault</name>
    <message>
        <source>%1 is not currently your default app to process &quot;%2&quot; files. Would you like to make it default?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always perform this check when starting.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_RegisterAppAsDefault_Win8+</name>
    <message>
        <source>%1 is not currently your default app to process &quot;%2&quot; files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LEARN MORE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always perform this check when starting.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_RemovePage</name>
    <message numerus="yes">
        <source>Are you really want to remove %n page(s)?</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_SaveFileErrors</name>
    <message>
        <source>There are errors detected while applying changes on pages: %1. There is a chance that the saved file is corrupt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help us fix this probelm, contact %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>support team</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To prevent data loss we strongly recommend you to select unique file name!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>REPLACE EXISTING</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SELECT NEW FILE NAME</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_SaveFileProgress</name>
    <message>
        <source>Saving &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write changes to disk ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_Security</name>
    <message>
        <source>Protect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password required to Open Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password required to Edit document/ Change Security</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>don&apos;t change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_Settings</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>annotation&apos;s author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deafult zoom:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default page layout:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Facing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current version: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for the updates automatically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send anonymous usage stats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use %1 to open all pdf files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialog_UpdateAvailable</name>
    <message>
        <source>New version of the program is available: &lt;b&gt;%1&lt;/b&gt;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read about</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update available!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DOWNLOAD</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Enumerator_PageOrientation</name>
    <message>
        <source>Landscape</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Enumerator_PageSize</name>
    <message>
        <source>A0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A10</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A3 Extra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A4 Small</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A4 Extra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A4 Plus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A5 Extra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Letter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ledger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Legal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ISO B3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ISO B4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ISO B6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jis B3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jis B4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jis B5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jis B6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C5E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comm10E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DLE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tabloid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tabloid Extra</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnsiA (Letter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnsiB (Ledger)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnsiC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnsiD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AnsiE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Enumerator_Unit</name>
    <message numerus="yes">
        <source>%n mm</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n pt</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n in</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n picas</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n didots</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ciceros</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Enumerator_Zoom</name>
    <message>
        <source>Fit width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit page</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>This type of encryption is not supported yet: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occured while trying to paste objects from clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred when trying to create new document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;. File not exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;. File is not a valid pdf file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has occurred when trying to open &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t save file: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t insert image here</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>Image Files (*.png *.jpg *.jpeg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save changes to %1 ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another tab. Close it there, or choose another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print &quot;%1&quot; to file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PostScript Files (*.ps)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open image file failed (errcode: %1, context: %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF Files (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open PDF file(s)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append PDF file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save PDF file &quot;%1&quot; as...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Annots</name>
    <message>
        <source>Page %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete annotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete all annotations from page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete this annotation?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete all annotations from %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n annotation(s) will be deleted, %1 of them not shown in the list.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n annotation(s) will be deleted.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Delete annotation confirmatoin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Bookmarks</name>
    <message>
        <source>New bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This operation can not be undone.
Are you sure you want to remove bookmark &quot;%1&quot; with all child bookmarks?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This operation can not be undone.
Are you sure you want to remove bookmark &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to set the bookmark destination as the current page?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update destination confirmation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add child</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand all bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse all bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_FormattingPopup</name>
    <message>
        <source>Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strikeout</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_FormsTool</name>
    <message>
        <source>Forms tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight form fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight required fields</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Intro</name>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip intro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thank you for choosing Wynfield PDF Editor!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start To Use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In &lt;b&gt;Edit&lt;/b&gt; mode you can add or edit text, images, shapes, move and resize exisiting objects. All added objects will be a &lt;b&gt;printable&lt;/b&gt; part of the original document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In &lt;b&gt;Annotate&lt;/b&gt; mode you can add non-printable annotations: add comments and highlight text, draw, add stamps and sticky notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In &lt;b&gt;Manage pages&lt;/b&gt; mode you can add, delete, rotate and extract pages. You can also merge PDFs into a single document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In &lt;b&gt;Fill in forms&lt;/b&gt; mode you fill-in existing forms.&lt;br&gt;*Available only when forms are present in the document.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_LeftSideBar</name>
    <message>
        <source>Sample text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse side bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand side bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add rectangle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add circle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add arrow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add typewriter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage Stamps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add sticky note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strikeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wavy underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pencil tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eraser tool</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_ManagePages_ToolBar</name>
    <message>
        <source>Add page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_MenuBar</name>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document properties...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secutity options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add page...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate counter-clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show intro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_ObjectProperties</name>
    <message>
        <source>No color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Place here document meta info or hint about hand tool behavior</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New rectangle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New circle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Arrow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New typewriter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New sticky note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New area highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New text highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New strikeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New wavy underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pencil tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Eraser tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start typing to filter fonts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Typewriter properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pencil properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sticky note properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlight properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text markup properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arrow properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shape properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select object to view properties or click a button in the left to add new object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select an image in open file dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select annot to view properties or click a button in the left to add new annot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type text here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>many</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stroke:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fill:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opacity:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arrangement:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move forwards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move backwards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move selected object forwards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Move selected object backwards</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Search</name>
    <message>
        <source>Wynfield PDF Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching (page %1 of %2)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Page %1&lt;/b&gt;&lt;br&gt;%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search in progress...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No results found</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Results: %n</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search in document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search words or phrase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match case in search results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whole words only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search whole words instances</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_StampsTool</name>
    <message>
        <source>Accepted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disclaim</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Withdraw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Private</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For Comments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forbidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select image for stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry, the stamps could not be saved!
File:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry, this stamp could not be added!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry, import failed!
File:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you really want to delete this stamp?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Tabs</name>
    <message>
        <source>New Document %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add new tab</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_Thumbnails</name>
    <message>
        <source>Thumbnails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n pages</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainWindow_TitleBar</name>
    <message>
        <source>PDF Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a new PDF file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open an existing PDF file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save current document...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open print dialog...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo the last operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo the last operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy to clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_ToolBar</name>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit PDF content</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage annotations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fill forms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add, move, remove and extract pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out (-25%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in (+25%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Facing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fullscreen (press &lt;Esc&gt; key to cancel)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_WelcomePage</name>
    <message>
        <source>Wynfield PDF Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recent Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create PDF...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ObjectCharFormat</name>
    <message>
        <source>Add underline failed!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Window_Fullscreen</name>
    <message>
        <source>Press ESC to exit
fullscreen mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
