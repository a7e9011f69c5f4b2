<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
    <context>
        <name>murvel::MainWindow</name>
        <message>
            <source>Quit Murvel</source>
            <translation>退出 Murvel</translation>
        </message>
        <message>
            <source>Dictation</source>
            <translation>听写</translation>
        </message>
        <message>
            <source>Murvel</source>
            <translation>Murvel</translation>
        </message>
        <message>
            <source>Home</source>
            <translation>主页</translation>
        </message>
        <message>
            <source>History</source>
            <translation>历史记录</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>Privacy</source>
            <translation>隐私</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>撤销</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>重做</translation>
        </message>
        <message>
            <source>Settings…</source>
            <translation>设置…</translation>
        </message>
        <message>
            <source>Check for Updates…</source>
            <translation>检查更新…</translation>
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
    <context>
        <name>murvel::Dictation</name>
        <message>
            <source>Finding where to type</source>
            <translation>正在查找输入位置</translation>
        </message>
        <message>
            <source>Insert into %1</source>
            <translation>插入到 %1</translation>
        </message>
        <message>
            <source>Copied to the clipboard when you finish</source>
            <translation>完成后复制到剪贴板</translation>
        </message>
        <message>
            <source>the original app</source>
            <translation>原来的应用</translation>
        </message>
        <message>
            <source>Inserted into %1</source>
            <translation>已插入到 %1</translation>
        </message>
        <message>
            <source>Inserted into %1. If they didn’t appear, press %2.</source>
            <translation>已插入到 %1。如果文字没有出现，请按 %2。</translation>
        </message>
        <message>
            <source>%1 %2</source>
            <translation>%1 %2</translation>
        </message>
        <message>
            <source>No text field to type into was found.</source>
            <translation>没有找到可以输入的文本框。</translation>
        </message>
        <message>
            <source>You switched to another app.</source>
            <translation>你切换到了其他应用。</translation>
        </message>
        <message>
            <source>The microphone changed, so recording stopped.</source>
            <translation>麦克风已更换，因此录音已停止。</translation>
        </message>
        <message>
            <source>Recording stopped unexpectedly.</source>
            <translation>录音意外停止。</translation>
        </message>
        <message>
            <source>Cancelled</source>
            <translation>已取消</translation>
        </message>
        <message>
            <source>No speech was heard. Check your microphone and try again.</source>
            <translation>没有听到语音。请检查麦克风后重试。</translation>
        </message>
        <message>
            <source>Couldn’t make that out. Please try again.</source>
            <translation>没有听清，请再试一次。</translation>
        </message>
        <message>
            <source>Find your words in History.</source>
            <translation>可以在历史记录中找到你的文字。</translation>
        </message>
        <message>
            <source>Your words weren’t copied. Find them in History.</source>
            <translation>你的文字没有被复制，可以在历史记录中找到。</translation>
        </message>
        <message>
            <source>Your words are copied — press %1 to paste.</source>
            <translation>你的文字已复制——按 %1 粘贴。</translation>
        </message>
        <message>
            <source>Your words are copied.</source>
            <translation>你的文字已复制。</translation>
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
        <message>
            <source>No text field to type into was found.</source>
            <translation>没有找到可以输入的文本框。</translation>
        </message>
    </context>
    <context>
        <name>DesktopServices</name>
        <message>
            <source>Dictation needs an X11 desktop session.</source>
            <translation>听写需要 X11 桌面会话。</translation>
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
    <context>
        <name>murvel::TriggerRecorder</name>
        <message>
            <source>Press Shortcut…</source>
            <translation>请按快捷键…</translation>
        </message>
        <message>
            <source>Set Shortcut</source>
            <translation>设置快捷键</translation>
        </message>
        <message>
            <source>Press Esc to cancel shortcut recording</source>
            <translation>按 Esc 取消录制快捷键</translation>
        </message>
        <message>
            <source>Activate, then press your preferred shortcut</source>
            <translation>激活后按下你想用的快捷键</translation>
        </message>
        <message>
            <source>Click, then press your shortcut. For modifier keys only, hold and release them.</source>
            <translation>点击后按下快捷键。若只用修饰键，请按住后松开。</translation>
        </message>
        <message>
            <source>Dictation Shortcut</source>
            <translation>听写快捷键</translation>
        </message>
        <message>
            <source>Clear Shortcut</source>
            <translation>清除快捷键</translation>
        </message>
        <message>
            <source>Combine a key with Ctrl, Alt, or Super, or use modifier keys on their own.</source>
            <translation>请将按键与 Ctrl、Alt 或 Super 组合，或单独使用修饰键。</translation>
        </message>
        <message>
            <source>%1 is used by the system. Choose another shortcut.</source>
            <translation>%1 已被系统占用。请选择其他快捷键。</translation>
        </message>
    </context>
    <context>
        <name>murvel::History</name>
        <message>
            <source>Delete Entry</source>
            <translation>删除条目</translation>
        </message>
    </context>
    <context>
        <name>murvel::CopyButton</name>
        <message>
            <source>Copy</source>
            <translation>复制</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>已复制</translation>
        </message>
        <message>
            <source>Couldn’t copy. Try again.</source>
            <translation>无法复制，请重试。</translation>
        </message>
    </context>
    <context>
        <name>murvel::HistoryRow</name>
        <message>
            <source>Delete</source>
            <translation>删除</translation>
        </message>
        <message>
            <source>Delete (undo with Ctrl+Z)</source>
            <translation>删除（按 Ctrl+Z 撤销）</translation>
        </message>
    </context>
    <context>
        <name>murvel::HistoryPane</name>
        <message>
            <source>History</source>
            <translation>历史记录</translation>
        </message>
        <message>
            <source>No History Yet</source>
            <translation>暂无历史记录</translation>
        </message>
        <message>
            <source>Your dictations will appear here, stored only on this computer.</source>
            <translation>你的听写内容会显示在这里，仅保存在这台电脑上。</translation>
        </message>
        <message>
            <source>History is off. Turn on Save History in Settings to keep your dictations here.</source>
            <translation>历史记录已关闭。在设置中打开“保存历史记录”，即可在这里保留你的听写内容。</translation>
        </message>
        <message>
            <source>Stored only on this computer</source>
            <translation>仅保存在这台电脑上</translation>
        </message>
        <message>
            <source>Only the latest result is kept, until you quit</source>
            <translation>仅保留最近一次结果，退出后清除</translation>
        </message>
        <message>
            <source>Clear All…</source>
            <translation>全部清除…</translation>
        </message>
        <message>
            <source>Clear All History?</source>
            <translation>要清除全部历史记录吗？</translation>
        </message>
        <message>
            <source>This can’t be undone.</source>
            <translation>此操作无法撤销。</translation>
        </message>
        <message>
            <source>Clear All</source>
            <translation>全部清除</translation>
        </message>
    </context>
    <context>
        <name>murvel::AppUpdater</name>
        <message>
            <source>Preparing to Install an Update…</source>
            <translation>正在准备安装更新…</translation>
        </message>
        <message>
            <source>Update Murvel to Continue Dictating</source>
            <translation>更新 Murvel 后才能继续听写</translation>
        </message>
        <message>
            <source>Updates are not available in this version</source>
            <translation>此版本无法获取更新</translation>
        </message>
        <message>
            <source>Check for updates after dictation finishes.</source>
            <translation>请在听写结束后再检查更新。</translation>
        </message>
    </context>
    <context>
        <name>murvel::FeedUpdater</name>
        <message>
            <source>Murvel %1 is the newest version available.</source>
            <translation>Murvel %1 已是最新版本。</translation>
        </message>
        <message>
            <source>The update information could not be read. Try again later.</source>
            <translation>无法读取更新信息。请稍后再试。</translation>
        </message>
        <message>
            <source>The update could not be downloaded. Try again later.</source>
            <translation>无法下载更新。请稍后再试。</translation>
        </message>
        <message>
            <source>The downloaded update is damaged or not genuine, so it was not installed.</source>
            <translation>下载的更新已损坏或并非正版，因此未安装。</translation>
        </message>
    </context>
    <context>
        <name>QtUpdatePrompt</name>
        <message>
            <source>Software Update</source>
            <translation>软件更新</translation>
        </message>
        <message>
            <source>A new version of Murvel is available.</source>
            <translation>Murvel 有新版本可用。</translation>
        </message>
        <message>
            <source>Murvel %1 is available. You have %2.</source>
            <translation>Murvel %1 已发布。你当前的版本是 %2。</translation>
        </message>
        <message>
            <source>Murvel %1 is available. You have %2. Would you like to install it now?</source>
            <translation>Murvel %1 已发布。你当前的版本是 %2。要现在安装吗？</translation>
        </message>
        <message>
            <source>Install Update</source>
            <translation>安装更新</translation>
        </message>
        <message>
            <source>Later</source>
            <translation>稍后</translation>
        </message>
    </context>
    <context>
        <name>murvel::RequiredUpdateNotice</name>
        <message>
            <source>Murvel Needs an Update</source>
            <translation>Murvel 需要更新</translation>
        </message>
        <message>
            <source>Update Murvel…</source>
            <translation>更新 Murvel…</translation>
        </message>
        <message>
            <source>Quit Murvel</source>
            <translation>退出 Murvel</translation>
        </message>
        <message>
            <source>Install version %1 or later to continue dictating. You can finish the current dictation and copy your latest result.</source>
            <translation>请安装 %1 或更高版本以继续听写。你可以先完成当前的听写，并复制最近的结果。</translation>
        </message>
    </context>
    <context>
        <name>AppModel</name>
        <message>
            <source>Permission is needed. Open Murvel from the system tray.</source>
            <translation>需要权限。请从系统托盘打开 Murvel。</translation>
        </message>
        <message>
            <source>The voice pack is still downloading. You can dictate when it’s ready.</source>
            <translation>语音包仍在下载。准备就绪后即可听写。</translation>
        </message>
        <message>
            <source>The voice pack is loading. This takes a few seconds.</source>
            <translation>语音包正在加载，这需要几秒钟。</translation>
        </message>
        <message>
            <source>Open Murvel from the system tray to download the voice pack.</source>
            <translation>请从系统托盘打开 Murvel 以下载语音包。</translation>
        </message>
        <message>
            <source>Dictation isn’t ready yet. Open Murvel from the system tray.</source>
            <translation>听写尚未就绪。请从系统托盘打开 Murvel。</translation>
        </message>
        <message>
            <source>The voice pack is ready. Hold %1 to speak.</source>
            <translation>语音包已就绪。按住 %1 即可说话。</translation>
        </message>
        <message>
            <source>The voice pack is ready. You can start dictating.</source>
            <translation>语音包已就绪。你可以开始听写了。</translation>
        </message>
        <message>
            <source>Permission is needed. Allow it in the Murvel window.</source>
            <translation>需要权限。请在 Murvel 窗口中允许。</translation>
        </message>
        <message>
            <source>Permission is needed. Open Murvel to allow it.</source>
            <translation>需要权限。请打开 Murvel 进行允许。</translation>
        </message>
        <message>
            <source>Download the voice pack in the Murvel window.</source>
            <translation>请在 Murvel 窗口中下载语音包。</translation>
        </message>
        <message>
            <source>Open Murvel to download the voice pack.</source>
            <translation>请打开 Murvel 以下载语音包。</translation>
        </message>
        <message>
            <source>Dictation isn’t ready yet. See the Murvel window for details.</source>
            <translation>听写尚未就绪。详情请见 Murvel 窗口。</translation>
        </message>
        <message>
            <source>Dictation isn’t ready yet. Open Murvel for details.</source>
            <translation>听写尚未就绪。请打开 Murvel 查看详情。</translation>
        </message>
    </context>
    <context>
        <name>DictationWiring</name>
        <message>
            <source>Dictation needs an X11 desktop session.</source>
            <translation>听写需要 X11 桌面会话。</translation>
        </message>
    </context>
    <context>
        <name>murvel::AllowedLabel</name>
        <message>
            <source>Allowed</source>
            <translation>已允许</translation>
        </message>
    </context>
    <context>
        <name>murvel::MicrophoneRow</name>
        <message>
            <source>Allow Microphone Access</source>
            <translation>允许访问麦克风</translation>
        </message>
        <message>
            <source>Microphone</source>
            <translation>麦克风</translation>
        </message>
        <message>
            <source>Allow Murvel under Microphone in Settings</source>
            <translation>请在“设置”的“麦克风”中允许 Murvel</translation>
        </message>
        <message>
            <source>Records only when you start dictating</source>
            <translation>仅在你开始听写时录音</translation>
        </message>
        <message>
            <source>Open Settings</source>
            <translation>打开设置</translation>
        </message>
        <message>
            <source>Allow</source>
            <translation>允许</translation>
        </message>
    </context>
    <context>
        <name>murvel::AccessibilityRow</name>
        <message>
            <source>Allow Accessibility Access</source>
            <translation>允许辅助功能访问</translation>
        </message>
        <message>
            <source>Accessibility</source>
            <translation>辅助功能</translation>
        </message>
        <message>
            <source>Lets Murvel insert text into other apps</source>
            <translation>让 Murvel 把文字插入其他应用</translation>
        </message>
        <message>
            <source>Allow Murvel under Accessibility in Settings</source>
            <translation>请在“设置”的“辅助功能”中允许 Murvel</translation>
        </message>
        <message>
            <source>Open Settings</source>
            <translation>打开设置</translation>
        </message>
        <message>
            <source>Turns on accessibility for this desktop session, so that Murvel can find where you type</source>
            <translation>为本次桌面会话开启辅助功能，让 Murvel 能找到你正在输入的位置</translation>
        </message>
        <message>
            <source>Turn On</source>
            <translation>开启</translation>
        </message>
    </context>
    <context>
        <name>murvel::LoginItemRow</name>
        <message>
            <source>Allow Murvel in Login Items in Settings. Use this switch to go there.</source>
            <translation>请在“设置”的“登录项”中允许 Murvel。使用此开关前往。</translation>
        </message>
        <message>
            <source>Murvel waits in the system tray after you sign in. Without this, open Murvel yourself after restarting your computer.</source>
            <translation>登录后 Murvel 会在系统托盘中待命。若不开启，重启电脑后需要你自己打开 Murvel。</translation>
        </message>
        <message>
            <source>Keep Murvel in the system tray, ready when you sign in</source>
            <translation>登录后让 Murvel 在系统托盘中随时待命</translation>
        </message>
        <message>
            <source>Open at Login</source>
            <translation>登录时打开</translation>
        </message>
        <message>
            <source>Couldn’t change this setting. Check that the folder %1 can be written, or add Murvel in your desktop’s startup applications.</source>
            <translation>无法更改此设置。请检查文件夹 %1 是否可写，或在桌面环境的“启动应用程序”中添加 Murvel。</translation>
        </message>
        <message>
            <source>Murvel opens when you sign in. Without this, open Murvel yourself after restarting your computer.</source>
            <translation>登录后 Murvel 会自动打开。若不开启，重启电脑后需要你自己打开 Murvel。</translation>
        </message>
        <message>
            <source>Open Murvel when you sign in</source>
            <translation>登录时打开 Murvel</translation>
        </message>
    </context>
    <context>
        <name>murvel::ShortcutRow</name>
        <message>
            <source>Shortcut</source>
            <translation>快捷键</translation>
        </message>
        <message>
            <source>Hold to speak, release to insert. Tap to keep recording, then tap again to finish.</source>
            <translation>按住说话，松开插入。轻按一下可持续录音，再按一下结束。</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>重试</translation>
        </message>
    </context>
    <context>
        <name>murvel::LanguageRow</name>
        <message>
            <source>Language</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Changes take effect after you quit and reopen Murvel.</source>
            <translation>退出并重新打开 Murvel 后生效。</translation>
        </message>
        <message>
            <source>Follow System</source>
            <translation>跟随系统</translation>
        </message>
    </context>
    <context>
        <name>DownloadProgressText</name>
        <message>
            <source>%1 of %2</source>
            <translation>%1 / %2</translation>
        </message>
        <message>
            <source>%1 of %2, about %3 left</source>
            <translation>%1 / %2，大约还需 %3</translation>
        </message>
        <message>
            <source>Zero KB</source>
            <translation>0 KB</translation>
        </message>
        <message>
            <source>%1 bytes</source>
            <translation>%1 字节</translation>
        </message>
        <message>
            <source>%1 KB</source>
            <translation>%1 KB</translation>
        </message>
        <message>
            <source>%1 MB</source>
            <translation>%1 MB</translation>
        </message>
        <message>
            <source>%1 GB</source>
            <translation>%1 GB</translation>
        </message>
        <message>
            <source>%1 TB</source>
            <translation>%1 TB</translation>
        </message>
        <message>
            <source>%1 hr</source>
            <translation>%1 小时</translation>
        </message>
        <message>
            <source>%1 min</source>
            <translation>%1 分钟</translation>
        </message>
        <message>
            <source>%1 sec</source>
            <translation>%1 秒</translation>
        </message>
    </context>
    <context>
        <name>murvel::VoicePackRow</name>
        <message>
            <source>Checking…</source>
            <translation>正在检查…</translation>
        </message>
        <message>
            <source>Choose standard or light below, then download.</source>
            <translation>请先在下方选择标准版或轻量版，然后下载。</translation>
        </message>
        <message>
            <source>About %1. Download once to dictate offline.</source>
            <translation>约 %1。下载一次即可离线听写。</translation>
        </message>
        <message>
            <source>Downloading… %1. You can continue now.</source>
            <translation>正在下载… %1。你现在可以继续。</translation>
        </message>
        <message>
            <source>Downloading… %1</source>
            <translation>正在下载… %1</translation>
        </message>
        <message>
            <source>Checking downloaded files…</source>
            <translation>正在检查已下载的文件…</translation>
        </message>
        <message>
            <source>Cancelling…</source>
            <translation>正在取消…</translation>
        </message>
        <message>
            <source>Loading… this takes a few seconds</source>
            <translation>正在载入… 需要几秒钟</translation>
        </message>
        <message>
            <source>Deleting the voice pack…</source>
            <translation>正在删除语音包…</translation>
        </message>
        <message>
            <source>Memory freed. It loads again when you start dictating.</source>
            <translation>已释放内存。开始听写时会重新载入。</translation>
        </message>
        <message>
            <source>Ready for offline dictation on this computer</source>
            <translation>已可在这台电脑上离线听写</translation>
        </message>
        <message>
            <source>Couldn’t load the voice pack. Try again.</source>
            <translation>无法载入语音包。请重试。</translation>
        </message>
        <message>
            <source>Download the Voice Pack</source>
            <translation>下载语音包</translation>
        </message>
        <message>
            <source>Offline Voice Pack</source>
            <translation>离线语音包</translation>
        </message>
        <message>
            <source>Reload</source>
            <translation>重新载入</translation>
        </message>
        <message>
            <source>Retry Download</source>
            <translation>重新下载</translation>
        </message>
        <message>
            <source>Download</source>
            <translation>下载</translation>
        </message>
        <message>
            <source>Dictation will be unavailable until you download the voice pack again (%1).</source>
            <translation>在你重新下载语音包（%1）之前，将无法使用听写。</translation>
        </message>
        <message>
            <source>You can delete it once the dictation has finished.</source>
            <translation>听写结束后即可删除。</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>删除</translation>
        </message>
        <message>
            <source>Delete the Voice Pack?</source>
            <translation>删除语音包？</translation>
        </message>
    </context>
    <context>
        <name>murvel::VoicePackSizeRow</name>
        <message>
            <source>Downloading… %1. Dictation keeps using the current voice pack until it’s ready.</source>
            <translation>正在下载… %1。在它就绪之前，听写会继续使用当前的语音包。</translation>
        </message>
        <message>
            <source>Choose one to download. You can change it later in Settings.</source>
            <translation>选择一个进行下载。之后可以在设置中更改。</translation>
        </message>
        <message>
            <source>You can change this anytime. The other one downloads in the background while you keep dictating.</source>
            <translation>你可以随时更改。另一个会在后台下载，不影响你继续听写。</translation>
        </message>
        <message>
            <source>Voice Pack Size</source>
            <translation>语音包大小</translation>
        </message>
    </context>
    <context>
        <name>murvel::FreeMemoryRow</name>
        <message>
            <source>Free Memory When Idle</source>
            <translation>空闲时释放内存</translation>
        </message>
        <message>
            <source>After %1 minutes without dictation. The next dictation starts right away; its words appear a few seconds later.</source>
            <translation>在 %1 分钟未听写后释放。下次听写会立即开始，文字会在几秒后出现。</translation>
        </message>
    </context>
    <context>
        <name>murvel::MenuBarLabel</name>
        <message>
            <source>Murvel</source>
            <translation>Murvel</translation>
        </message>
        <message>
            <source>Murvel, recording</source>
            <translation>Murvel，正在录音</translation>
        </message>
        <message>
            <source>Murvel, transcribing</source>
            <translation>Murvel，正在转写</translation>
        </message>
        <message>
            <source>Murvel, cancelling</source>
            <translation>Murvel，正在取消</translation>
        </message>
        <message>
            <source>Murvel, inserting</source>
            <translation>Murvel，正在插入</translation>
        </message>
    </context>
    <context>
        <name>murvel::MurvelMenu</name>
        <message>
            <source> (%1)</source>
            <translation>（%1）</translation>
        </message>
        <message>
            <source>Start Dictation</source>
            <translation>开始听写</translation>
        </message>
        <message>
            <source>Downloading the voice pack… %1</source>
            <translation>正在下载语音包… %1</translation>
        </message>
        <message>
            <source>Dictation isn’t ready. Open Murvel for details.</source>
            <translation>听写尚未就绪。打开 Murvel 查看详情。</translation>
        </message>
        <message>
            <source>Open Murvel to finish setting up</source>
            <translation>打开 Murvel 以完成设置</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>完成</translation>
        </message>
        <message>
            <source>Cancel (Esc)</source>
            <translation>取消 (Esc)</translation>
        </message>
        <message>
            <source>Transcribing…</source>
            <translation>正在转写…</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>Cancelling…</source>
            <translation>正在取消…</translation>
        </message>
        <message>
            <source>Inserting…</source>
            <translation>正在插入…</translation>
        </message>
        <message>
            <source>The update will install after dictation finishes…</source>
            <translation>更新将在听写结束后安装…</translation>
        </message>
        <message>
            <source>Copy Latest Dictation</source>
            <translation>复制最近一次听写</translation>
        </message>
        <message>
            <source>History</source>
            <translation>历史记录</translation>
        </message>
        <message>
            <source>Open Murvel</source>
            <translation>打开 Murvel</translation>
        </message>
        <message>
            <source>Update to Continue Dictating…</source>
            <translation>更新以继续听写…</translation>
        </message>
        <message>
            <source>Update Available (%1)…</source>
            <translation>有可用更新（%1）…</translation>
        </message>
        <message>
            <source>Quit Murvel</source>
            <translation>退出 Murvel</translation>
        </message>
        <message>
            <source>Copied</source>
            <translation>已复制</translation>
        </message>
        <message>
            <source>Couldn’t copy. Try again.</source>
            <translation>无法复制，请重试。</translation>
        </message>
        <message>
            <source>Couldn’t copy. Please try again.</source>
            <translation>无法复制，请再试一次。</translation>
        </message>
        <message>
            <source>Dictation isn’t ready. See Home for details.</source>
            <translation>听写尚未就绪。详情请见“主页”。</translation>
        </message>
        <message>
            <source>Finish setting up to dictate</source>
            <translation>完成设置后即可听写</translation>
        </message>
    </context>
    <context>
        <name>murvel::HomePane</name>
        <message>
            <source>Home</source>
            <translation>主页</translation>
        </message>
        <message>
            <source>%1. Finish from the system tray, or press Esc to cancel.</source>
            <translation>%1。可从系统托盘结束，或按 Esc 取消。</translation>
        </message>
        <message>
            <source>%1. Release %2 to finish, or Esc to cancel.</source>
            <translation>%1。松开 %2 即可结束，或按 Esc 取消。</translation>
        </message>
        <message>
            <source>%1. Press %2 again to finish, or Esc to cancel.</source>
            <translation>%1。再按一次 %2 即可结束，或按 Esc 取消。</translation>
        </message>
        <message>
            <source>Listening…</source>
            <translation>正在聆听…</translation>
        </message>
        <message>
            <source>Transcribing…</source>
            <translation>正在转写…</translation>
        </message>
        <message>
            <source>Almost Ready</source>
            <translation>即将就绪</translation>
        </message>
        <message>
            <source>Cancelling…</source>
            <translation>正在取消…</translation>
        </message>
        <message>
            <source>This dictation will be discarded</source>
            <translation>本次听写将被丢弃</translation>
        </message>
        <message>
            <source>Release the Keys to Insert…</source>
            <translation>松开按键以插入…</translation>
        </message>
        <message>
            <source>Release the shortcut keys to insert your words</source>
            <translation>松开快捷键即可插入你的文字</translation>
        </message>
        <message>
            <source>Inserting…</source>
            <translation>正在插入…</translation>
        </message>
        <message>
            <source>A Little More to Set Up</source>
            <translation>还差一点设置</translation>
        </message>
        <message>
            <source>You can continue dictating after updating</source>
            <translation>更新后即可继续听写</translation>
        </message>
        <message>
            <source>Allow the permissions highlighted below to continue</source>
            <translation>请允许下方标出的权限以继续</translation>
        </message>
        <message>
            <source>Downloading the Voice Pack</source>
            <translation>正在下载语音包</translation>
        </message>
        <message>
            <source>You can close this window. Murvel will let you know when it’s ready.</source>
            <translation>你可以关闭此窗口。语音包就绪时 Murvel 会通知你。</translation>
        </message>
        <message>
            <source>Loading the voice pack…</source>
            <translation>正在载入语音包…</translation>
        </message>
        <message>
            <source>Deleting the Voice Pack</source>
            <translation>正在删除语音包</translation>
        </message>
        <message>
            <source>Download the voice pack again to resume dictation</source>
            <translation>重新下载语音包即可恢复听写</translation>
        </message>
        <message>
            <source>Download the voice pack in Settings</source>
            <translation>请在设置中下载语音包</translation>
        </message>
        <message>
            <source>Reload the voice pack in Settings</source>
            <translation>请在设置中重新载入语音包</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>已就绪</translation>
        </message>
        <message>
            <source>Shortcut Unavailable</source>
            <translation>快捷键不可用</translation>
        </message>
        <message>
            <source>Choose a Shortcut</source>
            <translation>选择快捷键</translation>
        </message>
        <message>
            <source>Hold %1 to speak in any app, then release to insert</source>
            <translation>按住 %1 即可在任意应用中说话，松开即可插入</translation>
        </message>
        <message>
            <source>Choose a shortcut in Settings, or start from the system tray</source>
            <translation>请在设置中选择快捷键，或从系统托盘开始</translation>
        </message>
        <message>
            <source>Latest Dictation</source>
            <translation>最近的听写</translation>
        </message>
        <message>
            <source>Your latest words appear here, ready to copy</source>
            <translation>你最近说的话会显示在这里，随时可以复制</translation>
        </message>
        <message>
            <source>Copy All</source>
            <translation>全部复制</translation>
        </message>
        <message>
            <source>Permissions</source>
            <translation>权限</translation>
        </message>
        <message>
            <source>%1. Finish from the Dictation menu, or press Esc to cancel.</source>
            <translation>%1。可从“听写”菜单结束，或按 Esc 取消。</translation>
        </message>
        <message>
            <source>Choose a shortcut in Settings, or start from the Dictation menu</source>
            <translation>请在设置中选择快捷键，或从“听写”菜单开始</translation>
        </message>
    </context>
    <context>
        <name>murvel::SetupView</name>
        <message>
            <source>Allow both permissions and start the download to continue.</source>
            <translation>请允许两项权限并开始下载以继续。</translation>
        </message>
        <message>
            <source>Allow both permissions to continue.</source>
            <translation>请允许两项权限以继续。</translation>
        </message>
        <message>
            <source>Allow microphone access and start the download to continue.</source>
            <translation>请允许访问麦克风并开始下载以继续。</translation>
        </message>
        <message>
            <source>Allow microphone access to continue.</source>
            <translation>请允许访问麦克风以继续。</translation>
        </message>
        <message>
            <source>Allow Accessibility access and start the download to continue.</source>
            <translation>请允许辅助功能访问并开始下载以继续。</translation>
        </message>
        <message>
            <source>Allow Accessibility access to continue.</source>
            <translation>请允许辅助功能访问以继续。</translation>
        </message>
        <message>
            <source>Start the download to continue.</source>
            <translation>请开始下载以继续。</translation>
        </message>
        <message>
            <source>Murvel stays in the system tray. Open it there whenever you need it.</source>
            <translation>Murvel 会留在系统托盘中。需要时随时从那里打开。</translation>
        </message>
        <message>
            <source>The download continues in the background. Murvel will let you know when it’s ready.</source>
            <translation>下载会在后台继续。就绪时 Murvel 会通知你。</translation>
        </message>
        <message>
            <source>Two More Things</source>
            <translation>还有两件事</translation>
        </message>
        <message>
            <source>Welcome to Murvel</source>
            <translation>欢迎使用 Murvel</translation>
        </message>
        <message>
            <source>Hold your shortcut to speak. Release to insert your words.
Audio is processed on this computer and never uploaded.</source>
            <translation>按住快捷键说话，松开即可插入文字。
音频在这台电脑上处理，绝不会上传。</translation>
        </message>
        <message>
            <source>Before You Start</source>
            <translation>开始之前</translation>
        </message>
        <message>
            <source>Get Started</source>
            <translation>开始使用</translation>
        </message>
        <message>
            <source>Murvel keeps running when you close this window. Open it again whenever you need it.</source>
            <translation>关闭此窗口后 Murvel 仍会继续运行。需要时随时再次打开它。</translation>
        </message>
    </context>
    <context>
        <name>murvel::SettingsPane</name>
        <message>
            <source>Keep up to %1 entries on this computer, never uploaded. Turning this off deletes saved history and temporarily keeps only the latest result.</source>
            <translation>最多在这台电脑上保留 %1 条记录，从不上传。关闭后会删除已保存的历史记录，并暂时只保留最近一次结果。</translation>
        </message>
        <message>
            <source>Version %1 is available</source>
            <translation>版本 %1 已可用</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>版本 %1</translation>
        </message>
        <message>
            <source>Update…</source>
            <translation>更新…</translation>
        </message>
        <message>
            <source>Check for Updates…</source>
            <translation>检查更新…</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>Save History</source>
            <translation>保存历史记录</translation>
        </message>
        <message>
            <source>Stop Saving History?</source>
            <translation>停止保存历史记录？</translation>
        </message>
        <message>
            <source>Saved history will be permanently deleted. Only the latest result will remain until you quit Murvel.</source>
            <translation>已保存的历史记录将被永久删除。在退出 Murvel 之前，只会保留最近一次结果。</translation>
        </message>
        <message>
            <source>Turn Off and Delete</source>
            <translation>关闭并删除</translation>
        </message>
        <message>
            <source>Check for Updates Automatically</source>
            <translation>自动检查更新</translation>
        </message>
        <message>
            <source>Software Updates</source>
            <translation>软件更新</translation>
        </message>
    </context>
    <context>
        <name>murvel::PrivacyPane</name>
        <message>
            <source>Murvel %1</source>
            <translation>Murvel %1</translation>
        </message>
        <message>
            <source>Dictate Offline</source>
            <translation>离线听写</translation>
        </message>
        <message>
            <source>Once the voice pack is downloaded, you can dictate without an internet connection. Audio is processed on this computer, never uploaded, and never saved as a recording.</source>
            <translation>语音包下载完成后，无需联网即可听写。音频在这台电脑上处理，从不上传，也不会保存为录音。</translation>
        </message>
        <message>
            <source>Your Words Stay with You</source>
            <translation>你的文字只属于你</translation>
        </message>
        <message>
            <source>Up to %1 history entries are stored only on this computer. You can delete them or turn off saving at any time. Text inserted into another app is handled by that app.</source>
            <translation>最多 %1 条历史记录只保存在这台电脑上。你可以随时删除它们或关闭保存。插入到其他应用中的文字由该应用处理。</translation>
        </message>
        <message>
            <source>No Keystroke Recording</source>
            <translation>不记录按键</translation>
        </message>
        <message>
            <source>Murvel detects your dictation shortcut. It doesn’t record what you type in other apps.</source>
            <translation>Murvel 只检测你的听写快捷键，不会记录你在其他应用中输入的内容。</translation>
        </message>
        <message>
            <source>Downloads and Updates Use the Internet</source>
            <translation>下载和更新需要联网</translation>
        </message>
        <message>
            <source>Downloading the voice pack and checking for or downloading updates require an internet connection. Everyday dictation works offline.</source>
            <translation>下载语音包以及检查或下载更新需要联网。日常听写可离线使用。</translation>
        </message>
        <message>
            <source>Usage Counts, Not Your Words</source>
            <translation>统计使用次数，而非你的内容</translation>
        </message>
        <message>
            <source>When online, Murvel may collect limited usage data to measure how often it’s used. This excludes audio, transcribed text, and clipboard contents. Dictation still works offline.</source>
            <translation>联网时，Murvel 可能会收集有限的使用数据，以了解它的使用频率。其中不包括音频、转写文字和剪贴板内容。听写仍可离线使用。</translation>
        </message>
        <message>
            <source>Usage Statistics Are Off in This Version</source>
            <translation>此版本已关闭使用统计</translation>
        </message>
        <message>
            <source>This version doesn’t send usage data. Dictation works as usual.</source>
            <translation>此版本不会发送使用数据。听写照常工作。</translation>
        </message>
        <message>
            <source>Privacy</source>
            <translation>隐私</translation>
        </message>
        <message>
            <source>Usage Statistics</source>
            <translation>使用统计</translation>
        </message>
        <message>
            <source>Downloads Use the Internet</source>
            <translation>下载需要联网</translation>
        </message>
        <message>
            <source>Downloading the voice pack requires an internet connection. This version doesn’t check for updates. Everyday dictation works offline.</source>
            <translation>下载语音包需要联网。此版本不检查更新。日常听写可离线使用。</translation>
        </message>
    </context>
    <context>
        <name>murvel::CommandLine</name>
        <message>
            <source>Start quietly in the system tray, as at sign-in.</source>
            <translation>像登录时那样在系统托盘中安静启动。</translation>
        </message>
        <message>
            <source>Hold a key, speak, let go: Murvel types what you said into the text field you were typing in.</source>
            <translation>按住按键，说话，松开：Murvel 会把你说的话输入到你正在输入的文本框中。</translation>
        </message>
        <message>
            <source>Unexpected argument '%1'.</source>
            <translation>意外的参数“%1”。</translation>
        </message>
    </context>
    <context>
        <name>main</name>
        <message>
            <source>Murvel needs an X11 desktop session, and no X display could be opened (DISPLAY is “%1”).</source>
            <translation>Murvel 需要 X11 桌面会话，但无法打开 X 显示（DISPLAY 为“%1”）。</translation>
        </message>
    </context>
    <context>
        <name>murvel::XdgAutostartLoginItem</name>
        <message>
            <source>The program path cannot be started from a desktop entry</source>
            <translation>此程序路径无法通过桌面启动项启动</translation>
        </message>
        <message>
            <source>Cannot write the autostart entry: %1</source>
            <translation>无法写入自动启动项：%1</translation>
        </message>
        <message>
            <source>Cannot remove the autostart entry: %1</source>
            <translation>无法移除自动启动项：%1</translation>
        </message>
    </context>
</TS>
