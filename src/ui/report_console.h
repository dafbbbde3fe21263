#pragma once

namespace kestrave::ui {

// Makes standard output and standard error reach the terminal the program was
// started from, before a command-line report is printed. Linux: nothing to do.
// Windows: a GUI-subsystem program gets no console, so streams that lead nowhere
// are tied to the console of the parent (cmd, PowerShell) when there is one;
// redirected streams stay as they are.
void attach_report_console();

}  // namespace kestrave::ui
