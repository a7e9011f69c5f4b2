<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>Murvel</source>
        <translation>Murvel</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>Open Murvel</source>
        <translation>打开 Murvel</translation>
    </message>
    <message>
        <source>Quit Murvel</source>
        <translation>退出 Murvel</translation>
    </message>
</context>
<context>
    <name>Transcriber</name>
    <message>
        <source>Please download the voice pack first.</source>
        <translation>请先下载语音包。</translation>
    </message>
</context>
<context>
    <name>TextInsertion</name>
    <message>
        <source>the original app</source>
        <translation>原来的应用</translation>
    </message>
</context>
<context>
    <name>Test</name>
    <message>
        <source>Hello, %1.</source>
        <translation>你好，%1。</translation>
    </message>
</context>
<context>
    <name>AudioInputEngine</name>
    <message>
        <source>Couldn’t use this microphone. Check your sound input device.</source>
        <translation>无法使用此麦克风。请检查你的声音输入设备。</translation>
    </message>
</context>
<context>
    <name>ClipboardSnapshot</name>
    <message>
        <source>Not inserted, so your clipboard isn’t overwritten.</source>
        <translation>未插入，因此你的剪贴板没有被覆盖。</translation>
    </message>
    <message>
        <source>The clipboard changed while preparing to insert.</source>
        <translation>准备插入时剪贴板发生了变化。</translation>
    </message>
    <message>
        <source>Couldn’t write to the clipboard.</source>
        <translation>无法写入剪贴板。</translation>
    </message>
    <message>
        <source>Couldn’t restore your previous clipboard. Please copy the original content again.</source>
        <translation>无法恢复你之前的剪贴板内容。请重新复制原来的内容。</translation>
    </message>
</context>
</TS>
