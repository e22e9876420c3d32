<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AccessConditions</name>
    <message>
        <source>Key A|B</source>
        <translation>Key A|B</translation>
    </message>
    <message>
        <source>Key A</source>
        <translation>Key A</translation>
    </message>
    <message>
        <source>Key B</source>
        <translation>Key B</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Never</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About LumarcSoft</source>
        <translation>About LumarcSoft</translation>
    </message>
    <message>
        <source>LumarcSoft, Version 1.1.04</source>
        <translation>LumarcSoft, Version 1.1.04</translation>
    </message>
    <message>
        <source>Contactless reader and card test console</source>
        <translation>Contactless reader and card test console</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CApduHistory</name>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>States</source>
        <translation>States</translation>
    </message>
    <message>
        <source>APDU %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the response has no status word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: SW %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CCardFileActions</name>
    <message>
        <source>Ultralight</source>
        <translation>Ultralight</translation>
    </message>
    <message>
        <source>ISO15693</source>
        <translation>ISO15693</translation>
    </message>
    <message>
        <source>MIFARE One</source>
        <translation>MIFARE One</translation>
    </message>
    <message>
        <source>Dump to file…</source>
        <translation>Dump to file…</translation>
    </message>
    <message>
        <source>Restore from file…</source>
        <translation>Restore from file…</translation>
    </message>
    <message>
        <source>Check keys…</source>
        <translation>Check keys…</translation>
    </message>
    <message>
        <source>&amp;Card</source>
        <translation>&amp;Card</translation>
    </message>
    <message>
        <source>Dump files (*.json *.bin *.mfd *.eml);;All files (*)</source>
        <translation>Dump files (*.json *.bin *.mfd *.eml);;All files (*)</translation>
    </message>
    <message>
        <source>Key dictionary</source>
        <translation>Key dictionary</translation>
    </message>
    <message>
        <source>Key files (*.txt *.dic *.keys);;All files (*)</source>
        <translation>Key files (*.txt *.dic *.keys);;All files (*)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>sector %1: key A %2, key B %3</source>
        <translation>sector %1: key A %2, key B %3</translation>
    </message>
    <message>
        <source>%1 restored onto the card</source>
        <translation>%1 restored onto the card</translation>
    </message>
    <message>
        <source>done</source>
        <translation>done</translation>
    </message>
    <message>
        <source>done; parts left out (above)</source>
        <translation>done; parts left out (above)</translation>
    </message>
    <message>
        <source>read before it stopped: %1; the file was not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read: %1; the file was not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2: %3 of %4 blocks read, saved to %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped before writing; nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plan for the card %1: data %2; trailers %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plan: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing of the dump can be written onto this card; nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not restored: the plan was declined; nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the trailers are written too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trailers declined: data blocks only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plan accepted</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CConnectionState</name>
    <message>
        <source>Not connected</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Connected: %1, %2</source>
        <translation>Connected: %1, %2</translation>
    </message>
    <message>
        <source>Connected: %1 (%2), %3</source>
        <translation>Connected: %1 (%2), %3</translation>
    </message>
</context>
<context>
    <name>CDlgDeviceSet</name>
    <message>
        <source>Com Port Set</source>
        <translation>Com Port Set</translation>
    </message>
    <message>
        <source>Port Select</source>
        <translation>Port Select</translation>
    </message>
    <message>
        <source>Port Para</source>
        <translation>Port Para</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Device Infor</source>
        <translation>Device Infor</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Parameter Config</source>
        <translation>Parameter Config</translation>
    </message>
    <message>
        <source>Boudrate</source>
        <translation>Boudrate</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>WorkMode</source>
        <translation>WorkMode</translation>
    </message>
    <message>
        <source>OutStyle</source>
        <translation>OutStyle</translation>
    </message>
    <message>
        <source>Request Time(ms)</source>
        <translation>Request Time(ms)</translation>
    </message>
    <message>
        <source>Sleep Time(ms)</source>
        <translation>Sleep Time(ms)</translation>
    </message>
    <message>
        <source>ElseValue</source>
        <translation>ElseValue</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Beep and LED Control</source>
        <translation>Beep and LED Control</translation>
    </message>
    <message>
        <source>Beep</source>
        <translation>Beep</translation>
    </message>
    <message>
        <source>Red LED</source>
        <translation>Red LED</translation>
    </message>
    <message>
        <source>Green LED</source>
        <translation>Green LED</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Command Test</source>
        <translation>Command Test</translation>
    </message>
    <message>
        <source>Transceive</source>
        <translation>Transceive</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Start Request</source>
        <translation>Start Request</translation>
    </message>
    <message>
        <source>QM318</source>
        <translation>QM318</translation>
    </message>
    <message>
        <source>ID Reader</source>
        <translation>ID Reader</translation>
    </message>
    <message>
        <source>SHORT1</source>
        <translation>SHORT1</translation>
    </message>
    <message>
        <source>SHORT2</source>
        <translation>SHORT2</translation>
    </message>
    <message>
        <source>SHORT3</source>
        <translation>SHORT3</translation>
    </message>
    <message>
        <source>LONG1</source>
        <translation>LONG1</translation>
    </message>
    <message>
        <source>LONG1 SHORT1</source>
        <translation>LONG1 SHORT1</translation>
    </message>
    <message>
        <source>LONG1 SHORT2</source>
        <translation>LONG1 SHORT2</translation>
    </message>
    <message>
        <source>Select rate ERR!</source>
        <translation>Select rate ERR!</translation>
    </message>
    <message>
        <source>Input Address ERR!</source>
        <translation>Input Address ERR!</translation>
    </message>
    <message>
        <source>Select mode ERR!</source>
        <translation>Select mode ERR!</translation>
    </message>
    <message>
        <source>Input Request space time ERR!</source>
        <translation>Input Request space time ERR!</translation>
    </message>
    <message>
        <source>Input Sleep time ERR!</source>
        <translation>Input Sleep time ERR!</translation>
    </message>
    <message>
        <source>Not find any port!</source>
        <translation>Not find any port!</translation>
    </message>
    <message>
        <source>Command execute SUCCESS!</source>
        <translation>Command execute SUCCESS!</translation>
    </message>
    <message>
        <source>Command execute ERR!</source>
        <translation>Command execute ERR!</translation>
    </message>
    <message>
        <source> (virtual)</source>
        <translation> (virtual)</translation>
    </message>
    <message>
        <source>Port Select: the connected device %1 is no longer listed; no entry is selected.</source>
        <translation>Port Select: the connected device %1 is no longer listed; no entry is selected.</translation>
    </message>
    <message>
        <source>The reader %1 is gone: the console is disconnected. Press Connect to connect again.</source>
        <translation>The reader %1 is gone: the console is disconnected. Press Connect to connect again.</translation>
    </message>
    <message>
        <source>The reader %1 is not listed: choose a device and press Connect.</source>
        <translation>The reader %1 is not listed: choose a device and press Connect.</translation>
    </message>
    <message>
        <source>read the reader&apos;s parameters</source>
        <translation>read the reader&apos;s parameters</translation>
    </message>
    <message>
        <source>set the reader&apos;s parameters</source>
        <translation>set the reader&apos;s parameters</translation>
    </message>
    <message>
        <source>beep and LEDs (control %1, pattern %2)</source>
        <translation>beep and LEDs (control %1, pattern %2)</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>Refresh: no serial port or HID reader found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh: %1 devices listed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected from %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connect to %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connect to %1 at %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read the reader&apos;s information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the repeated card request (Start Request)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgISO14443_4</name>
    <message>
        <source>Reset Infor</source>
        <translation>Reset Infor</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>ISO14443-4</source>
        <translation>ISO14443-4</translation>
    </message>
    <message>
        <source>APDU Exchange</source>
        <translation>APDU Exchange</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>activate the card (ISO14443-4 reset)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>activate the card (ISO14443-4 reset): %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the ISO14443-4 card</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgISO15693</name>
    <message>
        <source>ISO15693</source>
        <translation>ISO15693</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>Inventory</source>
        <translation>Inventory</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>DSFID</source>
        <translation>DSFID</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>AFI</source>
        <translation>AFI</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Read All Blocks</source>
        <translation>Read All Blocks</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Block %1</source>
        <translation>Block %1</translation>
    </message>
    <message>
        <source>Lock block %1 of tag %2?

The block&apos;s content on the tag%3 becomes permanent: a locked block can never be written again.</source>
        <translation>Lock block %1 of tag %2?

The block&apos;s content on the tag%3 becomes permanent: a locked block can never be written again.</translation>
    </message>
    <message>
        <source> (last shown: %1)</source>
        <translation> (last shown: %1)</translation>
    </message>
    <message>
        <source>Lock of block %1 cancelled.</source>
        <translation>Lock of block %1 cancelled.</translation>
    </message>
    <message>
        <source>The tag has %1 blocks; the page shows the first %2.</source>
        <translation>The tag has %1 blocks; the page shows the first %2.</translation>
    </message>
    <message>
        <source>read the security status of blocks 0-%1</source>
        <translation>read the security status of blocks 0-%1</translation>
    </message>
    <message>
        <source>inventory: %1, DSFID %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>inventory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tag %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>system information of %1: DSFID %2, AFI %3, %4 blocks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>system information of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write DSFID %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write AFI %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no block chosen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write block %1 of %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lock block %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read block 0 of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read blocks 0-%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgISO7816</name>
    <message>
        <source>Reset Infor</source>
        <translation>Reset Infor</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>ISO7816</source>
        <translation>ISO7816</translation>
    </message>
    <message>
        <source>APDU Exchange</source>
        <translation>APDU Exchange</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>no SAM slot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SAM%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reset %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reset %1, ATR %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgMifareOne</name>
    <message>
        <source>SearchCard</source>
        <translation>SearchCard</translation>
    </message>
    <message>
        <source>MIFARE One</source>
        <translation>MIFARE One</translation>
    </message>
    <message>
        <source>ContinueSearch</source>
        <translation>ContinueSearch</translation>
    </message>
    <message>
        <source>Block Operation</source>
        <translation>Block Operation</translation>
    </message>
    <message>
        <source>KEY</source>
        <translation>KEY</translation>
    </message>
    <message>
        <source>Key A</source>
        <translation>Key A</translation>
    </message>
    <message>
        <source>Key B</source>
        <translation>Key B</translation>
    </message>
    <message>
        <source>Sector</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>ReadSector</source>
        <translation>ReadSector</translation>
    </message>
    <message>
        <source>Block0</source>
        <translation>Block0</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Block1</source>
        <translation>Block1</translation>
    </message>
    <message>
        <source>Block2</source>
        <translation>Block2</translation>
    </message>
    <message>
        <source>Block3</source>
        <translation>Block3</translation>
    </message>
    <message>
        <source>Value Operation</source>
        <translation>Value Operation</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>DEC</source>
        <translation>DEC</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Operate</source>
        <translation>Operate</translation>
    </message>
    <message>
        <source>Initialize</source>
        <translation>Initialize</translation>
    </message>
    <message>
        <source>ReadValue</source>
        <translation>ReadValue</translation>
    </message>
    <message>
        <source>Increase</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>Decrease</source>
        <translation>Decrease</translation>
    </message>
    <message>
        <source>Access Conditions</source>
        <translation>Access Conditions</translation>
    </message>
    <message>
        <source>密钥长度错误！</source>
        <translation>Wrong key length!</translation>
    </message>
    <message>
        <source>备份块不能和源块相同！</source>
        <translation>The backup block cannot be the source block!</translation>
    </message>
    <message>
        <source>钱包备份失败！</source>
        <translation>Value block backup failed!</translation>
    </message>
    <message>
        <source>钱包备份成功！</source>
        <translation>Value block backed up!</translation>
    </message>
    <message>
        <source>0-3</source>
        <translation>0-3</translation>
    </message>
    <message>
        <source>%1-%2,15</source>
        <translation>%1-%2,15</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>read sector %1</source>
        <translation>read sector %1</translation>
    </message>
    <message>
        <source>read block %1 (sector %2)</source>
        <translation>read block %1 (sector %2)</translation>
    </message>
    <message>
        <source>read sector %1 (blocks %2, %3, %4, %5)</source>
        <translation>read sector %1 (blocks %2, %3, %4, %5)</translation>
    </message>
    <message>
        <source>The card never reveals key A: the KEY A box still holds what the read returned in its place (%1). Type key A before writing the trailer of sector %2.</source>
        <translation>The card never reveals key A: the KEY A box still holds what the read returned in its place (%1). Type key A before writing the trailer of sector %2.</translation>
    </message>
    <message>
        <source>trailer of sector %1 not written: key A unknown</source>
        <translation>trailer of sector %1 not written: key A unknown</translation>
    </message>
    <message>
        <source> (the key that authenticated this sector)</source>
        <translation> (the key that authenticated this sector)</translation>
    </message>
    <message>
        <source>The access bits hide key B: the KEY B box still holds what the read returned in its place (%1). Type key B before writing the trailer of sector %2.</source>
        <translation>The access bits hide key B: the KEY B box still holds what the read returned in its place (%1). Type key B before writing the trailer of sector %2.</translation>
    </message>
    <message>
        <source>trailer of sector %1 not written: key B unknown</source>
        <translation>trailer of sector %1 not written: key B unknown</translation>
    </message>
    <message>
        <source>Write the trailer of sector %1 (block %2)?

Key A: %3%4
Access bytes: %5
Key B: %6%7</source>
        <translation>Write the trailer of sector %1 (block %2)?

Key A: %3%4
Access bytes: %5
Key B: %6%7</translation>
    </message>
    <message>
        <source>Trailer of sector %1 not written: cancelled.</source>
        <translation>Trailer of sector %1 not written: cancelled.</translation>
    </message>
    <message>
        <source>write block %1 (sector %2)</source>
        <translation>write block %1 (sector %2)</translation>
    </message>
    <message>
        <source>Block %1</source>
        <translation>Block %1</translation>
    </message>
    <message>
        <source>Trailer %1</source>
        <translation>Trailer %1</translation>
    </message>
    <message>
        <source>value block %1 (sector %2)</source>
        <translation>value block %1 (sector %2)</translation>
    </message>
    <message>
        <source>authenticate sector %1</source>
        <translation>authenticate sector %1</translation>
    </message>
    <message>
        <source>initialise %1 to %2</source>
        <translation>initialise %1 to %2</translation>
    </message>
    <message>
        <source>read %1</source>
        <translation>read %1</translation>
    </message>
    <message>
        <source>read %1: value %2</source>
        <translation>read %1: value %2</translation>
    </message>
    <message>
        <source>increase %1 by %2</source>
        <translation>increase %1 by %2</translation>
    </message>
    <message>
        <source>decrease %1 by %2</source>
        <translation>decrease %1 by %2</translation>
    </message>
    <message>
        <source>%1: value now %2</source>
        <translation>%1: value now %2</translation>
    </message>
    <message>
        <source>back up value block %1 to block %2 (sector %3)</source>
        <translation>back up value block %1 to block %2 (sector %3)</translation>
    </message>
    <message>
        <source>Blocks that can never be read again: %1.</source>
        <translation>Blocks that can never be read again: %1.</translation>
    </message>
    <message>
        <source>Blocks that can never be written again: %1.</source>
        <translation>Blocks that can never be written again: %1.</translation>
    </message>
    <message>
        <source>The access bytes %1 are not a valid encoding: the inverted bits do not match the plain bits.
The card will block sector %2 for good: all its blocks, key A and key B included, can never be read or written again.</source>
        <translation>The access bytes %1 are not a valid encoding: the inverted bits do not match the plain bits.
The card will block sector %2 for good: all its blocks, key A and key B included, can never be read or written again.</translation>
    </message>
    <message>
        <source>Trailer access bits C1 C2 C3 = %1 make the trailer of sector %2 unwritable for good: key A, the access bits and key B can never be changed again, so the access conditions of all its blocks stay as written.</source>
        <translation>Trailer access bits C1 C2 C3 = %1 make the trailer of sector %2 unwritable for good: key A, the access bits and key B can never be changed again, so the access conditions of all its blocks stay as written.</translation>
    </message>
    <message>
        <source>The access bytes %1 (trailer C1 C2 C3 = %2) can never be changed again in sector %3.</source>
        <translation>The access bytes %1 (trailer C1 C2 C3 = %2) can never be changed again in sector %3.</translation>
    </message>
    <message>
        <source>%1 card found, UID %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an %1 card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a card of unknown type (SAK %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>card found, UID %1: %2, not a MIFARE One card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the sector first: only rows read from the card can be written back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no amount given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a decimal number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 is out of range (%3 to %4).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a hex digit.</source>
        <translation type="unfinished">%1: &apos;%2&apos; is not a hex digit.</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, at most 8 (32 bits).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>access bits %1 (written %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>byte 9 %1 (written %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>key B %1 (written %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not read back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the card kept its %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgToolDES</name>
    <message>
        <source>DES/3DES</source>
        <translation>DES/3DES</translation>
    </message>
    <message>
        <source>Key:</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>Vector:</source>
        <translation>Vector:</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>Result:</source>
        <translation>Result:</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <source>Encrypt CBC</source>
        <translation>Encrypt CBC</translation>
    </message>
    <message>
        <source>Decrypt CBC</source>
        <translation>Decrypt CBC</translation>
    </message>
    <message>
        <source>Cal XOR</source>
        <translation>Cal XOR</translation>
    </message>
    <message>
        <source>Key Input Error!</source>
        <translation>Key Input Error!</translation>
    </message>
    <message>
        <source>Key Length Error!</source>
        <translation>Key Length Error!</translation>
    </message>
    <message>
        <source>Data Input Error!</source>
        <translation>Data Input Error!</translation>
    </message>
    <message>
        <source>Data Length Error!</source>
        <translation>Data Length Error!</translation>
    </message>
    <message>
        <source>Vector Input Error!</source>
        <translation>Vector Input Error!</translation>
    </message>
    <message>
        <source>Vector Length Error!</source>
        <translation>Vector Length Error!</translation>
    </message>
    <message>
        <source>Input Error!</source>
        <translation>Input Error!</translation>
    </message>
    <message>
        <source>%1: %2 bytes with a %3-byte key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DES ECB encrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3DES ECB encrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DES ECB decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3DES ECB decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DES CBC encrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3DES CBC encrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DES CBC decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3DES CBC decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XOR of %1 bytes.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDlgUltralight</name>
    <message>
        <source>MIFARE Ultralight</source>
        <translation>MIFARE Ultralight</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>SearchCard</source>
        <translation>SearchCard</translation>
    </message>
    <message>
        <source>ReadAllPage</source>
        <translation>ReadAllPage</translation>
    </message>
    <message>
        <source>WritePage</source>
        <translation>WritePage</translation>
    </message>
    <message>
        <source>LockPage</source>
        <translation>LockPage</translation>
    </message>
    <message>
        <source>Page%1 </source>
        <translation>Page%1 </translation>
    </message>
    <message>
        <source>the page number must be 0 to %1.</source>
        <translation>the page number must be 0 to %1.</translation>
    </message>
    <message>
        <source>Page%1</source>
        <translation>Page%1</translation>
    </message>
    <message>
        <source>search for an Ultralight card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Type A card of unknown kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>search: the card in the field is %1 (UID %2, SAK %3), not an Ultralight; this page cannot work with it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>search: Ultralight card, UID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read pages 0-%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write page %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CFramesDock</name>
    <message>
        <source>Frames</source>
        <translation>Frames</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Quit the application</source>
        <translation>Quit the application</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;About LumarcSoft...</source>
        <translation>&amp;About LumarcSoft...</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Display program information, version number and copyright</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Show the frames exchanged with the reader as they pass</source>
        <translation>Show the frames exchanged with the reader as they pass</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>&amp;Log</translation>
    </message>
    <message>
        <source>Welcome to use Lumarc.</source>
        <translation>Welcome to use Lumarc.</translation>
    </message>
    <message>
        <source>Still running: %1.
Stop it and close the window? It stops between two blocks, and the message log says what it did.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not closed: %1 goes on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing the window: stopping %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CViewBottomInfo</name>
    <message>
        <source>&amp;Save Log...</source>
        <translation>&amp;Save Log...</translation>
    </message>
    <message>
        <source>Save every line of the message log to a file</source>
        <translation>Save every line of the message log to a file</translation>
    </message>
    <message>
        <source>Copy &amp;All</source>
        <translation>Copy &amp;All</translation>
    </message>
    <message>
        <source>Copy every line of the message log, with its time</source>
        <translation>Copy every line of the message log, with its time</translation>
    </message>
    <message>
        <source>C&amp;lear Log</source>
        <translation>C&amp;lear Log</translation>
    </message>
    <message>
        <source>Remove every line from the message log</source>
        <translation>Remove every line from the message log</translation>
    </message>
    <message>
        <source>&amp;Errors Only</source>
        <translation>&amp;Errors Only</translation>
    </message>
    <message>
        <source>Show only the lines that report an error</source>
        <translation>Show only the lines that report an error</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>Save Log</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Log saved to %1</source>
        <translation>Log saved to %1</translation>
    </message>
    <message>
        <source>Log not saved to %1: %2</source>
        <translation>Log not saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>CViewLeftTree</name>
    <message>
        <source>设备配置</source>
        <translation>Device Setup</translation>
    </message>
    <message>
        <source>DeviceSet</source>
        <translation>DeviceSet</translation>
    </message>
    <message>
        <source>卡片操作</source>
        <translation>Card Operations</translation>
    </message>
    <message>
        <source>Ultralight</source>
        <translation>Ultralight</translation>
    </message>
    <message>
        <source>MIFARE One</source>
        <translation>MIFARE One</translation>
    </message>
    <message>
        <source>ISO14443-4</source>
        <translation>ISO14443-4</translation>
    </message>
    <message>
        <source>ISO15693</source>
        <translation>ISO15693</translation>
    </message>
    <message>
        <source>ISO7816</source>
        <translation>ISO7816</translation>
    </message>
    <message>
        <source>ID Card</source>
        <translation>ID Card</translation>
    </message>
    <message>
        <source>常用工具</source>
        <translation>Common Tools</translation>
    </message>
    <message>
        <source>DES/3DES</source>
        <translation>DES/3DES</translation>
    </message>
</context>
<context>
    <name>FramesDock</name>
    <message>
        <source>%1 frame lines dropped.</source>
        <translation>%1 frame lines dropped.</translation>
    </message>
</context>
<context>
    <name>MainFrame</name>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Busy…</source>
        <translation>Busy…</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1: &apos;%2&apos; is not a hex digit.</source>
        <translation>%1: &apos;%2&apos; is not a hex digit.</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, %3 needed (%4 bytes).</source>
        <translation>%1: %2 hex digits, %3 needed (%4 bytes).</translation>
    </message>
    <message>
        <source>%1: no hex digits.</source>
        <translation>%1: no hex digits.</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, an even number is needed (two per byte).</source>
        <translation>%1: %2 hex digits, an even number is needed (two per byte).</translation>
    </message>
    <message>
        <source>%1: %2 bytes, at most %3 fit.</source>
        <translation>%1: %2 bytes, at most %3 fit.</translation>
    </message>
    <message>
        <source>unknown command</source>
        <translation>unknown command</translation>
    </message>
    <message>
        <source>bad request: wrong length or a parameter out of range</source>
        <translation>bad request: wrong length or a parameter out of range</translation>
    </message>
    <message>
        <source>block, page or sector not on the card</source>
        <translation>block, page or sector not on the card</translation>
    </message>
    <message>
        <source>the card is of another kind</source>
        <translation>the card is of another kind</translation>
    </message>
    <message>
        <source>authentication failed: wrong key</source>
        <translation>authentication failed: wrong key</translation>
    </message>
    <message>
        <source>wrong state: block outside the authenticated sector</source>
        <translation>wrong state: block outside the authenticated sector</translation>
    </message>
    <message>
        <source>access conditions forbid the operation</source>
        <translation>access conditions forbid the operation</translation>
    </message>
    <message>
        <source>not a value block</source>
        <translation>not a value block</translation>
    </message>
    <message>
        <source>page locked</source>
        <translation>page locked</translation>
    </message>
    <message>
        <source>value overflow</source>
        <translation>value overflow</translation>
    </message>
    <message>
        <source>SAM not powered: reset the slot first</source>
        <translation>SAM not powered: reset the slot first</translation>
    </message>
    <message>
        <source>sector blocked: its access bits are inconsistent</source>
        <translation>sector blocked: its access bits are inconsistent</translation>
    </message>
    <message>
        <source>tag error, no information given</source>
        <translation>tag error, no information given</translation>
    </message>
    <message>
        <source>tag: block not available</source>
        <translation>tag: block not available</translation>
    </message>
    <message>
        <source>tag: block already locked</source>
        <translation>tag: block already locked</translation>
    </message>
    <message>
        <source>tag: block locked, its content cannot be changed</source>
        <translation>tag: block locked, its content cannot be changed</translation>
    </message>
    <message>
        <source>tag: programming failed</source>
        <translation>tag: programming failed</translation>
    </message>
    <message>
        <source>tag: locking failed</source>
        <translation>tag: locking failed</translation>
    </message>
    <message>
        <source>request frame damaged</source>
        <translation>request frame damaged</translation>
    </message>
    <message>
        <source> (reader: %1)</source>
        <translation> (reader: %1)</translation>
    </message>
    <message>
        <source>The card ended its selection after the refusal: press SearchCard before the next command.</source>
        <translation>The card ended its selection after the refusal: press SearchCard before the next command.</translation>
    </message>
    <message>
        <source>APDU</source>
        <translation>APDU</translation>
    </message>
    <message>
        <source>Hex box: %1 hex digits were not taken; the box holds at most %2 (%3 bytes).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RestorePlanText</name>
    <message>
        <source>the manufacturer block is never written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not in the dump</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trailers are written only when asked for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no key allows it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no key of the dump or the dictionary opens the sector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the dump does not know its key A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the dump does not know its key B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the dump does not know its key A and key B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the serial number is never written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lock bytes are written only when asked for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the OTP page is written only when asked for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>locked on the tag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no block</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>page %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>block %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pages %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>blocks %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore %1 onto the card in the field?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Card in the field: UID %1. The dump does not say which card it was read from.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Card in the field: UID %1, the card the dump was read from.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Card in the field: UID %1. The dump was read from ANOTHER card, UID %2: this card&apos;s data will be replaced by that card&apos;s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To be written: %1 data blocks: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trailers (keys and access bits) that could be written: %1. You are asked about them next.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not written:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and %1 more reasons (in the message log)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write now? No writes nothing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Also write the sector trailers (blocks %1)?
They put the dump&apos;s key A, key B and access bits on the card; a key that is wrong for you locks you out of the sector. Trailers that would lock a sector for good are never written.
No writes the data blocks only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>written before it stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skipped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 … (%2 in all)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResultLog</name>
    <message>
        <source>SUCCESS</source>
        <translation>SUCCESS</translation>
    </message>
    <message>
        <source>FAILURE</source>
        <translation>FAILURE</translation>
    </message>
    <message>
        <source>Not find any Card!</source>
        <translation>Not find any Card!</translation>
    </message>
    <message>
        <source>Check device is connected!</source>
        <translation>Check device is connected!</translation>
    </message>
    <message>
        <source>Device connected error!</source>
        <translation>Device connected error!</translation>
    </message>
    <message>
        <source>Device port error!</source>
        <translation>Device port error!</translation>
    </message>
    <message>
        <source>Protocol select error!</source>
        <translation>Protocol select error!</translation>
    </message>
    <message>
        <source>Communication over time!</source>
        <translation>Communication over time!</translation>
    </message>
    <message>
        <source>Communication verify error!</source>
        <translation>Communication verify error!</translation>
    </message>
    <message>
        <source>Communication length error!</source>
        <translation>Communication length error!</translation>
    </message>
    <message>
        <source>Communication command error!</source>
        <translation>Communication command error!</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Unknow error!</translation>
    </message>
    <message>
        <source>%1 lines dropped: they came faster than the log can show them.</source>
        <translation>%1 lines dropped: they came faster than the log can show them.</translation>
    </message>
    <message>
        <source>Older lines were removed: the log keeps its last %1 characters.</source>
        <translation>Older lines were removed: the log keeps its last %1 characters.</translation>
    </message>
</context>
<context>
    <name>cDlgIDCard</name>
    <message>
        <source>ID Card</source>
        <translation>ID Card</translation>
    </message>
    <message>
        <source>姓名：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>姓别：</source>
        <translation>Sex:</translation>
    </message>
    <message>
        <source>民族：</source>
        <translation>Ethnic group:</translation>
    </message>
    <message>
        <source>出生日期：</source>
        <translation>Date of birth:</translation>
    </message>
    <message>
        <source>身份证号：</source>
        <translation>ID number:</translation>
    </message>
    <message>
        <source>住址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>签发机关：</source>
        <translation>Issued by:</translation>
    </message>
    <message>
        <source>有效期限：</source>
        <translation>Valid period:</translation>
    </message>
    <message>
        <source>通行证号码：</source>
        <translation>Permit number:</translation>
    </message>
    <message>
        <source>签发次数：</source>
        <translation>Times issued:</translation>
    </message>
    <message>
        <source>证件类型：</source>
        <translation>Card type:</translation>
    </message>
    <message>
        <source>Read Card</source>
        <translation>Read Card</translation>
    </message>
    <message>
        <source>Read Repeat</source>
        <translation>Read Repeat</translation>
    </message>
    <message>
        <source>ID card photo: cannot create the folder %1.</source>
        <translation>ID card photo: cannot create the folder %1.</translation>
    </message>
    <message>
        <source>ID card photo: cannot create a folder in %1.</source>
        <translation>ID card photo: cannot create a folder in %1.</translation>
    </message>
    <message>
        <source>read the identity card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Identity cards are read under the &quot;%1&quot; protocol: choose it in Protocol on the device page and connect again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the identity card&apos;s Read Repeat</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>memory::AccessConditionsGrid</name>
    <message>
        <source>C1 C2 C3</source>
        <translation>C1 C2 C3</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Increment</source>
        <translation>Increment</translation>
    </message>
    <message>
        <source>Decrement</source>
        <translation>Decrement</translation>
    </message>
    <message>
        <source>KEY A</source>
        <translation>KEY A</translation>
    </message>
    <message>
        <source>Access bit</source>
        <translation>Access bit</translation>
    </message>
    <message>
        <source>KEY B</source>
        <translation>KEY B</translation>
    </message>
</context>
</TS>
