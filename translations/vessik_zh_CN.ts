<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Failure</name>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>cannot change %1: %2</source>
        <translation>无法修改 %1：%2</translation>
    </message>
    <message>
        <source>cannot replace %1: %2</source>
        <translation>无法替换 %1：%2</translation>
    </message>
    <message>
        <source>cannot keep the permissions of %1: %2</source>
        <translation>无法保留 %1 的文件权限：%2</translation>
    </message>
    <message>
        <source>cannot keep the attributes of %1: %2</source>
        <translation>无法保留 %1 的文件属性：%2</translation>
    </message>
    <message>
        <source>cannot keep the access rights of %1: %2</source>
        <translation>无法保留 %1 的访问权限：%2</translation>
    </message>
    <message>
        <source>cannot lock %1 (%2): %3</source>
        <translation>无法锁定 %1（锁文件 %2）：%3</translation>
    </message>
    <message>
        <source>cannot read %1: it is a symbolic link of another user (user id %2); only links of your own or of root are followed</source>
        <translation>无法读取 %1：它是另一个用户（用户 ID %2）的符号链接；只跟随你自己或 root 的符号链接</translation>
    </message>
    <message>
        <source>cannot read %1: %2, on the way to it, is a symbolic link of another user (user id %3); only links of your own or of root are followed</source>
        <translation>无法读取 %1：通往它的路径上的 %2 是另一个用户（用户 ID %3）的符号链接；只跟随你自己或 root 的符号链接</translation>
    </message>
    <message>
        <source>cannot change %1: it is a symbolic link of another user (user id %2); only links of your own or of root are followed</source>
        <translation>无法修改 %1：它是另一个用户（用户 ID %2）的符号链接；只跟随你自己或 root 的符号链接</translation>
    </message>
    <message>
        <source>cannot change %1: %2, on the way to it, is a symbolic link of another user (user id %3); only links of your own or of root are followed</source>
        <translation>无法修改 %1：通往它的路径上的 %2 是另一个用户（用户 ID %3）的符号链接；只跟随你自己或 root 的符号链接</translation>
    </message>
    <message>
        <source>cannot read %1: another program keeps replacing it</source>
        <translation>无法读取 %1：另一个程序在不停地替换这个文件</translation>
    </message>
    <message>
        <source>cannot read %1: another program keeps changing it</source>
        <translation>无法读取 %1：另一个程序在不停地修改这个文件</translation>
    </message>
    <message>
        <source>cannot change %1: another program keeps changing it at the same time</source>
        <translation>无法修改 %1：另一个程序同时也在不停地修改这个文件</translation>
    </message>
    <message>
        <source>%1 is not a valid list: %4 at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：%4</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the attribute defaults of its DTD fill in more than %4 MiB, over %5 times the text of the list at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：其 DTD 中的属性默认值填入后超过 %4 MiB，是列表文本的 %5 倍以上</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an entity in an OpenFile cannot be expanded (its declaration is not in the file) at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 OpenFile 中的实体无法展开（文件中没有它的声明）</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an OpenFile has both %4 and %5, and which one is meant cannot be told at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 OpenFile 同时带有 %4 和 %5，无法判断指的是哪一个</translation>
    </message>
    <message>
        <source>%1 is not a valid list: a FilePath is longer than any system allows (over %4 characters) at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 FilePath 超出了任何系统允许的长度（超过 %4 个字符）</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an OpenFile has no %4, and the external DTD %5, which is never read, may give it one at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 OpenFile 没有 %4，而外部 DTD %5 可能会给它一个，但外部 DTD 从不读取</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an OpenFile has no %4, and the parameter entity %5, which is never read, may give it one at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 OpenFile 没有 %4，而参数实体 %5 可能会给它一个，但该参数实体从不读取</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an OpenFile has no %4, and a part of the DTD, which is never read, may give it one at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个 OpenFile 没有 %4，而 DTD 中从不读取的某一部分可能会给它一个</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the parameter entity %4 declares attributes of OpenFile, but is not expanded at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：参数实体 %4 声明了 OpenFile 的属性，但它不会被展开</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the declaration of OpenFile&apos;s attributes after the parameter entity %4 is skipped, as that entity is not read at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：参数实体 %4 之后的 OpenFile 属性声明会被跳过，因为该实体不会被读取</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the declaration of the parameter entity %4 after the parameter entity %5 is skipped, as that entity is not read, and it may declare attributes of OpenFile at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：参数实体 %4 的声明位于参数实体 %5 之后，会被跳过，因为后者不会被读取，而该声明可能声明了 OpenFile 的属性</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the byte-order mark says %4 but the declaration says %5 at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：字节顺序标记表明编码为 %4，但声明中的编码为 %5</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the default of %4 for OpenFile uses an entity that cannot be expanded (its declaration is not in the file) at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：OpenFile 的 %4 的默认值使用了无法展开的实体（文件中没有它的声明）</translation>
    </message>
    <message>
        <source>%1 is not a valid list: an entity stands for the file %4, which is never read at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：某个实体指向文件 %4，但该文件从不读取</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the entity &amp;%4; stands for the file %5, which is never read at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：实体 &amp;%4; 指向文件 %5，但该文件从不读取</translation>
    </message>
    <message>
        <source>%1 is not a valid list: the entity &amp;%4; cannot be expanded (its declaration is not in the file) at line %2, column %3</source>
        <translation>%1 不是有效的列表（第 %2 行第 %3 列）：实体 &amp;%4; 无法展开（文件中没有它的声明）</translation>
    </message>
    <message>
        <source>%1 is not a valid list: it is %2 bytes long, more than the %3 MiB a list may be</source>
        <translation>%1 不是有效的列表：它有 %2 字节，超过了列表最大允许的 %3 MiB</translation>
    </message>
    <message>
        <source>cannot save &quot;%1&quot; in %2: it holds a character the list cannot store</source>
        <translation>无法将“%1”保存到 %2：其中含有列表无法存储的字符</translation>
    </message>
    <message>
        <source>cannot save a path in %1: it is longer than any system allows (over %2 characters)</source>
        <translation>无法将路径保存到 %1：它超出了任何系统允许的长度（超过 %2 个字符）</translation>
    </message>
    <message>
        <source>cannot move &quot;%1&quot;: %2 no longer holds it</source>
        <translation>无法移动“%1”：%2 中已没有这个条目</translation>
    </message>
    <message>
        <source>cannot move &quot;%1&quot;: %2 changed meanwhile and holds it %3 times, not %4; which of them to move cannot be told</source>
        <translation>无法移动“%1”：%2 在此期间已被更改，其中这个条目有 %3 个，而不是 %4 个；无法确定要移动哪一个</translation>
    </message>
    <message>
        <source>invalid UTF-8 at byte %1 (%2)</source>
        <translation>第 %1 字节处的 UTF-8 无效（%2）</translation>
    </message>
    <message>
        <source>byte %1 at byte %2 is not valid GBK</source>
        <translation>第 %2 字节处的 %1 不是有效的 GBK 字节</translation>
    </message>
    <message>
        <source>GBK lead byte %1 at byte %2 has no trail byte (input ends)</source>
        <translation>第 %2 字节处的 GBK 首字节 %1 后面没有尾字节（输入已结束）</translation>
    </message>
    <message>
        <source>byte %1 at byte %2 is not a valid GBK trail byte after lead %3</source>
        <translation>第 %2 字节处的 %1 不是首字节 %3 之后有效的 GBK 尾字节</translation>
    </message>
    <message>
        <source>GBK code %1 %2 at byte %3 is not assigned</source>
        <translation>第 %3 字节处的 GBK 编码 %1 %2 没有对应的字符</translation>
    </message>
    <message>
        <source>the character %1 (%2) has no code in GBK, the Chinese encoding dropped names are carried in</source>
        <translation>字符 %1（%2）在 GBK 中没有编码，而拖放进来的文件名是用 GBK 这种中文编码传递的</translation>
    </message>
    <message>
        <source>cannot add %1: invalid UTF-8 at byte %2 (%3)</source>
        <translation>无法添加 %1：第 %2 字节处的 UTF-8 无效（%3）</translation>
    </message>
    <message>
        <source>cannot add %1: its name holds the character %2 (%3), which has no code in GBK, the Chinese encoding dropped names are carried in</source>
        <translation>无法添加 %1：其名称含有字符 %2（%3），该字符在 GBK 中没有编码，而拖放进来的文件名是用 GBK 这种中文编码传递的</translation>
    </message>
    <message>
        <source>cannot add %1: it names the computer &quot;%2&quot;, not a file on this one</source>
        <translation>无法添加 %1：它指向计算机“%2”，而不是本机上的文件</translation>
    </message>
    <message>
        <source>cannot add %1: it holds a &quot;%&quot; not followed by two hex digits, so the name it stands for is not known</source>
        <translation>无法添加 %1：其中的“%”后面不是两位十六进制数字，因此无法得知它代表的名称</translation>
    </message>
    <message>
        <source>cannot install the drop handler: no callback</source>
        <translation>无法安装拖放处理程序：没有回调函数</translation>
    </message>
    <message>
        <source>cannot open %1: no such file or folder</source>
        <translation>无法打开 %1：没有这个文件或文件夹</translation>
    </message>
    <message>
        <source>cannot open %1: the desktop shell refused it</source>
        <translation>无法打开 %1：桌面外壳程序拒绝打开它</translation>
    </message>
    <message>
        <source>the socket name %1 is longer than the system allows (%2 bytes)</source>
        <translation>套接字名称 %1 超出了系统允许的长度（%2 字节）</translation>
    </message>
    <message>
        <source>cannot make a socket: %1</source>
        <translation>无法创建套接字：%1</translation>
    </message>
    <message>
        <source>cannot listen at %1: %2</source>
        <translation>无法在 %1 上监听：%2</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>命名管道（FIFO）</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>套接字</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 second; it is held by %4 (process %5)</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒；占用它的是 %4（进程 %5）</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 seconds; it is held by %4 (process %5)</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒；占用它的是 %4（进程 %5）</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 second; it is held by process %4</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒；占用它的是进程 %4</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 seconds; it is held by process %4</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒；占用它的是进程 %4</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 second</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒</translation>
    </message>
    <message>
        <source>cannot change %1: another program has held its lock (%2) for %3 seconds</source>
        <translation>无法修改 %1：它的锁（%2）已被另一个程序占用了 %3 秒</translation>
    </message>
    <message>
        <source>cannot read %1: it is %2, not a regular file</source>
        <translation>无法读取 %1：它是%2，不是普通文件</translation>
    </message>
    <message>
        <source>cannot read %1: it is not a regular file</source>
        <translation>无法读取 %1：它不是普通文件</translation>
    </message>
    <message>
        <source>cannot read %1: it is not a file on a disk</source>
        <translation>无法读取 %1：它不是磁盘上的文件</translation>
    </message>
    <message>
        <source>cannot write %1: it is %2, not a regular file</source>
        <translation>无法写入 %1：它是%2，不是普通文件</translation>
    </message>
    <message>
        <source>cannot write %1: it is not a regular file</source>
        <translation>无法写入 %1：它不是普通文件</translation>
    </message>
    <message>
        <source>cannot write %1: it is not a file on a disk</source>
        <translation>无法写入 %1：它不是磁盘上的文件</translation>
    </message>
    <message>
        <source>cannot lock %1: %2 is %3, not a regular file</source>
        <translation>无法锁定 %1：锁文件 %2 是%3，不是普通文件</translation>
    </message>
    <message>
        <source>cannot lock %1: %2 is not a regular file</source>
        <translation>无法锁定 %1：锁文件 %2 不是普通文件</translation>
    </message>
    <message>
        <source>cannot lock %1: %2 is not a file on a disk</source>
        <translation>无法锁定 %1：锁文件 %2 不是磁盘上的文件</translation>
    </message>
    <message>
        <source>nothing to add: the clipboard holds no files (copy them in a file manager first)</source>
        <comment>Windows</comment>
        <translation>没有可添加的内容：剪贴板中没有文件（请先在文件资源管理器中复制文件）</translation>
    </message>
    <message>
        <source>nothing to add: the clipboard holds no files (copy them in a file manager first)</source>
        <comment>Linux</comment>
        <translation>没有可添加的内容：剪贴板中没有文件（请先在文件管理器中复制文件）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>cannot make %1: %2</source>
        <translation>无法创建 %1：%2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link</source>
        <translation>%1 是符号链接</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 不是文件夹</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 属于另一个用户</translation>
    </message>
    <message>
        <source>%1 has mode %2, not 0700</source>
        <translation>%1 的权限模式是 %2，而不是 0700</translation>
    </message>
    <message>
        <source>the temporary folder cannot be found</source>
        <translation>找不到临时文件夹</translation>
    </message>
    <message>
        <source>unknown failure</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>the failure above could not be shown on the panel</source>
        <translation>上面的错误无法在面板上显示</translation>
    </message>
    <message>
        <source>cannot add %1: it holds a character the list cannot store</source>
        <translation>无法添加 %1：其中有列表无法保存的字符</translation>
    </message>
    <message>
        <source>cannot load the icon %1: %2</source>
        <translation>无法加载图标 %1：%2</translation>
    </message>
</context>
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
    <message>
        <source>no private folder to find another panel of this folder in (%1); starting without looking</source>
        <translation>没有可用来查找此文件夹中其他面板的私有文件夹（%1）；不查找，直接启动</translation>
    </message>
    <message>
        <source>later starts in this folder cannot find this panel: %1</source>
        <translation>之后在此文件夹中启动时将找不到这个面板：%1</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>running on QT_QPA_PLATFORM=%1 as set</source>
        <translation>按所设置的 QT_QPA_PLATFORM=%1 运行</translation>
    </message>
    <message>
        <source>running on %1, which Qt took from QT_QPA_PLATFORM=%2</source>
        <translation>在 %1 上运行，这是 Qt 从 QT_QPA_PLATFORM=%2 中选取的</translation>
    </message>
    <message>
        <source>running through XWayland so the panel keeps its place and stays on top</source>
        <translation>通过 XWayland 运行，以便面板保持位置并始终置顶</translation>
    </message>
    <message>
        <source>Qt could not run natively on Wayland, so running through XWayland: the desktop decides the panel&apos;s place and whether it stays on top</source>
        <translation>Qt 无法以原生方式在 Wayland 上运行，因此通过 XWayland 运行：面板的位置以及是否置顶由桌面决定</translation>
    </message>
    <message>
        <source>running natively on Wayland: the desktop decides the panel&apos;s place and whether it stays on top</source>
        <translation>以原生方式在 Wayland 上运行：面板的位置以及是否置顶由桌面决定</translation>
    </message>
    <message>
        <source>no X server, so running natively on Wayland: the desktop decides the panel&apos;s place and whether it stays on top</source>
        <translation>没有 X 服务器，因此以原生方式在 Wayland 上运行：面板的位置以及是否置顶由桌面决定</translation>
    </message>
    <message>
        <source>no X server answers at DISPLAY=%1, so running natively on Wayland: the desktop decides the panel&apos;s place and whether it stays on top</source>
        <translation>DISPLAY=%1 上没有 X 服务器响应，因此以原生方式在 Wayland 上运行：面板的位置以及是否置顶由桌面决定</translation>
    </message>
    <message>
        <source>the X server at DISPLAY=%1 did not take the panel, so running natively on Wayland: the desktop decides the panel&apos;s place and whether it stays on top</source>
        <translation>DISPLAY=%1 上的 X 服务器没有接受面板，因此以原生方式在 Wayland 上运行：面板的位置以及是否置顶由桌面决定</translation>
    </message>
    <message>
        <source>running on %1</source>
        <translation>在 %1 上运行</translation>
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
<context>
    <name>vessik::Panel</name>
    <message>
        <source>1 file added</source>
        <translation>已添加 1 个文件</translation>
    </message>
    <message>
        <source>%1 files added</source>
        <translation>已添加 %1 个文件</translation>
    </message>
</context>
</TS>
