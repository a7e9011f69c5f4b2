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
        <name>InsertionError</name>
        <message>
            <source>%1 is no longer in front.</source>
            <translation>%1 已不在最前面。</translation>
        </message>
        <message>
            <source>%1 has quit.</source>
            <translation>%1 已退出。</translation>
        </message>
        <message>
            <source>Couldn’t return to %1.</source>
            <translation>无法回到 %1。</translation>
        </message>
        <message>
            <source>The shortcut keys were still held down.</source>
            <translation>快捷键仍被按住。</translation>
        </message>
        <message>
            <source>Couldn’t return to the original text field.</source>
            <translation>无法回到原来的文本框。</translation>
        </message>
        <message>
            <source>The cursor is in a password field, so nothing was inserted.</source>
            <translation>光标位于密码框中，因此没有插入任何内容。</translation>
        </message>
        <message>
            <source>The system’s secure input is on, usually while a password is being typed.</source>
            <translation>系统的安全输入已开启，通常是因为正在输入密码。</translation>
        </message>
        <message>
            <source>Couldn’t insert your words. Check Murvel’s Accessibility permission in Settings.</source>
            <translation>无法插入你的文字。请在“设置”中检查 Murvel 的辅助功能权限。</translation>
        </message>
        <message>
            <source>Couldn’t paste your words.</source>
            <translation>无法粘贴你的文字。</translation>
        </message>
    </context>
</TS>
