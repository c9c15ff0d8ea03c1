// The command loop of the administrative client: lines read from the
// terminal, standard input or macro files and joined into commands,
// comments, macros with their arguments, output redirection, and the
// commit or rollback that ends a macro's unit of work.
#pragma once

#include <string>

struct Sess_o;

// Reads and runs commands until QUIT, the end of input, a session that
// cannot be had again, or (in batch mode) the one command.
void CommandModeProcessing(Sess_o* session);
// Console and mount modes: the server's output, answer after answer,
// until the session ends.
void ConsoleModeProcessing(Sess_o* session);

// Runs one command: QUIT gives -1, MACRO opens a macro, anything else goes
// to the server (with its confirmation prompt). The command's result.
int ProcessCommand(Sess_o* session, const std::string& text, bool showErrors);
// Opens the macro file the command names: 0, or 16.
int ProcessMacro(const std::string& command);

// The text of a command with its redirection cut off ("a > f", "a >> f"
// that follow a blank) and each "\>" made a plain ">"; target and append
// tell the redirection, if any (target empty: none).
std::string admCutRedirection(const std::string& command, std::string& target, bool& append, bool& missing);
