<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>禁止</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About LumarcSoft</source>
        <translation>关于 LumarcSoft</translation>
    </message>
    <message>
        <source>LumarcSoft, Version 1.1.04</source>
        <translation>LumarcSoft，版本 1.1.04</translation>
    </message>
    <message>
        <source>Contactless reader and card test console</source>
        <translation>非接触式读卡器与卡片测试控制台</translation>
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
        <translation>发送</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>States</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>APDU %1 to %2</source>
        <translation>APDU %1 发往 %2</translation>
    </message>
    <message>
        <source>%1: the response has no status word</source>
        <translation>%1：响应中没有状态字</translation>
    </message>
    <message>
        <source>%1: SW %2 (%3)</source>
        <translation>%1：SW %2（%3）</translation>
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
        <translation>转储到文件…</translation>
    </message>
    <message>
        <source>Restore from file…</source>
        <translation>从文件恢复…</translation>
    </message>
    <message>
        <source>Check keys…</source>
        <translation>检查密钥…</translation>
    </message>
    <message>
        <source>&amp;Card</source>
        <translation>卡片(&amp;C)</translation>
    </message>
    <message>
        <source>Dump files (*.json *.bin *.mfd *.eml);;All files (*)</source>
        <translation>转储文件 (*.json *.bin *.mfd *.eml);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Key dictionary</source>
        <translation>密钥字典</translation>
    </message>
    <message>
        <source>Key files (*.txt *.dic *.keys);;All files (*)</source>
        <translation>密钥文件 (*.txt *.dic *.keys);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>sector %1: key A %2, key B %3</source>
        <translation>扇区 %1：密钥 A %2，密钥 B %3</translation>
    </message>
    <message>
        <source>%1 restored onto the card</source>
        <translation>%1 已恢复到卡片</translation>
    </message>
    <message>
        <source>done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>done; parts left out (above)</source>
        <translation>完成；部分内容已略过（见上）</translation>
    </message>
    <message>
        <source>read before it stopped: %1; the file was not saved</source>
        <translation>停止前已读取：%1；文件未保存</translation>
    </message>
    <message>
        <source>read: %1; the file was not saved</source>
        <translation>已读取：%1；文件未保存</translation>
    </message>
    <message>
        <source>%1 %2: %3 of %4 blocks read, saved to %5</source>
        <translation>%1 %2：已读取 %3/%4 个块，已保存到 %5</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>未写入任何内容</translation>
    </message>
    <message>
        <source>stopped before writing; nothing was written</source>
        <translation>写入前已停止；未写入任何内容</translation>
    </message>
    <message>
        <source>plan for the card %1: data %2; trailers %3</source>
        <translation>卡片 %1 的计划：数据 %2；尾块 %3</translation>
    </message>
    <message>
        <source>plan: %1</source>
        <translation>计划：%1</translation>
    </message>
    <message>
        <source>nothing of the dump can be written onto this card; nothing was written</source>
        <translation>转储中没有可写入此卡的内容；未写入任何内容</translation>
    </message>
    <message>
        <source>not restored: the plan was declined; nothing was written</source>
        <translation>未恢复：计划被拒绝；未写入任何内容</translation>
    </message>
    <message>
        <source>the trailers are written too</source>
        <translation>尾块也将写入</translation>
    </message>
    <message>
        <source>trailers declined: data blocks only</source>
        <translation>拒绝写入尾块：只写数据块</translation>
    </message>
    <message>
        <source>plan accepted</source>
        <translation>已接受计划</translation>
    </message>
</context>
<context>
    <name>CConnectionState</name>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Connected: %1, %2</source>
        <translation>已连接：%1，%2</translation>
    </message>
    <message>
        <source>Connected: %1 (%2), %3</source>
        <translation>已连接：%1（%2），%3</translation>
    </message>
</context>
<context>
    <name>CDlgDeviceSet</name>
    <message>
        <source>Com Port Set</source>
        <translation>端口设置</translation>
    </message>
    <message>
        <source>Port Select</source>
        <translation>端口选择</translation>
    </message>
    <message>
        <source>Port Para</source>
        <translation>端口参数</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>协议</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Device Infor</source>
        <translation>设备信息</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Parameter Config</source>
        <translation>参数配置</translation>
    </message>
    <message>
        <source>Boudrate</source>
        <translation>波特率</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>WorkMode</source>
        <translation>工作模式</translation>
    </message>
    <message>
        <source>OutStyle</source>
        <translation>输出方式</translation>
    </message>
    <message>
        <source>Request Time(ms)</source>
        <translation>寻卡时间(ms)</translation>
    </message>
    <message>
        <source>Sleep Time(ms)</source>
        <translation>休眠时间(ms)</translation>
    </message>
    <message>
        <source>ElseValue</source>
        <translation>其他值</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Beep and LED Control</source>
        <translation>蜂鸣器和指示灯控制</translation>
    </message>
    <message>
        <source>Beep</source>
        <translation>蜂鸣器</translation>
    </message>
    <message>
        <source>Red LED</source>
        <translation>红灯</translation>
    </message>
    <message>
        <source>Green LED</source>
        <translation>绿灯</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Command Test</source>
        <translation>命令测试</translation>
    </message>
    <message>
        <source>Transceive</source>
        <translation>收发</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Start Request</source>
        <translation>开始寻卡</translation>
    </message>
    <message>
        <source>QM318</source>
        <translation>QM318</translation>
    </message>
    <message>
        <source>ID Reader</source>
        <translation>身份证读卡器</translation>
    </message>
    <message>
        <source>SHORT1</source>
        <translation>短响1次</translation>
    </message>
    <message>
        <source>SHORT2</source>
        <translation>短响2次</translation>
    </message>
    <message>
        <source>SHORT3</source>
        <translation>短响3次</translation>
    </message>
    <message>
        <source>LONG1</source>
        <translation>长响1次</translation>
    </message>
    <message>
        <source>LONG1 SHORT1</source>
        <translation>长响1次 短响1次</translation>
    </message>
    <message>
        <source>LONG1 SHORT2</source>
        <translation>长响1次 短响2次</translation>
    </message>
    <message>
        <source>Select rate ERR!</source>
        <translation>波特率选择错误！</translation>
    </message>
    <message>
        <source>Input Address ERR!</source>
        <translation>地址输入错误！</translation>
    </message>
    <message>
        <source>Select mode ERR!</source>
        <translation>工作模式选择错误！</translation>
    </message>
    <message>
        <source>Input Request space time ERR!</source>
        <translation>寻卡间隔时间输入错误！</translation>
    </message>
    <message>
        <source>Input Sleep time ERR!</source>
        <translation>休眠时间输入错误！</translation>
    </message>
    <message>
        <source>Not find any port!</source>
        <translation>未找到任何端口！</translation>
    </message>
    <message>
        <source>Command execute SUCCESS!</source>
        <translation>命令执行成功！</translation>
    </message>
    <message>
        <source>Command execute ERR!</source>
        <translation>命令执行失败！</translation>
    </message>
    <message>
        <source> (virtual)</source>
        <translation>（虚拟）</translation>
    </message>
    <message>
        <source>Port Select: the connected device %1 is no longer listed; no entry is selected.</source>
        <translation>端口选择：已连接的设备 %1 不在列表中；未选择任何项。</translation>
    </message>
    <message>
        <source>The reader %1 is gone: the console is disconnected. Press Connect to connect again.</source>
        <translation>读卡器 %1 已断开：控制台已断开连接。按“连接”重新连接。</translation>
    </message>
    <message>
        <source>The reader %1 is not listed: choose a device and press Connect.</source>
        <translation>读卡器 %1 不在列表中：请选择设备并按“连接”。</translation>
    </message>
    <message>
        <source>read the reader&apos;s parameters</source>
        <translation>读取读卡器参数</translation>
    </message>
    <message>
        <source>set the reader&apos;s parameters</source>
        <translation>设置读卡器参数</translation>
    </message>
    <message>
        <source>beep and LEDs (control %1, pattern %2)</source>
        <translation>蜂鸣器和指示灯（控制 %1，模式 %2）</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Refresh: no serial port or HID reader found.</source>
        <translation>刷新：未找到串口或 HID 读卡器。</translation>
    </message>
    <message>
        <source>Refresh: %1 devices listed.</source>
        <translation>刷新：列出 %1 个设备。</translation>
    </message>
    <message>
        <source>Disconnected from %1.</source>
        <translation>已与 %1 断开连接。</translation>
    </message>
    <message>
        <source>Reason: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>no device</source>
        <translation>无设备</translation>
    </message>
    <message>
        <source>connect to %1 (%2)</source>
        <translation>连接 %1（%2）</translation>
    </message>
    <message>
        <source>connect to %1 at %2 (%3)</source>
        <translation>以 %2 连接 %1（%3）</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>read the reader&apos;s information</source>
        <translation>读取读卡器信息</translation>
    </message>
    <message>
        <source>Stop Request</source>
        <translation>停止寻卡</translation>
    </message>
    <message>
        <source>the repeated card request (Start Request)</source>
        <translation>连续寻卡（开始寻卡）</translation>
    </message>
</context>
<context>
    <name>CDlgISO14443_4</name>
    <message>
        <source>Reset Infor</source>
        <translation>复位信息</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
    <message>
        <source>ISO14443-4</source>
        <translation>ISO14443-4</translation>
    </message>
    <message>
        <source>APDU Exchange</source>
        <translation>APDU 交互</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>activate the card (ISO14443-4 reset)</source>
        <translation>激活卡片（ISO14443-4 复位）</translation>
    </message>
    <message>
        <source>activate the card (ISO14443-4 reset): %1</source>
        <translation>激活卡片（ISO14443-4 复位）：%1</translation>
    </message>
    <message>
        <source>the ISO14443-4 card</source>
        <translation>ISO14443-4 卡片</translation>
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
        <translation>寻卡</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>DSFID</source>
        <translation>DSFID</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>锁定</translation>
    </message>
    <message>
        <source>AFI</source>
        <translation>AFI</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>块</translation>
    </message>
    <message>
        <source>Read All Blocks</source>
        <translation>读全部块</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Block %1</source>
        <translation>块 %1</translation>
    </message>
    <message>
        <source>Lock block %1 of tag %2?

The block&apos;s content on the tag%3 becomes permanent: a locked block can never be written again.</source>
        <translation>锁定标签 %2 的块 %1？

该块在标签%3上的内容将永久不变：锁定的块再也不能写入。</translation>
    </message>
    <message>
        <source> (last shown: %1)</source>
        <translation>（上次显示：%1）</translation>
    </message>
    <message>
        <source>Lock of block %1 cancelled.</source>
        <translation>已取消锁定块 %1。</translation>
    </message>
    <message>
        <source>The tag has %1 blocks; the page shows the first %2.</source>
        <translation>标签有 %1 个块；本页显示前 %2 个。</translation>
    </message>
    <message>
        <source>read the security status of blocks 0-%1</source>
        <translation>读取块 0-%1 的安全状态</translation>
    </message>
    <message>
        <source>inventory: %1, DSFID %2</source>
        <translation>寻卡：%1，DSFID %2</translation>
    </message>
    <message>
        <source>inventory</source>
        <translation>寻卡</translation>
    </message>
    <message>
        <source>tag %1</source>
        <translation>标签 %1</translation>
    </message>
    <message>
        <source>system information of %1: DSFID %2, AFI %3, %4 blocks</source>
        <translation>%1 的系统信息：DSFID %2，AFI %3，%4 个块</translation>
    </message>
    <message>
        <source>system information of %1</source>
        <translation>%1 的系统信息</translation>
    </message>
    <message>
        <source>write DSFID %1 to %2</source>
        <translation>向 %2 写入 DSFID %1</translation>
    </message>
    <message>
        <source>write AFI %1 to %2</source>
        <translation>向 %2 写入 AFI %1</translation>
    </message>
    <message>
        <source>no block chosen</source>
        <translation>未选择块</translation>
    </message>
    <message>
        <source>write block %1 of %2: %3</source>
        <translation>写入 %2 的块 %1：%3</translation>
    </message>
    <message>
        <source>lock block %1 of %2</source>
        <translation>锁定 %2 的块 %1</translation>
    </message>
    <message>
        <source>read block 0 of %1</source>
        <translation>读取 %1 的块 0</translation>
    </message>
    <message>
        <source>read blocks 0-%1 of %2</source>
        <translation>读取 %2 的块 0-%1</translation>
    </message>
</context>
<context>
    <name>CDlgISO7816</name>
    <message>
        <source>Reset Infor</source>
        <translation>复位信息</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>复位</translation>
    </message>
    <message>
        <source>ISO7816</source>
        <translation>ISO7816</translation>
    </message>
    <message>
        <source>APDU Exchange</source>
        <translation>APDU 交互</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>no SAM slot</source>
        <translation>未选择 SAM 卡座</translation>
    </message>
    <message>
        <source>SAM%1</source>
        <translation>SAM%1</translation>
    </message>
    <message>
        <source>reset %1</source>
        <translation>复位 %1</translation>
    </message>
    <message>
        <source>reset %1, ATR %2</source>
        <translation>复位 %1，ATR %2</translation>
    </message>
</context>
<context>
    <name>CDlgMifareOne</name>
    <message>
        <source>SearchCard</source>
        <translation>寻卡</translation>
    </message>
    <message>
        <source>MIFARE One</source>
        <translation>MIFARE One</translation>
    </message>
    <message>
        <source>ContinueSearch</source>
        <translation>连续寻卡</translation>
    </message>
    <message>
        <source>Block Operation</source>
        <translation>块操作</translation>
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
        <translation>扇区</translation>
    </message>
    <message>
        <source>ReadSector</source>
        <translation>读扇区</translation>
    </message>
    <message>
        <source>Block0</source>
        <translation>块0</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Block1</source>
        <translation>块1</translation>
    </message>
    <message>
        <source>Block2</source>
        <translation>块2</translation>
    </message>
    <message>
        <source>Block3</source>
        <translation>块3</translation>
    </message>
    <message>
        <source>Value Operation</source>
        <translation>钱包操作</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>块</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>备份</translation>
    </message>
    <message>
        <source>DEC</source>
        <translation>DEC</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>值</translation>
    </message>
    <message>
        <source>Operate</source>
        <translation>操作数</translation>
    </message>
    <message>
        <source>Initialize</source>
        <translation>初始化</translation>
    </message>
    <message>
        <source>ReadValue</source>
        <translation>读值</translation>
    </message>
    <message>
        <source>Increase</source>
        <translation>加值</translation>
    </message>
    <message>
        <source>Decrease</source>
        <translation>减值</translation>
    </message>
    <message>
        <source>Access Conditions</source>
        <translation>访问条件</translation>
    </message>
    <message>
        <source>密钥长度错误！</source>
        <translation>密钥长度错误！</translation>
    </message>
    <message>
        <source>备份块不能和源块相同！</source>
        <translation>备份块不能和源块相同！</translation>
    </message>
    <message>
        <source>钱包备份失败！</source>
        <translation>钱包备份失败！</translation>
    </message>
    <message>
        <source>钱包备份成功！</source>
        <translation>钱包备份成功！</translation>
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
        <translation>密钥</translation>
    </message>
    <message>
        <source>read sector %1</source>
        <translation>读扇区 %1</translation>
    </message>
    <message>
        <source>read block %1 (sector %2)</source>
        <translation>读块 %1（扇区 %2）</translation>
    </message>
    <message>
        <source>read sector %1 (blocks %2, %3, %4, %5)</source>
        <translation>读扇区 %1（块 %2、%3、%4、%5）</translation>
    </message>
    <message>
        <source>The card never reveals key A: the KEY A box still holds what the read returned in its place (%1). Type key A before writing the trailer of sector %2.</source>
        <translation>卡片从不透露密钥 A：KEY A 框中仍是读取时在其位置返回的内容（%1）。写入扇区 %2 的尾块前请输入密钥 A。</translation>
    </message>
    <message>
        <source>trailer of sector %1 not written: key A unknown</source>
        <translation>扇区 %1 的尾块未写入：密钥 A 未知</translation>
    </message>
    <message>
        <source> (the key that authenticated this sector)</source>
        <translation>（认证此扇区所用的密钥）</translation>
    </message>
    <message>
        <source>The access bits hide key B: the KEY B box still holds what the read returned in its place (%1). Type key B before writing the trailer of sector %2.</source>
        <translation>控制位隐藏了密钥 B：KEY B 框中仍是读取时在其位置返回的内容（%1）。写入扇区 %2 的尾块前请输入密钥 B。</translation>
    </message>
    <message>
        <source>trailer of sector %1 not written: key B unknown</source>
        <translation>扇区 %1 的尾块未写入：密钥 B 未知</translation>
    </message>
    <message>
        <source>Write the trailer of sector %1 (block %2)?

Key A: %3%4
Access bytes: %5
Key B: %6%7</source>
        <translation>写入扇区 %1 的尾块（块 %2）？

密钥 A：%3%4
控制字节：%5
密钥 B：%6%7</translation>
    </message>
    <message>
        <source>Trailer of sector %1 not written: cancelled.</source>
        <translation>扇区 %1 的尾块未写入：已取消。</translation>
    </message>
    <message>
        <source>write block %1 (sector %2)</source>
        <translation>写块 %1（扇区 %2）</translation>
    </message>
    <message>
        <source>access bits %1 (written %2)</source>
        <translation>访问位 %1（写入的是 %2）</translation>
    </message>
    <message>
        <source>byte 9 %1 (written %2)</source>
        <translation>字节 9 %1（写入的是 %2）</translation>
    </message>
    <message>
        <source>key B %1 (written %2)</source>
        <translation>密钥 B %1（写入的是 %2）</translation>
    </message>
    <message>
        <source>%1: not read back</source>
        <translation>%1：未能读回</translation>
    </message>
    <message>
        <source>%1: the card kept its %2</source>
        <translation>%1：卡片保留了原有的%2</translation>
    </message>
    <message>
        <source>Block %1</source>
        <translation>块 %1</translation>
    </message>
    <message>
        <source>Trailer %1</source>
        <translation>尾块 %1</translation>
    </message>
    <message>
        <source>value block %1 (sector %2)</source>
        <translation>值块 %1（扇区 %2）</translation>
    </message>
    <message>
        <source>authenticate sector %1</source>
        <translation>认证扇区 %1</translation>
    </message>
    <message>
        <source>initialise %1 to %2</source>
        <translation>将 %1 初始化为 %2</translation>
    </message>
    <message>
        <source>read %1</source>
        <translation>读取 %1</translation>
    </message>
    <message>
        <source>read %1: value %2</source>
        <translation>读取 %1：值 %2</translation>
    </message>
    <message>
        <source>increase %1 by %2</source>
        <translation>将 %1 加 %2</translation>
    </message>
    <message>
        <source>decrease %1 by %2</source>
        <translation>将 %1 减 %2</translation>
    </message>
    <message>
        <source>%1: value now %2</source>
        <translation>%1：当前值 %2</translation>
    </message>
    <message>
        <source>back up value block %1 to block %2 (sector %3)</source>
        <translation>将值块 %1 备份到块 %2（扇区 %3）</translation>
    </message>
    <message>
        <source>Blocks that can never be read again: %1.</source>
        <translation>以后再也无法读取的块：%1。</translation>
    </message>
    <message>
        <source>Blocks that can never be written again: %1.</source>
        <translation>以后再也无法写入的块：%1。</translation>
    </message>
    <message>
        <source>The access bytes %1 are not a valid encoding: the inverted bits do not match the plain bits.
The card will block sector %2 for good: all its blocks, key A and key B included, can never be read or written again.</source>
        <translation>访问字节 %1 不是有效的编码：取反位与原位不符。
卡片将永久封锁扇区 %2：其所有块（包括密钥 A 和密钥 B）再也无法读取或写入。</translation>
    </message>
    <message>
        <source>Trailer access bits C1 C2 C3 = %1 make the trailer of sector %2 unwritable for good: key A, the access bits and key B can never be changed again, so the access conditions of all its blocks stay as written.</source>
        <translation>尾块访问位 C1 C2 C3 = %1 使扇区 %2 的尾块永久不可写：密钥 A、访问位和密钥 B 再也无法更改，其所有块的访问条件将保持写入时的状态。</translation>
    </message>
    <message>
        <source>The access bytes %1 (trailer C1 C2 C3 = %2) can never be changed again in sector %3.</source>
        <translation>扇区 %3 的访问字节 %1（尾块 C1 C2 C3 = %2）以后再也无法更改。</translation>
    </message>
    <message>
        <source>%1 card found, UID %2</source>
        <translation>找到 %1 卡，UID %2</translation>
    </message>
    <message>
        <source>an %1 card</source>
        <translation>%1 卡</translation>
    </message>
    <message>
        <source>a card of unknown type (SAK %1)</source>
        <translation>未知类型的卡（SAK %1）</translation>
    </message>
    <message>
        <source>card found, UID %1: %2, not a MIFARE One card</source>
        <translation>找到卡片，UID %1：%2，不是 MIFARE One 卡</translation>
    </message>
    <message>
        <source>Read the sector first: only rows read from the card can be written back.</source>
        <translation>请先读扇区：只有从卡中读出的行才能写回。</translation>
    </message>
    <message>
        <source>%1: no amount given.</source>
        <translation>%1：未输入数值。</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a decimal number.</source>
        <translation>%1：“%2”不是十进制数。</translation>
    </message>
    <message>
        <source>%1: %2 is out of range (%3 to %4).</source>
        <translation>%1：%2 超出范围（%3 至 %4）。</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a hex digit.</source>
        <translation>%1：“%2”不是十六进制数字。</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, at most 8 (32 bits).</source>
        <translation>%1：%2 位十六进制数字，最多 8 位（32 位）。</translation>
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
        <translation>密钥：</translation>
    </message>
    <message>
        <source>Vector:</source>
        <translation>向量：</translation>
    </message>
    <message>
        <source>Data:</source>
        <translation>数据：</translation>
    </message>
    <message>
        <source>Result:</source>
        <translation>结果：</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>加密</translation>
    </message>
    <message>
        <source>Decrypt</source>
        <translation>解密</translation>
    </message>
    <message>
        <source>Encrypt CBC</source>
        <translation>CBC 加密</translation>
    </message>
    <message>
        <source>Decrypt CBC</source>
        <translation>CBC 解密</translation>
    </message>
    <message>
        <source>Cal XOR</source>
        <translation>计算异或</translation>
    </message>
    <message>
        <source>Key Input Error!</source>
        <translation>密钥输入错误！</translation>
    </message>
    <message>
        <source>Key Length Error!</source>
        <translation>密钥长度错误！</translation>
    </message>
    <message>
        <source>Data Input Error!</source>
        <translation>数据输入错误！</translation>
    </message>
    <message>
        <source>Data Length Error!</source>
        <translation>数据长度错误！</translation>
    </message>
    <message>
        <source>Vector Input Error!</source>
        <translation>向量输入错误！</translation>
    </message>
    <message>
        <source>Vector Length Error!</source>
        <translation>向量长度错误！</translation>
    </message>
    <message>
        <source>Input Error!</source>
        <translation>输入错误！</translation>
    </message>
    <message>
        <source>%1: %2 bytes with a %3-byte key.</source>
        <translation>%1：%2 字节，密钥 %3 字节。</translation>
    </message>
    <message>
        <source>DES ECB encrypt</source>
        <translation>DES ECB 加密</translation>
    </message>
    <message>
        <source>3DES ECB encrypt</source>
        <translation>3DES ECB 加密</translation>
    </message>
    <message>
        <source>DES ECB decrypt</source>
        <translation>DES ECB 解密</translation>
    </message>
    <message>
        <source>3DES ECB decrypt</source>
        <translation>3DES ECB 解密</translation>
    </message>
    <message>
        <source>DES CBC encrypt</source>
        <translation>DES CBC 加密</translation>
    </message>
    <message>
        <source>3DES CBC encrypt</source>
        <translation>3DES CBC 加密</translation>
    </message>
    <message>
        <source>DES CBC decrypt</source>
        <translation>DES CBC 解密</translation>
    </message>
    <message>
        <source>3DES CBC decrypt</source>
        <translation>3DES CBC 解密</translation>
    </message>
    <message>
        <source>XOR of %1 bytes.</source>
        <translation>%1 字节的异或。</translation>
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
        <translation>寻卡</translation>
    </message>
    <message>
        <source>ReadAllPage</source>
        <translation>读全部页</translation>
    </message>
    <message>
        <source>WritePage</source>
        <translation>写页</translation>
    </message>
    <message>
        <source>LockPage</source>
        <translation>锁页</translation>
    </message>
    <message>
        <source>Page%1 </source>
        <translation>页%1 </translation>
    </message>
    <message>
        <source>the page number must be 0 to %1.</source>
        <translation>页号必须为 0 到 %1。</translation>
    </message>
    <message>
        <source>Page%1</source>
        <translation>页%1</translation>
    </message>
    <message>
        <source>search for an Ultralight card</source>
        <translation>寻找 Ultralight 卡</translation>
    </message>
    <message>
        <source>a Type A card of unknown kind</source>
        <translation>一张类型未知的 Type A 卡</translation>
    </message>
    <message>
        <source>search: the card in the field is %1 (UID %2, SAK %3), not an Ultralight; this page cannot work with it.</source>
        <translation>寻卡：场内的卡是 %1（UID %2，SAK %3），不是 Ultralight；本页无法操作该卡。</translation>
    </message>
    <message>
        <source>search: Ultralight card, UID %1</source>
        <translation>寻卡：Ultralight 卡，UID %1</translation>
    </message>
    <message>
        <source>read pages 0-%1</source>
        <translation>读取页 0-%1</translation>
    </message>
    <message>
        <source>write page %1: %2</source>
        <translation>写入页 %1：%2</translation>
    </message>
</context>
<context>
    <name>CFramesDock</name>
    <message>
        <source>Frames</source>
        <translation>帧</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>Quit the application</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About LumarcSoft...</source>
        <translation>关于 LumarcSoft(&amp;A)...</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>显示程序信息、版本号和版权</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>视图(&amp;V)</translation>
    </message>
    <message>
        <source>Show the frames exchanged with the reader as they pass</source>
        <translation>实时显示与读卡器交换的帧</translation>
    </message>
    <message>
        <source>&amp;Log</source>
        <translation>日志(&amp;L)</translation>
    </message>
    <message>
        <source>Welcome to use Lumarc.</source>
        <translation>欢迎使用 Lumarc。</translation>
    </message>
    <message>
        <source>Still running: %1.
Stop it and close the window? It stops between two blocks, and the message log says what it did.</source>
        <translation>仍在运行：%1。
停止它并关闭窗口吗？它会在两个块之间停止，消息日志会说明它做了什么。</translation>
    </message>
    <message>
        <source>Not closed: %1 goes on</source>
        <translation>未关闭：%1 继续运行</translation>
    </message>
    <message>
        <source>Closing the window: stopping %1</source>
        <translation>正在关闭窗口：停止 %1</translation>
    </message>
    <message>
        <source>Stopped: %1</source>
        <translation>已停止：%1</translation>
    </message>
</context>
<context>
    <name>CViewBottomInfo</name>
    <message>
        <source>&amp;Save Log...</source>
        <translation>保存日志(&amp;S)...</translation>
    </message>
    <message>
        <source>Save every line of the message log to a file</source>
        <translation>将消息日志的每一行保存到文件</translation>
    </message>
    <message>
        <source>Copy &amp;All</source>
        <translation>全部复制(&amp;A)</translation>
    </message>
    <message>
        <source>Copy every line of the message log, with its time</source>
        <translation>复制消息日志的每一行及其时间</translation>
    </message>
    <message>
        <source>C&amp;lear Log</source>
        <translation>清除日志(&amp;L)</translation>
    </message>
    <message>
        <source>Remove every line from the message log</source>
        <translation>删除消息日志中的所有行</translation>
    </message>
    <message>
        <source>&amp;Errors Only</source>
        <translation>仅显示错误(&amp;E)</translation>
    </message>
    <message>
        <source>Show only the lines that report an error</source>
        <translation>只显示报告错误的行</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>保存日志</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>文本文件 (*.txt);;所有文件 (*)</translation>
    </message>
    <message>
        <source>Log saved to %1</source>
        <translation>日志已保存到 %1</translation>
    </message>
    <message>
        <source>Log not saved to %1: %2</source>
        <translation>日志未保存到 %1：%2</translation>
    </message>
</context>
<context>
    <name>CViewLeftTree</name>
    <message>
        <source>设备配置</source>
        <translation>设备配置</translation>
    </message>
    <message>
        <source>DeviceSet</source>
        <translation>设备设置</translation>
    </message>
    <message>
        <source>卡片操作</source>
        <translation>卡片操作</translation>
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
        <translation>身份证</translation>
    </message>
    <message>
        <source>常用工具</source>
        <translation>常用工具</translation>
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
        <translation>已丢弃 %1 行帧记录。</translation>
    </message>
</context>
<context>
    <name>MainFrame</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Busy…</source>
        <translation>忙…</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1: &apos;%2&apos; is not a hex digit.</source>
        <translation>%1：“%2”不是十六进制数字。</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, %3 needed (%4 bytes).</source>
        <translation>%1：%2 个十六进制数字，需要 %3 个（%4 字节）。</translation>
    </message>
    <message>
        <source>%1: no hex digits.</source>
        <translation>%1：没有十六进制数字。</translation>
    </message>
    <message>
        <source>%1: %2 hex digits, an even number is needed (two per byte).</source>
        <translation>%1：%2 个十六进制数字，需要偶数个（每字节两个）。</translation>
    </message>
    <message>
        <source>%1: %2 bytes, at most %3 fit.</source>
        <translation>%1：%2 字节，最多容纳 %3 字节。</translation>
    </message>
    <message>
        <source>unknown command</source>
        <translation>未知命令</translation>
    </message>
    <message>
        <source>bad request: wrong length or a parameter out of range</source>
        <translation>请求错误：长度错误或参数超出范围</translation>
    </message>
    <message>
        <source>block, page or sector not on the card</source>
        <translation>卡片上没有该块、页或扇区</translation>
    </message>
    <message>
        <source>the card is of another kind</source>
        <translation>卡片类型不符</translation>
    </message>
    <message>
        <source>authentication failed: wrong key</source>
        <translation>认证失败：密钥错误</translation>
    </message>
    <message>
        <source>wrong state: block outside the authenticated sector</source>
        <translation>状态错误：块不在已认证的扇区内</translation>
    </message>
    <message>
        <source>access conditions forbid the operation</source>
        <translation>访问条件禁止该操作</translation>
    </message>
    <message>
        <source>not a value block</source>
        <translation>不是值块</translation>
    </message>
    <message>
        <source>value overflow</source>
        <translation>值溢出</translation>
    </message>
    <message>
        <source>SAM not powered: reset the slot first</source>
        <translation>SAM 未上电：请先复位该卡座</translation>
    </message>
    <message>
        <source>sector blocked: its access bits are inconsistent</source>
        <translation>扇区被封锁：其控制位不一致</translation>
    </message>
    <message>
        <source>tag error, no information given</source>
        <translation>标签错误，未提供信息</translation>
    </message>
    <message>
        <source>tag: block not available</source>
        <translation>标签：块不可用</translation>
    </message>
    <message>
        <source>tag: block already locked</source>
        <translation>标签：块已锁定</translation>
    </message>
    <message>
        <source>tag: block locked, its content cannot be changed</source>
        <translation>标签：块已锁定，内容不能更改</translation>
    </message>
    <message>
        <source>tag: programming failed</source>
        <translation>标签：编程失败</translation>
    </message>
    <message>
        <source> (reader: %1)</source>
        <translation>（读卡器：%1）</translation>
    </message>
    <message>
        <source>The card ended its selection after the refusal: press SearchCard before the next command.</source>
        <translation>卡片在拒绝后结束了选择状态：执行下一条命令前请按“寻卡”。</translation>
    </message>
    <message>
        <source>APDU</source>
        <translation>APDU</translation>
    </message>
    <message>
        <source>page locked</source>
        <translation>页已锁定</translation>
    </message>
    <message>
        <source>tag: locking failed</source>
        <translation>标签：锁定失败</translation>
    </message>
    <message>
        <source>request frame damaged</source>
        <translation>请求帧损坏</translation>
    </message>
    <message>
        <source>Hex box: %1 hex digits were not taken; the box holds at most %2 (%3 bytes).</source>
        <translation>十六进制输入框：未接受 %1 个十六进制数字；此框最多容纳 %2 个（%3 字节）。</translation>
    </message>
</context>
<context>
    <name>RestorePlanText</name>
    <message>
        <source>the manufacturer block is never written</source>
        <translation>厂商块从不写入</translation>
    </message>
    <message>
        <source>not in the dump</source>
        <translation>不在转储中</translation>
    </message>
    <message>
        <source>trailers are written only when asked for</source>
        <translation>尾块只在要求时写入</translation>
    </message>
    <message>
        <source>no key allows it</source>
        <translation>没有密钥允许写入</translation>
    </message>
    <message>
        <source>no key of the dump or the dictionary opens the sector</source>
        <translation>转储和字典中没有能打开该扇区的密钥</translation>
    </message>
    <message>
        <source>the dump does not know its key A</source>
        <translation>转储不知道其密钥 A</translation>
    </message>
    <message>
        <source>the dump does not know its key B</source>
        <translation>转储不知道其密钥 B</translation>
    </message>
    <message>
        <source>the dump does not know its key A and key B</source>
        <translation>转储不知道其密钥 A 和密钥 B</translation>
    </message>
    <message>
        <source>the serial number is never written</source>
        <translation>序列号从不写入</translation>
    </message>
    <message>
        <source>lock bytes are written only when asked for</source>
        <translation>锁定字节只在要求时写入</translation>
    </message>
    <message>
        <source>the OTP page is written only when asked for</source>
        <translation>OTP 页只在要求时写入</translation>
    </message>
    <message>
        <source>locked on the tag</source>
        <translation>在标签上已锁定</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>no page</source>
        <translation>无页</translation>
    </message>
    <message>
        <source>no block</source>
        <translation>无块</translation>
    </message>
    <message>
        <source>page %1</source>
        <translation>页 %1</translation>
    </message>
    <message>
        <source>block %1</source>
        <translation>块 %1</translation>
    </message>
    <message>
        <source>pages %1</source>
        <translation>页 %1</translation>
    </message>
    <message>
        <source>blocks %1</source>
        <translation>块 %1</translation>
    </message>
    <message>
        <source>Restore %1 onto the card in the field?</source>
        <translation>将 %1 恢复到场中的卡片吗？</translation>
    </message>
    <message>
        <source>Card in the field: UID %1. The dump does not say which card it was read from.</source>
        <translation>场中的卡片：UID %1。转储没有说明它读自哪张卡。</translation>
    </message>
    <message>
        <source>Card in the field: UID %1, the card the dump was read from.</source>
        <translation>场中的卡片：UID %1，即转储所读的那张卡。</translation>
    </message>
    <message>
        <source>Card in the field: UID %1. The dump was read from ANOTHER card, UID %2: this card&apos;s data will be replaced by that card&apos;s.</source>
        <translation>场中的卡片：UID %1。转储读自另一张卡，UID %2：此卡的数据将被那张卡的数据替换。</translation>
    </message>
    <message>
        <source>To be written: %1 data blocks: %2.</source>
        <translation>将写入：%1 个数据块：%2。</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Trailers (keys and access bits) that could be written: %1. You are asked about them next.</source>
        <translation>可写入的尾块（密钥和控制位）：%1。接下来会询问是否写入。</translation>
    </message>
    <message>
        <source>Not written:</source>
        <translation>不写入：</translation>
    </message>
    <message>
        <source>and %1 more reasons (in the message log)</source>
        <translation>以及另外 %1 条原因（见消息日志）</translation>
    </message>
    <message>
        <source>Write now? No writes nothing.</source>
        <translation>现在写入吗？选“否”则不写入任何内容。</translation>
    </message>
    <message>
        <source>Also write the sector trailers (blocks %1)?
They put the dump&apos;s key A, key B and access bits on the card; a key that is wrong for you locks you out of the sector. Trailers that would lock a sector for good are never written.
No writes the data blocks only.</source>
        <translation>同时写入扇区尾块（块 %1）吗？
它们会把转储中的密钥 A、密钥 B 和控制位写到卡上；不适合您的密钥会把您锁在该扇区之外。会永久锁死扇区的尾块永远不会写入。
选“否”只写数据块。</translation>
    </message>
    <message>
        <source>written before it stopped: %1</source>
        <translation>停止前已写入：%1</translation>
    </message>
    <message>
        <source>written: %1</source>
        <translation>已写入：%1</translation>
    </message>
    <message>
        <source>skipped: %1</source>
        <translation>已跳过：%1</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>失败：%1</translation>
    </message>
    <message>
        <source>%1 … (%2 in all)</source>
        <translation>%1 …（共 %2 个）</translation>
    </message>
</context>
<context>
    <name>ResultLog</name>
    <message>
        <source>SUCCESS</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>FAILURE</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Not find any Card!</source>
        <translation>未找到卡片！</translation>
    </message>
    <message>
        <source>Check device is connected!</source>
        <translation>请检查设备是否已连接！</translation>
    </message>
    <message>
        <source>Device connected error!</source>
        <translation>设备连接错误！</translation>
    </message>
    <message>
        <source>Device port error!</source>
        <translation>设备端口错误！</translation>
    </message>
    <message>
        <source>Protocol select error!</source>
        <translation>协议选择错误！</translation>
    </message>
    <message>
        <source>Communication over time!</source>
        <translation>通信超时！</translation>
    </message>
    <message>
        <source>Communication verify error!</source>
        <translation>通信校验错误！</translation>
    </message>
    <message>
        <source>Communication length error!</source>
        <translation>通信长度错误！</translation>
    </message>
    <message>
        <source>Communication command error!</source>
        <translation>通信命令错误！</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>未知错误！</translation>
    </message>
    <message>
        <source>%1 lines dropped: they came faster than the log can show them.</source>
        <translation>丢弃了 %1 行：消息到来的速度超过了日志的显示速度。</translation>
    </message>
    <message>
        <source>Older lines were removed: the log keeps its last %1 characters.</source>
        <translation>较早的行已删除：日志保留最后 %1 个字符。</translation>
    </message>
</context>
<context>
    <name>cDlgIDCard</name>
    <message>
        <source>ID Card</source>
        <translation>身份证</translation>
    </message>
    <message>
        <source>姓名：</source>
        <translation>姓名：</translation>
    </message>
    <message>
        <source>姓别：</source>
        <translation>性别：</translation>
    </message>
    <message>
        <source>民族：</source>
        <translation>民族：</translation>
    </message>
    <message>
        <source>出生日期：</source>
        <translation>出生日期：</translation>
    </message>
    <message>
        <source>身份证号：</source>
        <translation>身份证号：</translation>
    </message>
    <message>
        <source>住址：</source>
        <translation>住址：</translation>
    </message>
    <message>
        <source>签发机关：</source>
        <translation>签发机关：</translation>
    </message>
    <message>
        <source>有效期限：</source>
        <translation>有效期限：</translation>
    </message>
    <message>
        <source>通行证号码：</source>
        <translation>通行证号码：</translation>
    </message>
    <message>
        <source>签发次数：</source>
        <translation>签发次数：</translation>
    </message>
    <message>
        <source>证件类型：</source>
        <translation>证件类型：</translation>
    </message>
    <message>
        <source>Read Card</source>
        <translation>读卡</translation>
    </message>
    <message>
        <source>Read Repeat</source>
        <translation>连续读卡</translation>
    </message>
    <message>
        <source>ID card photo: cannot create the folder %1.</source>
        <translation>身份证照片：无法创建文件夹 %1。</translation>
    </message>
    <message>
        <source>ID card photo: cannot create a folder in %1.</source>
        <translation>身份证照片：无法在 %1 中创建文件夹。</translation>
    </message>
    <message>
        <source>read the identity card</source>
        <translation>读取身份证</translation>
    </message>
    <message>
        <source>Identity cards are read under the &quot;%1&quot; protocol: choose it in Protocol on the device page and connect again.</source>
        <translation>身份证须在“%1”协议下读取：请在设备页的“协议”中选择它并重新连接。</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>the identity card&apos;s Read Repeat</source>
        <translation>身份证连续读卡</translation>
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
        <translation>读取</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Increment</source>
        <translation>加值</translation>
    </message>
    <message>
        <source>Decrement</source>
        <translation>减值</translation>
    </message>
    <message>
        <source>KEY A</source>
        <translation>KEY A</translation>
    </message>
    <message>
        <source>Access bit</source>
        <translation>控制位</translation>
    </message>
    <message>
        <source>KEY B</source>
        <translation>KEY B</translation>
    </message>
</context>
</TS>
