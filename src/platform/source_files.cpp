/*
 * Turns a source file's path into a small fixed number and back, and packs a file and line into
 * one integer. A single constant table holds the pairs, and lookups run through it linearly in
 * either direction. On the way in, a path is first cut down to the form the table uses, so the
 * directory the program was built in does not matter; on the way back the table's name is returned
 * as it stands. A file the table does not hold gives 0 or an empty name, not a failure. Nothing
 * here is written after start-up, so calls may come in any order.
 */
#include "platform/source_files.h"

#include <algorithm>
#include <iterator>

namespace rattlebone {

namespace {

// One row of the table, searched by either field. A search stops at its first match, so a number
// or name entered twice would leave the later row out of reach; each must occur once.
struct NumberedFile {
    // Starts at 1, since numberOf() answers 0 for a file that has no row.
    std::uint32_t number;
    // The path below src/ with forward slashes and at most one folder, which is the form
    // tableName() produces. The comparison is exact, case included, so a name with two folders in
    // it would never match.
    std::string_view name;
};

// Every source file under src/, by number. A new file goes at the end with
// the number after the highest one here, retired numbers included; a file
// that is removed leaves its line as a comment in the form
//     // 57 retired: door/old_name.cpp
// so that its number is never given again. A file that is renamed is a new
// file (the old name's number is retired), since door.ERR lines written
// before name the old one.
constexpr NumberedFile kFiles[] = {
    {1, "main.cpp"},
    {2, "call/call_context.h"},
    {3, "call/call_ended.h"},
    {4, "call/door_config.cpp"},
    {5, "call/door_config.h"},
    {6, "call/door_exit.cpp"},
    {7, "call/door_exit.h"},
    {8, "call/door_files.h"},
    {9, "call/exit_status.h"},
    {10, "call/node_number.h"},
    {11, "call/serial_link.cpp"},
    {12, "call/serial_link.h"},
    {13, "console/ascii_fallback.cpp"},
    {14, "console/ascii_fallback.h"},
    {15, "console/console_model.cpp"},
    {16, "console/console_model.h"},
    {17, "console/curses_console.cpp"},
    {18, "console/curses_console.h"},
    {19, "console/key_event.h"},
    {20, "console/size_notice.cpp"},
    {21, "console/size_notice.h"},
    {22, "console/terminal_type.cpp"},
    {23, "console/terminal_type.h"},
    {24, "door/bbs_software.cpp"},
    {25, "door/bbs_software.h"},
    {26, "door/board_layout.cpp"},
    {27, "door/board_layout.h"},
    // 28 retired: door/bulletin_names.cpp
    // 29 retired: door/bulletin_names.h
    {30, "door/call_log.cpp"},
    {31, "door/call_log.h"},
    {32, "door/call_options.h"},
    {33, "door/call_parts.cpp"},
    {34, "door/call_parts.h"},
    {35, "door/command_line_options.cpp"},
    {36, "door/command_line_options.h"},
    {37, "door/door_call.cpp"},
    {38, "door/door_call.h"},
    {39, "door/drop_file_kind.h"},
    {40, "door/drop_file_reader.cpp"},
    {41, "door/drop_file_reader.h"},
    {42, "door/drop_file_shape.cpp"},
    {43, "door/drop_file_shape.h"},
    {44, "game/admission.cpp"},
    {45, "game/admission.h"},
    {46, "game/craps_game.cpp"},
    {47, "game/craps_game.h"},
    {48, "game/dice_view.cpp"},
    {49, "game/dice_view.h"},
    {50, "game/instructions_page.cpp"},
    {51, "game/instructions_page.h"},
    {52, "game/title_screen.cpp"},
    {53, "game/title_screen.h"},
    {54, "ledger/candidate_heap.cpp"},
    {55, "ledger/candidate_heap.h"},
    {56, "ledger/ledger_check.cpp"},
    {57, "ledger/ledger_check.h"},
    {58, "ledger/ledger_field.cpp"},
    {59, "ledger/ledger_field.h"},
    {60, "ledger/ledger_files.cpp"},
    {61, "ledger/ledger_files.h"},
    {62, "ledger/ledger_lock.cpp"},
    {63, "ledger/ledger_lock.h"},
    {64, "ledger/ledger_reader.cpp"},
    {65, "ledger/ledger_reader.h"},
    {66, "ledger/monthly_purge.cpp"},
    {67, "ledger/monthly_purge.h"},
    {68, "ledger/play_day.cpp"},
    {69, "ledger/play_day.h"},
    {70, "ledger/player_ledger.cpp"},
    {71, "ledger/player_ledger.h"},
    {72, "ledger/player_record.cpp"},
    {73, "ledger/player_record.h"},
    {74, "ledger/store_follow_up.h"},
    {75, "ledger/top_players.cpp"},
    {76, "ledger/top_players.h"},
    {77, "line/io_ports.h"},
    {78, "line/line_kind.h"},
    {79, "line/line_modes.cpp"},
    {80, "line/line_modes.h"},
    {81, "line/line_settings.h"},
    {82, "line/line_writer.cpp"},
    {83, "line/line_writer.h"},
    {84, "line/modem_registers.cpp"},
    {85, "line/modem_registers.h"},
    {86, "line/open_request.cpp"},
    {87, "line/open_request.h"},
    {88, "line/port_names.cpp"},
    {89, "line/port_names.h"},
    {90, "line/posix_io_ports.cpp"},
    {91, "line/posix_io_ports.h"},
    {92, "line/posix_serial_port.cpp"},
    {93, "line/posix_serial_port.h"},
    {94, "line/serial_port.h"},
    {95, "line/telnet_codec.cpp"},
    {96, "line/telnet_codec.h"},
    {97, "line/telnet_role.h"},
    {98, "platform/clock.h"},
    {99, "platform/door_failure.cpp"},
    {100, "platform/door_failure.h"},
    {101, "platform/file_guard.h"},
    {102, "platform/file_service.h"},
    {103, "platform/interrupt_timer.cpp"},
    {104, "platform/interrupt_timer.h"},
    {105, "platform/posix_clock.cpp"},
    {106, "platform/posix_clock.h"},
    {107, "platform/posix_directory.cpp"},
    {108, "platform/posix_directory.h"},
    {109, "platform/posix_file_service.cpp"},
    {110, "platform/posix_file_service.h"},
    {111, "platform/posix_random.cpp"},
    {112, "platform/posix_random.h"},
    {113, "platform/process_tree.cpp"},
    {114, "platform/process_tree.h"},
    {115, "platform/random_source.h"},
    {116, "platform/regular_file.cpp"},
    {117, "platform/regular_file.h"},
    {118, "platform/signal_relay.cpp"},
    {119, "platform/signal_relay.h"},
    {120, "platform/source_files.cpp"},
    {121, "platform/source_files.h"},
    {122, "platform/sysop_shell.cpp"},
    {123, "platform/sysop_shell.h"},
    {124, "platform/termination_hold.cpp"},
    {125, "platform/termination_hold.h"},
    {126, "platform/whole_file_lock.cpp"},
    {127, "platform/whole_file_lock.h"},
    {128, "runtime/key_traps.cpp"},
    {129, "runtime/key_traps.h"},
    {130, "runtime/posix_runtime.cpp"},
    {131, "runtime/posix_runtime.h"},
    {132, "runtime/runtime_services.h"},
    {133, "standings/bulletin_publisher.cpp"},
    {134, "standings/bulletin_publisher.h"},
    {135, "standings/score_bulletin.cpp"},
    {136, "standings/score_bulletin.h"},
    {137, "standings/standings.h"},
    {138, "standings/standings_page.cpp"},
    {139, "standings/standings_page.h"},
    {140, "supervision/call_supervisor.h"},
    {141, "supervision/error_trap.cpp"},
    {142, "supervision/error_trap.h"},
    {143, "supervision/sysop_keys.cpp"},
    {144, "supervision/sysop_keys.h"},
    {145, "supervision/time_keeper.cpp"},
    {146, "supervision/time_keeper.h"},
    {147, "terminal/ansi_canvas.cpp"},
    {148, "terminal/ansi_canvas.h"},
    {149, "terminal/art.cpp"},
    {150, "terminal/art.h"},
    {151, "terminal/board_header.cpp"},
    {152, "terminal/board_header.h"},
    {153, "terminal/caller_keys.cpp"},
    {154, "terminal/caller_keys.h"},
    {155, "terminal/closing_sequence.cpp"},
    {156, "terminal/closing_sequence.h"},
    {157, "terminal/line_editor.cpp"},
    {158, "terminal/line_editor.h"},
    {159, "terminal/output_supervisor.h"},
    {160, "terminal/status_bar.cpp"},
    {161, "terminal/status_bar.h"},
    {162, "terminal/terminal.cpp"},
    {163, "terminal/terminal.h"},
    {164, "text/cp437.cpp"},
    {165, "text/cp437.h"},
    {166, "text/number_text.cpp"},
    {167, "text/number_text.h"},
    {168, "text/option_reader.cpp"},
    {169, "text/option_reader.h"},
    {170, "text/text.cpp"},
    {171, "text/text.h"},
    {172, "tools/ledger_listing.cpp"},
    {173, "tools/ledger_listing.h"},
    {174, "tools/ledger_place.cpp"},
    {175, "tools/ledger_place.h"},
    {176, "tools/ledger_tool.cpp"},
    {177, "tools/ledger_tool.h"},
    {178, "tools/ledger_tool_options.cpp"},
    {179, "tools/ledger_tool_options.h"},
    {180, "tools/ledger_tool_status.h"},
    {181, "platform/replacement_file.cpp"},
    {182, "platform/replacement_file.h"},
    // 183 retired: ledger/account_rule.cpp
    {184, "ledger/account_rule.h"},
    {185, "standings/replacement_set.cpp"},
    {186, "standings/replacement_set.h"},
    {187, "ledger/repeated_names.cpp"},
    {188, "ledger/repeated_names.h"},
    {189, "text/log_field.cpp"},
    {190, "text/log_field.h"},
    {191, "tools/ledger_session.cpp"},
    {192, "tools/ledger_session.h"},
    {193, "tools/ledger_mending.cpp"},
    {194, "tools/ledger_mending.h"},
    {195, "tools/ledger_change_log.cpp"},
    {196, "tools/ledger_change_log.h"},
    {197, "tools/ledger_tool_stop.h"},
    {198, "platform/file_spellings.cpp"},
    {199, "platform/file_spellings.h"},
    {200, "platform/path_clash.cpp"},
    {201, "platform/path_clash.h"},
    {202, "door/output_paths.cpp"},
    {203, "door/output_paths.h"},
    {204, "call/failure_log.cpp"},
    {205, "call/failure_log.h"},
    {206, "door/door_check.cpp"},
    {207, "door/door_check.h"},
    {208, "platform/shell_start.cpp"},
    {209, "platform/shell_start.h"},
    {210, "door/handed_line.cpp"},
    {211, "door/handed_line.h"},
    {212, "ledger/players_file.cpp"},
    {213, "ledger/players_file.h"},
    {214, "ledger/password_hash.cpp"},
    {215, "ledger/password_hash.h"},
    {216, "game/caller_login.cpp"},
    {217, "game/caller_login.h"},
    {218, "tools/player_logins.cpp"},
    {219, "tools/player_logins.h"},
    {220, "tools/tool_bulletins.cpp"},
    {221, "tools/tool_bulletins.h"},
    {222, "line/rlogin_codec.cpp"},
    {223, "line/rlogin_codec.h"},
    {224, "line/peer_address.cpp"},
    {225, "line/peer_address.h"},
    {226, "door/board_list.cpp"},
    {227, "door/board_list.h"},
    {228, "door/rlogin_caller.cpp"},
    {229, "door/rlogin_caller.h"},
};

// The table's name within `path`: its last two parts, or the last one alone
// when the part before it is src/ (main.cpp).
std::string_view tableName(std::string_view path) {
    // The result is a view into `path`, with nothing copied, so it is good only as long as the
    // caller's text. For "/build/src/platform/shell_start.cpp", `last` is 19, the slash before the
    // file name.
    std::size_t last = path.rfind('/');
    // A bare "main.cpp" is already in the table's form. A path whose only slash is its first
    // character is returned whole too, and must leave here: `last - 1` below would wrap round to
    // the largest size.
    if (last == std::string_view::npos || last == 0) return path;
    // The search starts one character before `last`, or it would find the same slash again. In the
    // example it gives 10, the slash after "src".
    std::size_t before = path.rfind('/', last - 1);
    // With no earlier slash the folder begins the path, as in "platform/shell_start.cpp";
    // otherwise it begins just after that slash, at 11 in the example.
    std::size_t folder = before == std::string_view::npos ? 0 : before + 1;
    // A file directly in src/ is listed without a folder. "src/main.cpp" has `last` 3 and `folder`
    // 0, so the middle part is "src" and "main.cpp" is returned; without this case the lookup
    // would be for "src/main.cpp", which no row holds.
    if (path.substr(folder, last - folder) == "src") return path.substr(last + 1);
    return path.substr(folder);
}

}  // namespace

// The path may be absolute or relative, since no more than its last two parts count. Two files in
// different trees that share those parts therefore get the same number.
std::uint32_t SourceFiles::numberOf(std::string_view path) {
    std::string_view name = tableName(path);
    const auto* file = std::find_if(std::begin(kFiles), std::end(kFiles),
                                    [&](const NumberedFile& f) { return f.name == name; });
    // `file` is a plain pointer into the array, and the end of the array means no match, so it
    // must be tested before it is read.
    return file == std::end(kFiles) ? 0 : file->number;
}

// The view returned points at a string literal in the table and stays valid for the whole run.
std::string_view SourceFiles::nameOf(std::uint32_t number) {
    // Searched by value, not used as an index, because retired numbers leave gaps: number 30 is
    // the row at index 27.
    const auto* file = std::find_if(std::begin(kFiles), std::end(kFiles),
                                    [&](const NumberedFile& f) { return f.number == number; });
    // Empty for 0, for a retired number such as 28 and for one above the highest in the table.
    return file == std::end(kFiles) ? std::string_view{} : file->name;
}

std::uint32_t SourceFiles::placeNumber(const Where& where) {
    return numberOf(where.file_name()) * 1000 + static_cast<std::uint32_t>(where.line());
}

}  // namespace rattlebone
