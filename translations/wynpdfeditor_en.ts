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
    <name>Dialog_LoadFileErrors</name>
    <message>
        <source>https://wynfield.example/support</source>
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
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>Image Files (*.png *.jpg *.jpeg)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow_LeftSideBar</name>
    <message>
        <source>Sample text</source>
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
</context>
<context>
    <name>MainWindow_Tabs</name>
    <message>
        <source>New Document %1</source>
        <translation type="unfinished"></translation>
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
    <name>PageContextMenu</name>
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
