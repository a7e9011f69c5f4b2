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
    <name>VoicePackSize</name>
    <message>
        <source>Standard</source>
        <translation>标准</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>轻量</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>About %1 to download. More accurate, uses more memory.</source>
        <translation>下载约 %1。更准确，占用内存更多。</translation>
    </message>
    <message>
        <source>About %1 to download. Uses less memory; accuracy may be slightly lower.</source>
        <translation>下载约 %1。占用内存更少，准确度可能略低。</translation>
    </message>
</context>
<context>
    <name>ModelStore</name>
    <message>
        <source>The voice pack is incomplete. Please download it again.</source>
        <translation>语音包不完整，请重新下载。</translation>
    </message>
    <message>
        <source>Couldn’t download the voice pack. Check your connection and try again.</source>
        <translation>无法下载语音包。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>Couldn’t save the voice pack. Check that there is enough free disk space and try again.</source>
        <translation>无法保存语音包。请确认磁盘空间充足后重试。</translation>
    </message>
</context>
<context>
    <name>VoicePack</name>
    <message>
        <source>There is not enough free disk space for the voice pack.</source>
        <translation>磁盘空间不足，无法存放语音包。</translation>
    </message>
    <message>
        <source>Murvel may not change the voice pack folder. Check its permissions.</source>
        <translation>Murvel 无权更改语音包文件夹。请检查其权限。</translation>
    </message>
    <message>
        <source>The voice pack files could not be read or changed.</source>
        <translation>无法读取或更改语音包文件。</translation>
    </message>
    <message>
        <source>The voice pack could not be loaded. Remove it and download it again.</source>
        <translation>无法载入语音包。请移除后重新下载。</translation>
    </message>
    <message>
        <source>There is not enough memory to load the voice pack.</source>
        <translation>内存不足，无法载入语音包。</translation>
    </message>
    <message>
        <source>The voice pack could not be downloaded. Check your connection and try again.</source>
        <translation>无法下载语音包。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>Something went wrong with the voice pack.</source>
        <translation>语音包出现问题。</translation>
    </message>
</context>
</TS>
