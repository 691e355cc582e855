#include "panel/failure_text.h"

#include <QCoreApplication>
#include <QStringList>

#include "failure/boundary.h"

namespace vessik {
namespace {

using K = FailureKind;

struct Sentence {
    FailureKind kind;
    const char* text;
};

// One sentence a kind, its arguments in the order failure/failure.h gives them.
// The kinds worded in more than one way are in words_of below.
const Sentence kSentences[] = {
    {K::cannot_read, QT_TRANSLATE_NOOP("Failure", "cannot read %1: %2")},
    {K::cannot_write, QT_TRANSLATE_NOOP("Failure", "cannot write %1: %2")},
    {K::cannot_change, QT_TRANSLATE_NOOP("Failure", "cannot change %1: %2")},
    {K::cannot_replace, QT_TRANSLATE_NOOP("Failure", "cannot replace %1: %2")},
    {K::cannot_keep_permissions, QT_TRANSLATE_NOOP("Failure", "cannot keep the permissions of %1: %2")},
    {K::cannot_keep_attributes, QT_TRANSLATE_NOOP("Failure", "cannot keep the attributes of %1: %2")},
    {K::cannot_keep_access_rights, QT_TRANSLATE_NOOP("Failure", "cannot keep the access rights of %1: %2")},
    {K::cannot_lock, QT_TRANSLATE_NOOP("Failure", "cannot lock %1 (%2): %3")},
    {K::read_foreign_link,
     QT_TRANSLATE_NOOP("Failure", "cannot read %1: it is a symbolic link of another user (user id %2); only links of "
                                  "your own or of root are followed")},
    {K::read_foreign_link_on_the_way,
     QT_TRANSLATE_NOOP("Failure", "cannot read %1: %2, on the way to it, is a symbolic link of another user (user id "
                                  "%3); only links of your own or of root are followed")},
    {K::change_foreign_link,
     QT_TRANSLATE_NOOP("Failure", "cannot change %1: it is a symbolic link of another user (user id %2); only links "
                                  "of your own or of root are followed")},
    {K::change_foreign_link_on_the_way,
     QT_TRANSLATE_NOOP("Failure", "cannot change %1: %2, on the way to it, is a symbolic link of another user (user "
                                  "id %3); only links of your own or of root are followed")},
    {K::read_keeps_replaced, QT_TRANSLATE_NOOP("Failure", "cannot read %1: another program keeps replacing it")},
    {K::read_keeps_changing, QT_TRANSLATE_NOOP("Failure", "cannot read %1: another program keeps changing it")},
    {K::change_keeps_changing,
     QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program keeps changing it at the same time")},
    {K::list_malformed, QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: %4 at line %2, column %3")},
    {K::list_defaults_too_big,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the attribute defaults of its DTD fill in more than %4 MiB, "
                                  "over %5 times the text of the list at line %2, column %3")},
    {K::list_entry_entity_unexpanded,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an entity in an OpenFile cannot be expanded (its "
                                  "declaration is not in the file) at line %2, column %3")},
    {K::list_entry_two_attributes,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an OpenFile has both %4 and %5, and which one is meant "
                                  "cannot be told at line %2, column %3")},
    {K::list_path_too_long,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: a FilePath is longer than any system allows (over %4 "
                                  "characters) at line %2, column %3")},
    {K::list_entry_default_in_external_dtd,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an OpenFile has no %4, and the external DTD %5, which is "
                                  "never read, may give it one at line %2, column %3")},
    {K::list_entry_default_in_parameter_entity,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an OpenFile has no %4, and the parameter entity %5, which "
                                  "is never read, may give it one at line %2, column %3")},
    {K::list_entry_default_in_dtd,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an OpenFile has no %4, and a part of the DTD, which is "
                                  "never read, may give it one at line %2, column %3")},
    {K::list_parameter_entity_declares_entry,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the parameter entity %4 declares attributes of OpenFile, "
                                  "but is not expanded at line %2, column %3")},
    {K::list_entry_declaration_skipped,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the declaration of OpenFile's attributes after the "
                                  "parameter entity %4 is skipped, as that entity is not read at line %2, column %3")},
    {K::list_parameter_declaration_skipped,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the declaration of the parameter entity %4 after the "
                                  "parameter entity %5 is skipped, as that entity is not read, and it may declare "
                                  "attributes of OpenFile at line %2, column %3")},
    {K::list_encoding_disagrees,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the byte-order mark says %4 but the declaration says %5 at "
                                  "line %2, column %3")},
    {K::list_default_entity_unexpanded,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the default of %4 for OpenFile uses an entity that cannot "
                                  "be expanded (its declaration is not in the file) at line %2, column %3")},
    {K::list_external_entity,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: an entity stands for the file %4, which is never read at "
                                  "line %2, column %3")},
    {K::list_external_entity_named,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the entity &%4; stands for the file %5, which is never "
                                  "read at line %2, column %3")},
    {K::list_entity_unexpanded,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: the entity &%4; cannot be expanded (its declaration is not "
                                  "in the file) at line %2, column %3")},
    {K::list_too_big,
     QT_TRANSLATE_NOOP("Failure", "%1 is not a valid list: it is %2 bytes long, more than the %3 MiB a list may be")},
    {K::save_unstorable,
     QT_TRANSLATE_NOOP("Failure", "cannot save \"%1\" in %2: it holds a character the list cannot store")},
    {K::save_too_long,
     QT_TRANSLATE_NOOP("Failure", "cannot save a path in %1: it is longer than any system allows (over %2 characters)")},
    {K::move_gone, QT_TRANSLATE_NOOP("Failure", "cannot move \"%1\": %2 no longer holds it")},
    {K::move_ambiguous,
     QT_TRANSLATE_NOOP("Failure", "cannot move \"%1\": %2 changed meanwhile and holds it %3 times, not %4; which of "
                                  "them to move cannot be told")},
    {K::gbk_invalid_utf8, QT_TRANSLATE_NOOP("Failure", "invalid UTF-8 at byte %1 (%2)")},
    {K::gbk_invalid_byte, QT_TRANSLATE_NOOP("Failure", "byte %1 at byte %2 is not valid GBK")},
    {K::gbk_no_trail, QT_TRANSLATE_NOOP("Failure", "GBK lead byte %1 at byte %2 has no trail byte (input ends)")},
    {K::gbk_invalid_trail,
     QT_TRANSLATE_NOOP("Failure", "byte %1 at byte %2 is not a valid GBK trail byte after lead %3")},
    {K::gbk_unassigned, QT_TRANSLATE_NOOP("Failure", "GBK code %1 %2 at byte %3 is not assigned")},
    {K::gbk_unencodable,
     QT_TRANSLATE_NOOP("Failure", "the character %1 (%2) has no code in GBK, the Chinese encoding dropped names are "
                                  "carried in")},
    {K::add_invalid_utf8, QT_TRANSLATE_NOOP("Failure", "cannot add %1: invalid UTF-8 at byte %2 (%3)")},
    {K::add_unencodable,
     QT_TRANSLATE_NOOP("Failure", "cannot add %1: its name holds the character %2 (%3), which has no code in GBK, the "
                                  "Chinese encoding dropped names are carried in")},
    {K::add_other_computer,
     QT_TRANSLATE_NOOP("Failure", "cannot add %1: it names the computer \"%2\", not a file on this one")},
    {K::add_bad_percent,
     QT_TRANSLATE_NOOP("Failure", "cannot add %1: it holds a \"%\" not followed by two hex digits, so the name it "
                                  "stands for is not known")},
    {K::add_unstorable, QT_TRANSLATE_NOOP("Failure", "cannot add %1: it holds a character the list cannot store")},
    {K::icon_unreadable, QT_TRANSLATE_NOOP("Failure", "cannot load the icon %1: %2")},
    {K::drop_hook_no_callback, QT_TRANSLATE_NOOP("Failure", "cannot install the drop handler: no callback")},
    {K::open_missing, QT_TRANSLATE_NOOP("Failure", "cannot open %1: no such file or folder")},
    {K::open_refused, QT_TRANSLATE_NOOP("Failure", "cannot open %1: the desktop shell refused it")},
    {K::socket_name_too_long,
     QT_TRANSLATE_NOOP("Failure", "the socket name %1 is longer than the system allows (%2 bytes)")},
    {K::cannot_make_socket, QT_TRANSLATE_NOOP("Failure", "cannot make a socket: %1")},
    {K::cannot_listen, QT_TRANSLATE_NOOP("Failure", "cannot listen at %1: %2")},
    {K::cannot_serve_pipe, QT_TRANSLATE_NOOP("Failure", "%1")},
    {K::private_folder_unreadable, QT_TRANSLATE_NOOP("Failure", "%1: %2")},
    {K::private_folder_unmade, QT_TRANSLATE_NOOP("Failure", "cannot make %1: %2")},
    {K::private_folder_link, QT_TRANSLATE_NOOP("Failure", "%1 is a symbolic link")},
    {K::private_folder_not_folder, QT_TRANSLATE_NOOP("Failure", "%1 is not a folder")},
    {K::private_folder_foreign, QT_TRANSLATE_NOOP("Failure", "%1 belongs to another user")},
    {K::private_folder_open, QT_TRANSLATE_NOOP("Failure", "%1 has mode %2, not 0700")},
    {K::no_temporary_folder, QT_TRANSLATE_NOOP("Failure", "the temporary folder cannot be found")},
    {K::unknown_failure, QT_TRANSLATE_NOOP("Failure", "unknown failure")},
    {K::failure_not_shown, QT_TRANSLATE_NOOP("Failure", "the failure above could not be shown on the panel")},
};

QString translated(const char* text) { return QCoreApplication::translate("Failure", text); }

// %1..%99 replaced in one pass, so an argument that holds "%1" stays as it is.
QString filled(const QString& pattern, const QStringList& args) {
    QString out;
    out.reserve(pattern.size() + 64);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            qsizetype end = i + 1;
            int n = 0;
            while (end < pattern.size() && pattern[end].isDigit() && end < i + 3) n = n * 10 + pattern[end++].digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                i = end - 1;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// What stands at a name that is no regular file, as the sentences below put it in.
QString thing(const QString& what) {
    if (what == u"fifo") return translated(QT_TRANSLATE_NOOP("Failure", "a FIFO"));
    if (what == u"folder") return translated(QT_TRANSLATE_NOOP("Failure", "a folder"));
    if (what == u"device") return translated(QT_TRANSLATE_NOOP("Failure", "a device"));
    if (what == u"socket") return translated(QT_TRANSLATE_NOOP("Failure", "a socket"));
    return what;
}

// The sentence of a file that is no regular file: `what` is the argument naming it.
QString not_regular(const QStringList& args, qsizetype what, const char* thing_is, const char* not_regular,
                    const char* not_on_disk) {
    if (args.size() <= what) return {};
    QStringList with = args;
    if (args[what] == u"other") return filled(translated(not_regular), args);
    if (args[what] == u"not_on_disk") return filled(translated(not_on_disk), args);
    with[what] = thing(args[what]);
    return filled(translated(thing_is), with);
}

QString lock_held(FailureKind kind, const QStringList& args) {
    const bool one = args.size() > 2 && args[2] == u"1";
    const char* text = nullptr;
    switch (kind) {
    case K::lock_held_by:
        text = one ? QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "second; it is held by %4 (process %5)")
                   : QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "seconds; it is held by %4 (process %5)");
        break;
    case K::lock_held_by_process:
        text = one ? QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "second; it is held by process %4")
                   : QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "seconds; it is held by process %4");
        break;
    default:
        text = one ? QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "second")
                   : QT_TRANSLATE_NOOP("Failure", "cannot change %1: another program has held its lock (%2) for %3 "
                                                  "seconds");
    }
    return filled(translated(text), args);
}

}  // namespace

QString failure_text(const Failure& failure) {
    QStringList args;
    for (const std::string& a : failure.args()) args << QString::fromStdString(a);
    switch (failure.kind()) {
    case K::read_not_regular:
        return not_regular(args, 1, QT_TRANSLATE_NOOP("Failure", "cannot read %1: it is %2, not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot read %1: it is not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot read %1: it is not a file on a disk"));
    case K::write_not_regular:
        return not_regular(args, 1, QT_TRANSLATE_NOOP("Failure", "cannot write %1: it is %2, not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot write %1: it is not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot write %1: it is not a file on a disk"));
    case K::lock_not_regular:
        return not_regular(args, 2, QT_TRANSLATE_NOOP("Failure", "cannot lock %1: %2 is %3, not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot lock %1: %2 is not a regular file"),
                           QT_TRANSLATE_NOOP("Failure", "cannot lock %1: %2 is not a file on a disk"));
    case K::lock_held:
    case K::lock_held_by:
    case K::lock_held_by_process: return lock_held(failure.kind(), args);
    case K::paste_no_files:
        // Chinese Windows calls its file manager 文件资源管理器, Linux desktops 文件管理器.
#ifdef _WIN32
        return QCoreApplication::translate(
            "Failure", "nothing to add: the clipboard holds no files (copy them in a file manager first)", "Windows");
#else
        return QCoreApplication::translate(
            "Failure", "nothing to add: the clipboard holds no files (copy them in a file manager first)", "Linux");
#endif
    default: break;
    }
    for (const Sentence& s : kSentences)
        if (s.kind == failure.kind()) return filled(translated(s.text), args);
    // Every kind has its words (tests/test_failure_text.cpp); this is never met.
    return QString::fromUtf8(failure.what());
}

void install_failure_words() {
    set_failure_words([](const Failure& failure) { return failure_text(failure).toStdString(); });
}

}  // namespace vessik
