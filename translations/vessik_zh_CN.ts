<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Line</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Opens it as the file manager would</source>
        <translation>按系统默认的方式打开</translation>
    </message>
    <message>
        <source>Takes it off the panel and out of the list</source>
        <translation>从面板上和列表中移除</translation>
    </message>
</context>
<context>
    <name>Panel</name>
    <message>
        <source>Drop files here to add them, or copy them in a file manager and paste them here with Ctrl+V.</source>
        <comment>Windows</comment>
        <translation>把文件拖放到这里即可添加；也可以在文件资源管理器中复制文件，再按 Ctrl+V 粘贴到这里。</translation>
    </message>
    <message>
        <source>Drop files here to add them, or copy them in a file manager and paste them here with Ctrl+V.</source>
        <comment>Linux</comment>
        <translation>把文件拖放到这里即可添加；也可以在文件管理器中复制文件，再按 Ctrl+V 粘贴到这里。</translation>
    </message>
    <message>
        <source>%1; the panel keeps the lines it last read</source>
        <translation>%1；面板仍显示上次读到的条目</translation>
    </message>
</context>
<context>
    <name>Start</name>
    <message>
        <source>%1 is not a lock file of this user&apos;s and cannot be removed; starting without looking for another panel of this folder</source>
        <translation>%1 不是当前用户的锁文件，也无法删除；将直接启动，不再查找此文件夹的其他面板</translation>
    </message>
    <message>
        <source>another panel holds this folder but does not answer; starting all the same</source>
        <translation>另一个面板正在使用此文件夹，但没有响应；仍然启动</translation>
    </message>
</context>
<context>
    <name>vessik</name>
    <message>
        <source>cannot move &quot;%1&quot;: %2 no longer holds it</source>
        <translation>无法移动“%1”：%2 中已没有这个条目</translation>
    </message>
    <message>
        <source>cannot move &quot;%1&quot;: %2 changed meanwhile and holds it %3 times, not %4; which of them to move cannot be told</source>
        <translation>无法移动“%1”：%2 在此期间已被更改，其中这个条目有 %3 个，而不是 %4 个；无法确定要移动哪一个</translation>
    </message>
    <message>
        <source>moved to %1 of %2</source>
        <translation>已移到第 %1 项，共 %2 项</translation>
    </message>
</context>
<context>
    <name>vessik::KeyLine</name>
    <message>
        <source>Move up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Move to top</source>
        <translation>移到顶部</translation>
    </message>
    <message>
        <source>Move to bottom</source>
        <translation>移到底部</translation>
    </message>
</context>
</TS>
