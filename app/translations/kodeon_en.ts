<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>kodeon::CAboutDlg</name>
    <message>
        <source>关于 Kodeon</source>
        <translation>About Kodeon</translation>
    </message>
    <message>
        <source>不可用</source>
        <comment>GStreamer could not be started</comment>
        <translation>unavailable</translation>
    </message>
    <message>
        <source>Kodeon %1 版</source>
        <translation>Kodeon version %1</translation>
    </message>
    <message>
        <source>版权所有 (C) 2026 Kodeon 作者</source>
        <translation>Copyright (C) 2026 the Kodeon authors</translation>
    </message>
    <message>
        <source>本程序以 MIT 许可证发布。</source>
        <translation>Released under the MIT licence.</translation>
    </message>
    <message>
        <source>使用 Qt %1，GStreamer %2</source>
        <translation>Uses Qt %1 and GStreamer %2</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>kodeon::CKodeonApp</name>
    <message>
        <source>Running</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>The source has ended</source>
        <translation>The source has ended</translation>
    </message>
    <message>
        <source>Camera stopped: %1</source>
        <translation>Camera stopped: %1</translation>
    </message>
    <message>
        <source>No camera found</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>The camera could not be started</source>
        <translation>The camera could not be started</translation>
    </message>
    <message>
        <source>Camera could not be started: %1</source>
        <translation>Camera could not be started: %1</translation>
    </message>
    <message>
        <source>One message to the receiving window</source>
        <translation>One message to the receiving window</translation>
    </message>
    <message>
        <source>Typed into the receiving window, then Tab</source>
        <translation>Typed into the receiving window, then Tab</translation>
    </message>
    <message>
        <source>Typed into the receiving window, then Enter</source>
        <translation>Typed into the receiving window, then Enter</translation>
    </message>
    <message>
        <source>Typed into the receiving window</source>
        <translation>Typed into the receiving window</translation>
    </message>
    <message>
        <source>The window in front</source>
        <translation>The window in front</translation>
    </message>
    <message>
        <source> (only XWayland programs are found by their title on this desktop)</source>
        <translation> (only XWayland programs are found by their title on this desktop)</translation>
    </message>
</context>
<context>
    <name>kodeon::CMainFrame</name>
    <message>
        <source>摄像头图像已结束</source>
        <translation>The camera picture has ended</translation>
    </message>
    <message>
        <source>摄像头出错: %1</source>
        <translation>Camera error: %1</translation>
    </message>
    <message>
        <source>File(&amp;F)</source>
        <translation>File(&amp;F)</translation>
    </message>
    <message>
        <source>Exit(&amp;X)</source>
        <translation>Exit(&amp;X)</translation>
    </message>
    <message>
        <source>退出Kodeon
退出</source>
        <translation>Exit Kodeon
Exit</translation>
    </message>
    <message>
        <source>Set(&amp;T)</source>
        <translation>Set(&amp;T)</translation>
    </message>
    <message>
        <source>Scan On/Off(&amp;S)</source>
        <translation>Scan On/Off(&amp;S)</translation>
    </message>
    <message>
        <source>扫描摄像头图像,读取数据</source>
        <translation>Scan the camera image, read the data</translation>
    </message>
    <message>
        <source>Send Again(&amp;R)</source>
        <translation>Send Again(&amp;R)</translation>
    </message>
    <message>
        <source>把上次读取的数据再输入一次
再次发送</source>
        <translation>Type the last data read once more
Send again</translation>
    </message>
    <message>
        <source>Output Mode(&amp;O)...</source>
        <translation>Output Mode(&amp;O)...</translation>
    </message>
    <message>
        <source>设置数据的输出方式
输出方式</source>
        <translation>Set how the data is output
Output mode</translation>
    </message>
    <message>
        <source>Scan Settings(&amp;P)...</source>
        <translation>Scan Settings(&amp;P)...</translation>
    </message>
    <message>
        <source>设置扫描速度和扫描间隔
扫描参数</source>
        <translation>Set the scan speed and the pause after a read
Scan parameters</translation>
    </message>
    <message>
        <source>预览宽度切换(&amp;V)</source>
        <translation>Preview Width(&amp;V)</translation>
    </message>
    <message>
        <source>在摄像头的640像素宽度和记住的宽度之间切换预览
预览宽度</source>
        <translation>Switch the preview between the camera&apos;s 640 pixels and the width you left it at
Preview width</translation>
    </message>
    <message>
        <source>Help(&amp;H)</source>
        <translation>Help(&amp;H)</translation>
    </message>
    <message>
        <source>About Kodeon (&amp;A)...</source>
        <translation>About Kodeon (&amp;A)...</translation>
    </message>
    <message>
        <source>显示程序信息和版本号
关于</source>
        <translation>Show the program&apos;s information and version
About</translation>
    </message>
    <message>
        <source>Product Site(&amp;W)</source>
        <translation>Product Site(&amp;W)</translation>
    </message>
    <message>
        <source>在外部浏览器中打开产品网站
产品网站</source>
        <translation>Open the product web site in the external browser
Product site</translation>
    </message>
    <message>
        <source>后退
后退</source>
        <translation>Back
Back</translation>
    </message>
    <message>
        <source>前进
前进</source>
        <translation>Forward
Forward</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>KANA</source>
        <translation>KANA</translation>
    </message>
    <message>
        <source>CAP</source>
        <translation>CAP</translation>
    </message>
    <message>
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message>
        <source>SCRL</source>
        <translation>SCRL</translation>
    </message>
    <message>
        <source>扫描屏幕(&amp;C)</source>
        <translation>Scan Screen(&amp;C)</translation>
    </message>
    <message>
        <source>读取屏幕上显示的二维码,在本窗口中打开
扫描屏幕</source>
        <translation>Read the QR codes shown on the screen and open them in this window
Scan Screen</translation>
    </message>
    <message>
        <source>正在扫描屏幕...</source>
        <translation>Scanning the screen...</translation>
    </message>
    <message>
        <source>无法读取屏幕: %1</source>
        <translation>The screen could not be read: %1</translation>
    </message>
    <message>
        <source>屏幕上没有找到二维码</source>
        <translation>No QR code found on the screen</translation>
    </message>
    <message>
        <source>屏幕上读到 1 个二维码</source>
        <translation>1 QR code read on the screen</translation>
    </message>
    <message>
        <source>屏幕上读到 %1 个二维码,其他的在下面的列表中</source>
        <translation>%1 QR codes read on the screen, the others in the list below</translation>
    </message>
</context>
<context>
    <name>kodeon::COutputModeDlg</name>
    <message>
        <source>设定输出模式</source>
        <translation>Set output mode</translation>
    </message>
    <message>
        <source>按键模式</source>
        <translation>Key mode</translation>
    </message>
    <message>
        <source>WM消息模式</source>
        <translation>Window-message mode</translation>
    </message>
    <message>
        <source>设定接收终端</source>
        <translation>Set the receiving window</translation>
    </message>
    <message>
        <source>当前窗口为接收终端</source>
        <translation>The current window receives</translation>
    </message>
    <message>
        <source>指定窗口为接收终端</source>
        <translation>A named window receives</translation>
    </message>
    <message>
        <source>窗口名：</source>
        <translation>Window name:</translation>
    </message>
    <message>
        <source>设定键盘模式输出数据格式</source>
        <translation>Set the data format of key mode</translation>
    </message>
    <message>
        <source>原始数据输出</source>
        <translation>Raw data output</translation>
    </message>
    <message>
        <source>自动添加TAB</source>
        <translation>Add a Tab</translation>
    </message>
    <message>
        <source>自动添加回车</source>
        <translation>Add an Enter</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kodeon::CScanParamDlg</name>
    <message>
        <source>30次/秒</source>
        <translation>30 per second</translation>
    </message>
    <message>
        <source>15次/秒</source>
        <translation>15 per second</translation>
    </message>
    <message>
        <source>10次/秒</source>
        <translation>10 per second</translation>
    </message>
    <message>
        <source>5次/秒</source>
        <translation>5 per second</translation>
    </message>
    <message>
        <source>3次/秒</source>
        <translation>3 per second</translation>
    </message>
    <message>
        <source>0不延时</source>
        <translation>0, no delay</translation>
    </message>
    <message>
        <source>0.5倍标准延时</source>
        <translation>Half the standard delay</translation>
    </message>
    <message>
        <source>标准延时</source>
        <translation>Standard delay</translation>
    </message>
    <message>
        <source>1.5倍标准延时</source>
        <translation>1.5 times the standard delay</translation>
    </message>
    <message>
        <source>2倍标准延时</source>
        <translation>Twice the standard delay</translation>
    </message>
    <message>
        <source>3倍标准延时</source>
        <translation>Three times the standard delay</translation>
    </message>
    <message>
        <source>扫描参数设定</source>
        <translation>Scan parameters</translation>
    </message>
    <message>
        <source>设定扫描速度 (次数/秒)</source>
        <translation>Set scan speed (scans per second)</translation>
    </message>
    <message>
        <source>设定扫描延时</source>
        <translation>Set scan delay</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kodeon::SaveFailure</name>
    <message>
        <source>设置未能保存: %1</source>
        <translation>Settings not saved: %1</translation>
    </message>
</context>
<context>
    <name>kodeon::SequenceStatus</name>
    <message>
        <source>已读取第 %1 部分，共 %2 部分</source>
        <translation>part %1 of %2 read</translation>
    </message>
    <message>
        <source>分段信息共 %1 字节，超过 %2 字节，未送出</source>
        <translation>The message of %1 bytes split over several codes is longer than %2 bytes: not delivered</translation>
    </message>
    <message>
        <source>分段信息的校验不符，未合并</source>
        <translation>The parts of the message split over several codes fail their parity check: not joined</translation>
    </message>
</context>
<context>
    <name>kodeon::ScreenCodesList</name>
    <message>
        <source>屏幕上读到的码</source>
        <translation>Codes on the screen</translation>
    </message>
</context>
<context>
    <name>kodeon::ScreenScan</name>
    <message>
        <source>没有可读取的屏幕</source>
        <translation>There is no screen to read</translation>
    </message>
    <message>
        <source>无法启动读取屏幕的线程</source>
        <translation>The screen could not be read: no thread could be started</translation>
    </message>
    <message>
        <source>读取屏幕时内存不足</source>
        <translation>Not enough memory to read the screen</translation>
    </message>
</context>
<context>
    <name>kodeon::TypingStatus</name>
    <message>
        <source>键入已停止：接收窗口已关闭，%1 个字符未键入</source>
        <translation>Typing stopped: the receiving window has gone; %1 characters were not typed</translation>
    </message>
    <message>
        <source>键入已停止：无法连接显示服务器，%1 个字符未键入</source>
        <translation>Typing stopped: the display cannot be reached; %1 characters were not typed</translation>
    </message>
    <message>
        <source>键入已停止：接收窗口失去了焦点或已关闭，%1 个字符未键入</source>
        <translation>Typing stopped: the receiving window lost the keyboard focus or closed; %1 characters were not typed</translation>
    </message>
</context>
</TS>
