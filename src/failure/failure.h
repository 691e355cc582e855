#pragma once
// A failure as code without Qt gives it: what went wrong, its kind, and the things
// a message about it names, its arguments (the file, the system's reason in the
// system's own words, the place in the file...). No sentence is made here: the panel
// words each kind (panel/failure_text.cpp), in the user's language.

#include <exception>
#include <string>
#include <vector>

namespace vessik {

// Each kind and its arguments, in order. "what" is the kind of thing a name is
// when it is no regular file: fifo, folder, device, socket, other, not_on_disk.
#define VESSIK_FAILURE_KINDS(X)                                                                  \
    /* A file and the system's reason: the file, the reason. */                                 \
    X(cannot_read)                                                                               \
    X(cannot_write)                                                                              \
    X(cannot_change)                                                                             \
    X(cannot_replace)                                                                            \
    X(cannot_keep_permissions)                                                                   \
    X(cannot_keep_attributes)                                                                    \
    X(cannot_keep_access_rights)                                                                 \
    /* the file, its lock file, the reason */                                                    \
    X(cannot_lock)                                                                               \
    /* the file, what it is */                                                                   \
    X(read_not_regular)                                                                          \
    X(write_not_regular)                                                                         \
    /* the file, its lock file, what the lock file is */                                         \
    X(lock_not_regular)                                                                          \
    /* the file, the link's owner's user id; on the way: the file, the link, the user id */      \
    X(read_foreign_link)                                                                         \
    X(read_foreign_link_on_the_way)                                                              \
    X(change_foreign_link)                                                                       \
    X(change_foreign_link_on_the_way)                                                            \
    /* the file */                                                                               \
    X(read_keeps_replaced)                                                                       \
    X(read_keeps_changing)                                                                       \
    X(change_keeps_changing)                                                                     \
    /* the file, its lock file, the seconds waited; held_by: and the program, its process id; */ \
    /* held_by_process: and the process id */                                                    \
    X(lock_held)                                                                                 \
    X(lock_held_by)                                                                              \
    X(lock_held_by_process)                                                                      \
    /* A list that does not read: the file, its line, its column, then as below. */              \
    /* the parser's own reason */                                                                \
    X(list_malformed)                                                                            \
    /* the MiB free, the times the list's text */                                                \
    X(list_defaults_too_big)                                                                     \
    X(list_entry_entity_unexpanded)                                                              \
    /* the two attributes' names */                                                              \
    X(list_entry_two_attributes)                                                                 \
    /* the most characters */                                                                    \
    X(list_path_too_long)                                                                        \
    /* the attribute missing, then the external DTD, the parameter entity, or nothing */         \
    X(list_entry_default_in_external_dtd)                                                        \
    X(list_entry_default_in_parameter_entity)                                                    \
    X(list_entry_default_in_dtd)                                                                 \
    /* the parameter entity */                                                                   \
    X(list_parameter_entity_declares_entry)                                                      \
    X(list_entry_declaration_skipped)                                                            \
    /* the parameter entity declared, the parameter entity not read */                           \
    X(list_parameter_declaration_skipped)                                                        \
    /* the encoding of the byte-order mark, the declared encoding */                             \
    X(list_encoding_disagrees)                                                                   \
    /* the attribute */                                                                          \
    X(list_default_entity_unexpanded)                                                            \
    /* the file the entity stands for; named: the entity, the file */                            \
    X(list_external_entity)                                                                      \
    X(list_external_entity_named)                                                                \
    /* the entity */                                                                             \
    X(list_entity_unexpanded)                                                                    \
    /* the file, its size in bytes, the MiB a list may be (no line, no column) */                \
    X(list_too_big)                                                                              \
    /* Saving: the path, the file; long: the file, the most characters */                        \
    X(save_unstorable)                                                                           \
    X(save_too_long)                                                                             \
    /* A move: the path, the file; ambiguous: and how many it holds now, how many were shown */  \
    X(move_gone)                                                                                 \
    X(move_ambiguous)                                                                            \
    /* GBK: the byte's offset, the byte (0xNN) */                                                \
    X(gbk_invalid_utf8)                                                                          \
    /* the byte, its offset */                                                                   \
    X(gbk_invalid_byte)                                                                          \
    X(gbk_no_trail)                                                                              \
    /* the trail byte, its offset, the lead byte */                                              \
    X(gbk_invalid_trail)                                                                         \
    /* the lead byte, the trail byte, their offset */                                            \
    X(gbk_unassigned)                                                                            \
    /* the character, its code (U+20000), its offset */                                          \
    X(gbk_unencodable)                                                                           \
    /* A drop or a paste. The path, then a GBK failure's arguments: */                           \
    X(add_invalid_utf8)                                                                          \
    X(add_unencodable)                                                                           \
    /* the link as written, the computer it names */                                             \
    X(add_other_computer)                                                                        \
    /* the link as written */                                                                    \
    X(add_bad_percent)                                                                           \
    /* the path */                                                                               \
    X(add_unstorable)                                                                            \
    /* nothing */                                                                                \
    X(paste_no_files)                                                                            \
    X(drop_hook_no_callback)                                                                     \
    /* The window's icon: the file, the reason as Qt gives it */                                 \
    X(icon_unreadable)                                                                           \
    /* Opening an item: the path */                                                              \
    X(open_missing)                                                                              \
    X(open_refused)                                                                              \
    /* Later starts: the socket's name, the most bytes; the reason; the name, the reason */      \
    X(socket_name_too_long)                                                                      \
    X(cannot_make_socket)                                                                        \
    X(cannot_listen)                                                                             \
    /* the reason as Qt gives it */                                                              \
    X(cannot_serve_pipe)                                                                         \
    /* The private folder later starts are found in: the folder, the system's reason; */        \
    /* the folder; open: the folder, its mode (0755); no temporary folder: nothing */            \
    X(private_folder_unreadable)                                                                 \
    X(private_folder_unmade)                                                                     \
    X(private_folder_link)                                                                       \
    X(private_folder_not_folder)                                                                 \
    X(private_folder_foreign)                                                                    \
    X(private_folder_open)                                                                       \
    X(no_temporary_folder)                                                                       \
    /* The boundary: something thrown that is no exception; a failure the panel could */        \
    /* not show. Nothing. */                                                                     \
    X(unknown_failure)                                                                           \
    X(failure_not_shown)

enum class FailureKind {
#define VESSIK_FAILURE_ENUM(name) name,
    VESSIK_FAILURE_KINDS(VESSIK_FAILURE_ENUM)
#undef VESSIK_FAILURE_ENUM
};

// The kind's name in code ("cannot_read"), for logs and tests.
const char* name_of(FailureKind kind) noexcept;

class Failure : public std::exception {
public:
    Failure(FailureKind kind, std::vector<std::string> args);
    FailureKind kind() const noexcept { return kind_; }
    const std::vector<std::string>& args() const noexcept { return args_; }
    // The kind and its arguments, "cannot_read(default.xml, No such file or directory)":
    // for a developer; the user reads the panel's words.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    FailureKind kind_;
    std::vector<std::string> args_;
    std::string what_;
};

}  // namespace vessik
