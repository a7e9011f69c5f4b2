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
        <name>ModifierChord</name>
        <message>
            <source>Right Ctrl</source>
            <translation>右 Ctrl</translation>
        </message>
        <message>
            <source>Right Alt</source>
            <translation>右 Alt</translation>
        </message>
        <message>
            <source>Right Shift</source>
            <translation>右 Shift</translation>
        </message>
        <message>
            <source>Right Super</source>
            <translation>右 Super</translation>
        </message>
    </context>
    <context>
        <name>KeyShortcut</name>
        <message>
            <source>Space</source>
            <translation>空格键</translation>
        </message>
    </context>
    <context>
        <name>HotKeys</name>
        <message>
            <source>This shortcut may be in use by another app. Try again or choose a different one.</source>
            <translation>此快捷键可能已被其他应用使用。请重试或选择其他快捷键。</translation>
        </message>
    </context>
    <context>
        <name>X11InputService</name>
        <message>
            <source>Keyboard shortcuts need an X11 session. Under Wayland Murvel cannot watch the keyboard; log in with an X11 session to use a trigger.</source>
            <translation>键盘快捷键需要 X11 会话。在 Wayland 下 Murvel 无法监听键盘；请登录 X11 会话以使用触发键。</translation>
        </message>
        <message>
            <source>Couldn’t connect to the X11 display, so keyboard shortcuts are unavailable.</source>
            <translation>无法连接到 X11 显示，因此键盘快捷键不可用。</translation>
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
        <name>OverlayContent</name>
        <message>
            <source>Start speaking…</source>
            <translation>请开始说话…</translation>
        </message>
        <message>
            <source>Loading the voice pack…</source>
            <translation>正在载入语音包…</translation>
        </message>
        <message>
            <source>Recognizing…</source>
            <translation>正在识别…</translation>
        </message>
        <message>
            <source>Transcribing…</source>
            <translation>正在转写…</translation>
        </message>
        <message>
            <source>Cancelling…</source>
            <translation>正在取消…</translation>
        </message>
        <message>
            <source>Release the Keys to Insert…</source>
            <translation>松开按键后插入…</translation>
        </message>
        <message>
            <source>Inserting…</source>
            <translation>正在插入…</translation>
        </message>
        <message>
            <source>Release to finish · %1</source>
            <translation>松开即结束 · %1</translation>
        </message>
        <message>
            <source>%1 to finish · %2</source>
            <translation>按 %1 结束 · %2</translation>
        </message>
        <message>
            <source>%1 · Esc to cancel</source>
            <translation>%1 · 按 Esc 取消</translation>
        </message>
        <message>
            <source>Recording</source>
            <translation>正在录音</translation>
        </message>
    </context>
    <context>
        <name>LevelBars</name>
        <message>
            <source>Recording level</source>
            <translation>录音音量</translation>
        </message>
    </context>
</TS>
