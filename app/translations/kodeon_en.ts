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
</TS>
